// The application object's start-up and shut-down, and the message-filter hook.
#include "framework/WinApp.h"

#include "framework/Unexpected.h"
#include "framework/Wnd.h"

namespace {

// Set by the CWinApp constructor, so the object must exist before AfxWinMain runs.
CWinApp* theApplication = nullptr;
HHOOK messageFilterHook = nullptr;

// The executable's file name without its folder and its extension.
std::string executableName() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, length < MAX_PATH ? length : MAX_PATH);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place is kept, so the name does not become empty here: front.exe gives front,
    // but .exe stays .exe.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

LRESULT CALLBACK messageFilterProcedure(int code, WPARAM wParam, LPARAM lParam) {
    // The hook contract requires negative codes to go straight to the next hook.
    if (code >= 0 && theApplication != nullptr) {
        try {
            if (theApplication->ProcessMessageFilter(code, reinterpret_cast<LPMSG>(lParam))) return TRUE;
        } catch (...) {
            // An exception must not unwind through the system code that called the hook; once
            // reported, the message goes on to the next hook as if not handled.
            framework::reportUnexpectedError();
        }
    }
    return ::CallNextHookEx(messageFilterHook, code, wParam, lParam);
}

}  // namespace

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return 0; }

BOOL CWinThread::ProcessMessageFilter(int, LPMSG) { return FALSE; }

CWinApp::CWinApp(LPCSTR appName) {
    if (appName != nullptr) m_appName = appName;
    // Points into the object's own copy, so the caller's string need not outlive the call; null
    // tells AfxWinMain to fill in the executable's name.
    m_pszAppName = appName != nullptr ? m_appName.c_str() : nullptr;
    theApplication = this;
}

CWinApp::~CWinApp() {
    // A CWinApp constructed later has replaced this one and must stay registered.
    if (theApplication == this) theApplication = nullptr;
}

HICON CWinApp::LoadIcon(UINT id) const {
    return ::LoadIconA(AfxFindResourceHandle(MAKEINTRESOURCEA(id), RT_GROUP_ICON), MAKEINTRESOURCEA(id));
}

BOOL CWinApp::Enable3dControls() { return TRUE; }

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return theApplication; }

CWnd* AfxGetMainWnd() { return theApplication != nullptr ? theApplication->m_pMainWnd : nullptr; }

HINSTANCE AfxGetResourceHandle() {
    if (theApplication != nullptr && theApplication->m_hInstance != nullptr) return theApplication->m_hInstance;
    return ::GetModuleHandleA(nullptr);
}

// The program keeps all its resources in its executable.
HINSTANCE AfxFindResourceHandle(LPCSTR, LPCSTR) { return AfxGetResourceHandle(); }

LPCSTR AfxGetAppName() {
    if (theApplication != nullptr && theApplication->m_pszAppName != nullptr) return theApplication->m_pszAppName;
    // Static, so the returned pointer stays valid after the call.
    static const std::string name = executableName();
    return name.c_str();
}

HWND AfxGetSafeOwner(CWnd* parent) {
    HWND window = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
    if (window == nullptr) {
        if (CWnd* main = AfxGetMainWnd()) window = main->GetSafeHwnd();
    }
    if (window == nullptr) return nullptr;
    // An owner must be a top-level window, so a child gives way to its root; then the popup last
    // active there is taken, so a box opened over a dialog belongs to that dialog and not to the
    // disabled window beneath.
    const HWND top = ::GetAncestor(window, GA_ROOT);
    return ::GetLastActivePopup(top != nullptr ? top : window);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine;
    app->m_nCmdShow = showCommand;
    if (app->m_pszAppName == nullptr) {
        app->m_appName = executableName();
        app->m_pszAppName = app->m_appName.c_str();
    }

    // Hooks this thread only, so no module handle is needed for a procedure in the same process.
    messageFilterHook = ::SetWindowsHookExA(WH_MSGFILTER, messageFilterProcedure, nullptr, ::GetCurrentThreadId());
    int exitCode = 0;
    try {
        // The program runs entirely inside InitInstance; FALSE (the only
        // answer the front end gives) means there is no message loop to enter.
        app->InitInstance();
        exitCode = app->ExitInstance();
    } catch (...) {
        // When InitInstance throws, ExitInstance is not run and the exit code is 1.
        framework::reportUnexpectedError();
        exitCode = 1;
    }
    if (messageFilterHook != nullptr) ::UnhookWindowsHookEx(messageFilterHook);
    messageFilterHook = nullptr;
    return exitCode;
}
