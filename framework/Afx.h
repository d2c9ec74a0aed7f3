// The class layer in one include: what a front-end source file needs.
#pragma once

#include <windows.h>

#include "framework/DataExchange.h"
#include "framework/Dialog.h"
#include "framework/FileDialog.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/MessageMap.h"
#include "framework/PaintDC.h"
#include "framework/String.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
