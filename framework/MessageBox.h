// AfxMessageBox: every message of the program, titled by the program's name and
// owned by its active window.
#pragma once

#include <windows.h>

// helpId names a help topic; the program has no help file, so it is not used.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
