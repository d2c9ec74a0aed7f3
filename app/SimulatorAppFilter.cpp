// The application's message filter: every message that passes a modal loop's
// filter on the program's thread comes here first. A WM_COPYDATA, whoever sent
// it and whatever it carries, is announced; nothing is ever marked handled here.
#include "app/SimulatorApp.h"

BOOL CSimulatorApp::ProcessMessageFilter(int code, LPMSG pMsg) {
    if (pMsg != nullptr && pMsg->message == WM_COPYDATA) {
        // No guard against re-entry: a further one while this box is open gets a box of its own.
        AfxMessageBox("Got WM_COPYDATA", MB_OK, 0);
    }
    return CWinApp::ProcessMessageFilter(code, pMsg);
}
