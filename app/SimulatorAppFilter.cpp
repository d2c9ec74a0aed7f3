// The application's message filter: every message that passes a modal loop's
// filter comes here first.
#include "app/SimulatorApp.h"

BOOL CSimulatorApp::ProcessMessageFilter(int code, LPMSG pMsg) { return CWinApp::ProcessMessageFilter(code, pMsg); }
