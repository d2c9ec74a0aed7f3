// The test program's application object, the scripted dialog and the
// message-box answerer.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "TestResources.h"

namespace {

// Constructed before main runs, as it has static storage; main calls AfxWinMain without passing it
// an application object.
TestApp theTestApp;
constexpr UINT_PTR kWatchdogTimer = 99;
constexpr UINT kWatchdogMilliseconds = 20000;
// Must differ from the WM_APP + 2 and WM_APP + 5 that the tests post. Being above WM_APP, it is
// recorded by the message filter as well.
constexpr UINT WM_AFTER_OPEN = WM_APP + 1;

}  // namespace

TestApp& testApp() { return theTestApp; }

// The program's start-up, as a console program: gtest reads its options, then
// the class layer starts the application, whose InitInstance runs the tests.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return AfxWinMain(::GetModuleHandleA(nullptr), nullptr, ::GetCommandLineA(), SW_SHOWNORMAL);
}

const MessageEntry TestApp::messageEntries[] = {
    OnCommand(ID_HELP, &TestApp::OnHelpProbe),
};
const MessageMap TestApp::messageMap{&CCmdTarget::messageMap, messageEntries};

BOOL TestApp::InitInstance() {
    m_testResult = RUN_ALL_TESTS();
    // FALSE means there is no main message loop to enter, as the tests are already over. Their
    // result leaves through ExitInstance; m_testResult starts at 1, so a run that never gets here
    // does not count as a success.
    return FALSE;
}

// Records before it decides, so a swallowed message still shows up in filtered. Ids below WM_APP
// are left out, which keeps ordinary input and paint messages from filling the list. A
// swallowMessage of 0 swallows nothing.
BOOL TestApp::ProcessMessageFilter(int code, LPMSG msg) {
    if (msg->message >= WM_APP) filtered.emplace_back(code, msg->message);
    if (swallowMessage != 0 && msg->message == swallowMessage) return TRUE;
    return CWinApp::ProcessMessageFilter(code, msg);
}

const MessageEntry ProbeDialog::messageEntries[] = {
    OnMessage(WM_AFTER_OPEN, &ProbeDialog::OnAfterOpen),
    OnMessage(WM_APP + 2, &ProbeDialog::OnApp2),
    OnMessage(WM_TIMER, &ProbeDialog::OnWatchdog),
    OnMessage(WM_SYSCOMMAND, &ProbeDialog::OnSysCommand),
};
const MessageMap ProbeDialog::messageMap{&CDialog::messageMap, messageEntries};

void ProbeDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_TEST_FIRST, first);
    DDX_Text(pDX, IDC_TEST_SECOND, second);
    // Without this exchange the third edit is skipped in both directions: third keeps its value on
    // a save, and the edit keeps its text on a load.
    if (exchangeThird) DDX_Text(pDX, IDC_TEST_THIRD, third);
}

BOOL ProbeDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetTimer(kWatchdogTimer, kWatchdogMilliseconds, nullptr);
    // Posted, so it runs once the dialog manager has finished opening the
    // dialog (and the class layer has centred it).
    PostMessage(WM_AFTER_OPEN);
    return TRUE;
}

void ProbeDialog::OnOK() {
    ++okCalls;
    CDialog::OnOK();
}

void ProbeDialog::OnCancel() {
    ++cancelCalls;
    CDialog::OnCancel();
}

// Returns at most 255 characters, since the buffer also holds the terminating zero; an edit that
// cannot be read gives an empty string.
std::string ProbeDialog::EditText(int id) const {
    char text[256] = {};
    ::GetDlgItemTextA(m_hWnd, id, text, sizeof text);
    return text;
}

void ProbeDialog::OnAfterOpen() {
    if (afterOpen) afterOpen(*this);
}

void ProbeDialog::OnWatchdog(UINT_PTR id) {
    if (id != kWatchdogTimer) return;
    timedOut = true;
    // -2 is neither IDOK (1) nor IDCANCEL (2), so a timed-out dialog cannot pass for one that a
    // test ended with a button.
    EndDialog(-2);
}

void ProbeDialog::OnSysCommand(UINT, LPARAM) {
    ++sysCommands;
    // Passes the command on after counting it, so closing or moving the dialog still works.
    Default();
}

// The thread may enter run() at once, so m_thread has to stay the last member: the stop flag, the
// mutex and both vectors are then constructed before it starts.
MessageBoxAnswerer::MessageBoxAnswerer() : m_thread([this] { run(); }) {}

MessageBoxAnswerer::~MessageBoxAnswerer() {
    m_stop = true;
    m_thread.join();
}

std::vector<MessageBoxAnswerer::Box> MessageBoxAnswerer::boxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

void MessageBoxAnswerer::run() {
    const DWORD process = ::GetCurrentProcessId();
    while (!m_stop) {
        HWND box = nullptr;
        while ((box = ::FindWindowExA(nullptr, box, "#32770", nullptr)) != nullptr) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(box, &owner);
            // Ordinary dialogs share the class "#32770" with message boxes. The control with id
            // 0xFFFF holds a message box's text, so a dialog without one is passed over.
            const HWND text = ::GetDlgItem(box, 0xFFFF);
            if (owner != process || text == nullptr || !::IsWindowVisible(box)) continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            // A box stays on screen until it has handled the posted IDOK, so a later round can
            // meet it again; m_answered keeps it from being recorded twice.
            if (std::find(m_answered.begin(), m_answered.end(), box) != m_answered.end()) continue;
            char title[256] = {};
            char body[1024] = {};
            ::GetWindowTextA(box, title, sizeof title);
            ::GetWindowTextA(text, body, sizeof body);
            // Recorded before IDOK is posted, so once the call that showed the box returns,
            // boxes() already contains it.
            m_boxes.push_back({title, body});
            m_answered.push_back(box);
            ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

RECT windowRect(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}
