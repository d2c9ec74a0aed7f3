// Support for the class layer's tests: the test program's application object,
// a dialog whose steps a test scripts, and a helper that answers the message
// boxes the program shows, as a person would.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/Afx.h"

// The test program's application object: InitInstance runs the tests inside
// AfxWinMain, so the message-filter hook is installed as in the program.
class TestApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override { return m_testResult; }
    BOOL ProcessMessageFilter(int code, LPMSG msg) override;

    // What the filter saw, and the one message id it marks as handled.
    std::vector<std::pair<int, UINT>> filtered;
    UINT swallowMessage = 0;
    int helpCommands = 0;
    void OnHelpProbe() { ++helpCommands; }

protected:
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageEntry messageEntries[];
    static const MessageMap messageMap;

private:
    int m_testResult = 1;
};

TestApp& testApp();

// A dialog on one of the test templates, with three int fields on edits 10 to
// 12. afterOpen runs once the dialog is open and centred; it must end the
// dialog. A watchdog ends a dialog that a test forgot to end.
class ProbeDialog : public CDialog {
public:
    explicit ProbeDialog(UINT templateId) : CDialog(templateId) {}

    int first = 0;
    int second = 0;
    int third = 0;
    bool exchangeThird = true;
    std::function<void(ProbeDialog&)> afterOpen;
    std::function<void()> onApp2;  // WM_APP + 2
    bool timedOut = false;
    int okCalls = 0;
    int cancelCalls = 0;
    int sysCommands = 0;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Visible to the tests, which call them as the message map would.
    void EndWith(int result) { EndDialog(result); }
    bool Transfer(BOOL save) { return UpdateData(save) != FALSE; }
    std::string EditText(int id) const;
    void SetEditText(int id, const char* text) const { ::SetDlgItemTextA(m_hWnd, id, text); }

    void OnAfterOpen();
    void OnApp2() { if (onApp2) onApp2(); }
    void OnWatchdog(UINT_PTR id);
    void OnSysCommand(UINT id, LPARAM lParam);

protected:
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageEntry messageEntries[];
    static const MessageMap messageMap;
};

// Answers (with OK) every message box of this process that appears while it
// lives, and keeps their titles and texts. Polls with a deadline of its own
// life; nothing waits on it.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer();
    ~MessageBoxAnswerer();

    struct Box {
        std::string title;
        std::string text;
    };
    std::vector<Box> boxes() const;

private:
    void run();
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Box> m_boxes;
    std::vector<HWND> m_answered;
    std::thread m_thread;
};

// The rectangle of a window in screen coordinates.
RECT windowRect(HWND window);
