// The application object and start-up: one global CWinApp-derived object whose
// InitInstance runs the program, and the message-filter hook that gives it a
// look at every message of the thread's modal loops.
#pragma once

#include <windows.h>

#include <string>

#include "framework/MessageMap.h"

class CWnd;

// The class library's help command.
inline constexpr UINT ID_HELP = 0xE146;

class CWinThread : public CCmdTarget {
public:
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Called by the thread's WH_MSGFILTER hook for every message that passes
    // a modal loop's filter; TRUE marks the message as handled, so the loop
    // drops it. The base handles nothing.
    virtual BOOL ProcessMessageFilter(int code, LPMSG msg);
};

class CWinApp : public CWinThread {
public:
    // A null name makes the program's name that of its executable file.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCSTR m_pszAppName = nullptr;  // set before InitInstance runs

    // The icon resource id from the module that holds the program's resources.
    HICON LoadIcon(UINT id) const;
    // Controls are drawn in 3D by the system itself; kept for the programs that ask.
    BOOL Enable3dControls();
    // The help command: the program has no help text, so nothing is shown.
    void OnHelp();

private:
    std::string m_appName;
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);
// The program's name: the executable's file name without folder and extension.
LPCSTR AfxGetAppName();
// The window a modal window of the program should be owned by: the given one's
// top-level window, else the main window's, as its last active popup. May be null.
HWND AfxGetSafeOwner(CWnd* parent);

// Start-up: called by the program's WinMain.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
