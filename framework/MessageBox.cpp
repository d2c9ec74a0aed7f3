// Message boxes: the owner is the window the user is working in, so the box is
// modal to it, as the program's other modal windows are.
#include "framework/MessageBox.h"

#include "framework/WinApp.h"

int AfxMessageBox(LPCSTR text, UINT type, UINT /*helpId*/) {
    return ::MessageBoxA(AfxGetSafeOwner(nullptr), text, AfxGetAppName(), type);
}
