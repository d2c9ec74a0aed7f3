// The class layer in one include: what a front-end source file needs.
//
// It covers what the front end uses and no more: start-up through a global
// CWinApp whose InitInstance runs the program (the process ends when it
// returns), a WH_MSGFILTER hook that calls ProcessMessageFilter, message maps
// as tables, modal CDialogs on templates (centred when the template asks for
// (0, 0)), DDX_Text for int, the Open dialog, CString, CMenu, CPaintDC and
// AfxMessageBox. It leaves out modeless windows, a message loop of its own
// (InitInstance returning TRUE runs none), document/view, other DDX types,
// help files, OLE and every other part of the class library.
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
