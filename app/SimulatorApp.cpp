// The one application object and the program's start-up.
#include "app/SimulatorApp.h"

#include "ui/SimulatorDlg.h"

// Constructed before WinMain runs, destroyed at process exit.
CSimulatorApp theApp;

const MessageEntry CSimulatorApp::messageEntries[] = {
    OnCommand(ID_HELP, &CWinApp::OnHelp),
};
const MessageMap CSimulatorApp::messageMap{&CCmdTarget::messageMap, messageEntries};

// No name of its own: message boxes are titled by the executable's name.
CSimulatorApp::CSimulatorApp() : CWinApp(nullptr) {}

BOOL CSimulatorApp::InitInstance() {
    Enable3dControls();
    CSimulatorDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog object ends with this function; nothing may reach it after.
    m_pMainWnd = nullptr;
    return FALSE;
}
