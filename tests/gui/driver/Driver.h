// The end-to-end test driver: starts a copy of a Windows program of ours under Wine in a
// folder of the test's own and acts on its windows through window messages, as a person would.
//
// Use with GoogleTest (link gui_driver and gtest_main). A typical test:
//
//     driver::Sandbox box;                                   // fresh folder named after the test
//     driver::Program program(box, {.program = frontEnd});    // copy, start (killed at the end)
//     driver::Window dialog = program.mainDialog();           // waits for "Tolvane Cache Simulator"
//     dialog.click(6);                                        // Load Trace
//     driver::OpenDialog open = program.waitForOpenDialog();
//     EXPECT_EQ(open.caption(), "Open Trace File");
//     open.choose(box.writeFile("in.trc", "...").string());  // waits until the Open dialog closed
//     dialog.sync();                                          // the click's handler has finished
//     EXPECT_EQ(dialog.text(1014), "4");
//
// Failures. Every operation that cannot do what it was asked (a window that does not appear in
// time, a control that does not exist, a click on a disabled button, a program that does not
// answer) throws driver::Failure. Its message says what was awaited, what was seen instead (the
// program's top-level windows with their captions and texts) and the line of the test that asked;
// GoogleTest reports it as the test's failure. Nothing waits without a deadline: every wait polls
// and gives up after its timeout.
//
// Clean-up. A Program kills what it started (the program and any process that one started) when
// it goes out of scope, so a failed test leaves nothing running. Sandboxes stay on disk for a
// look after a failure and are emptied when the same test runs again.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;
using Where = std::source_location;

// Deadlines. Generous: they only matter when something is wrong, and Wine on a loaded machine
// can take seconds to start a process or to draw a dialog.
inline constexpr Duration startTimeout = 60s;  // a program's first window after its start
inline constexpr Duration uiTimeout = 20s;     // a window reacting to an action
inline constexpr Duration pollInterval = 20ms;

// The caption of the front end's dialog and the title of its message boxes (the executable's
// name without folder and extension).
inline constexpr std::string_view mainCaption = "Tolvane Cache Simulator";
inline constexpr std::string_view messageTitle = "zavadudado";

// ---------------------------------------------------------------------------------------------
// Failures and waiting

// What the driver throws when it cannot do what a test asked; what() is the whole story.
class Failure : public std::runtime_error {
public:
    Failure(std::string_view message, Where where);
};

// Polls probe every pollInterval until it returns true; past the timeout throws a Failure that
// names `awaited` and appends what `seen` describes at that moment.
void waitUntil(const std::function<bool()>& probe, std::string_view awaited,
               const std::function<std::string()>& seen, Duration timeout = uiTimeout,
               Where where = Where::current());

// The same for a probe that yields a value once it is there.
template <class T>
T waitFor(const std::function<std::optional<T>()>& probe, std::string_view awaited,
          const std::function<std::string()>& seen, Duration timeout = uiTimeout,
          Where where = Where::current()) {
    std::optional<T> value;
    waitUntil([&] { return (value = probe()).has_value(); }, awaited, seen, timeout, where);
    return *value;
}

// ---------------------------------------------------------------------------------------------
// Paths and files

// A path as Windows programs under Wine see it: "/work/x" becomes "Z:\work\x" (Wine maps Z: to
// the Unix root); a path that is already a Windows one is returned unchanged.
std::filesystem::path windowsPath(std::string_view path);

// The bytes of a file, or a Failure when it cannot be read.
std::string readFile(const std::filesystem::path& file, Where where = Where::current());

// A test's own folder tree, emptied on creation:
//   root/       files the test writes (traces and the like)
//   root/app/   the copy of the program and the executables beside it; its working folder
//   root/tmp/   the program's TMP and TEMP
class Sandbox {
public:
    // Under `base`/`name`. Without arguments: under the folder that the compile definition
    // ZV_SANDBOX_ROOT names (or "sandboxes" beside the test executable), named after the
    // running GoogleTest test.
    Sandbox();
    Sandbox(const std::filesystem::path& base, std::string_view name);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path app() const { return root_ / "app"; }
    std::filesystem::path tmp() const { return root_ / "tmp"; }

    // Writes bytes to root/name (folders created as needed) and returns the full path.
    std::filesystem::path writeFile(std::string_view name, std::string_view bytes) const;

    // The names of the files in tmp/, sorted; with a prefix and a suffix only those that match
    // (compared without regard to case, as Windows names are).
    std::vector<std::string> tmpFiles(std::string_view prefix = "", std::string_view suffix = "") const;

private:
    std::filesystem::path root_;
};

// Holds a file open without sharing, as another program might, so that nobody else can open it
// until the object ends.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const std::filesystem::path& file, Where where = Where::current());
    ~ExclusiveHold();
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    HANDLE handle_;
};

// ---------------------------------------------------------------------------------------------
// Windows of another process

class Program;

// One control or window as it stands at the moment it was read.
struct Control {
    HWND handle = nullptr;
    int id = 0;             // GetDlgCtrlID: -1 for a control of id -1 in an extended template
    std::string className;  // "Button", "Edit", "Static", ...
    std::string text;
    LONG style = 0;
    LONG exStyle = 0;
    RECT rect{};            // in client coordinates of the window that was asked
};

// A window of the program under test, addressed by its handle. Control ids address its
// children. Reads never change anything; acts (click, setText, pressKey) are what a person does.
class Window {
public:
    Window(HWND handle, DWORD processId) : handle_(handle), processId_(processId) {}

    HWND handle() const { return handle_; }
    bool exists() const;
    std::string caption() const;
    std::string className() const;
    LONG style() const;
    LONG exStyle() const;
    bool enabled() const;
    bool visible() const;
    RECT windowRect() const;  // screen coordinates
    RECT clientRect() const;  // client coordinates: left and top 0

    // Controls by id. item fails when there is no such child.
    HWND item(int id, Where where = Where::current()) const;
    bool has(int id) const;
    std::string text(int id, Where where = Where::current()) const;
    bool enabled(int id, Where where = Where::current()) const;
    bool visible(int id, Where where = Where::current()) const;
    bool checked(int id, Where where = Where::current()) const;
    LONG style(int id, Where where = Where::current()) const;
    LONG exStyle(int id, Where where = Where::current()) const;
    RECT rect(int id, Where where = Where::current()) const;  // in this window's client coordinates

    // Every direct child in creation order (which is also the tab order of a dialog).
    std::vector<Control> controls(Where where = Where::current()) const;

    // The control that has the keyboard focus in this window's thread, or null.
    HWND focus() const;

    // A click on a button, radio button or check box: BM_CLICK, which presses and releases it
    // as the mouse does (focus, check mark, BN_CLICKED to the parent). Returns once the click's
    // handler has finished, has opened a modal window (which it waits for), or has ended the
    // window. Fails, as a person would, when the control or its window is disabled or hidden,
    // e.g. behind a modal box.
    void click(int id, Where where = Where::current()) const;
    // A click with the mouse itself: the cursor moved to the control's centre and the left
    // button pressed and released as input of the system, which delivers it as it delivers a
    // person's (a disabled control ignores it; the window under the cursor gets it). Returns
    // once the input is queued, before it is handled: wait for what it does. Fails when the
    // control is hidden or another window covers its centre.
    void clickWithMouse(int id, Where where = Where::current()) const;
    // Replaces the text of an edit (or combo box) as typing over a selection does.
    void setText(int id, std::string_view text, Where where = Where::current()) const;
    // A key press and release, posted to the control that has the focus (this window when none)
    // so that it passes the dialog's message loop as typing does. Posted messages are handled
    // after sent ones, so sync() does not wait for it: wait for what the key does instead.
    void pressKey(UINT virtualKey, Where where = Where::current()) const;
    // Typing: one character message per character of text, posted to the control that has the
    // focus (this window when none), as the keyboard's own characters arrive. Wait for what it does.
    void typeText(std::string_view text, Where where = Where::current()) const;
    // A click on the close box of the title bar (posted WM_SYSCOMMAND SC_CLOSE, as the frame sends).
    void clickCloseBox(Where where = Where::current()) const;
    // Returns once the window's thread has handled every message sent to it before: a handler
    // that runs on has finished (a conversion once its Open dialog closed, say) or shows a
    // modal window of its own. Fails when the window does not answer in time.
    void sync(Duration timeout = uiTimeout, Where where = Where::current()) const;
    // Waits until the window is gone.
    void waitUntilClosed(Duration timeout = uiTimeout, Where where = Where::current()) const;

    // A description of this window and its children, for failure messages.
    std::string describe() const;

protected:
    std::string sendGetText(HWND control, Where where) const;
    LRESULT sendAs(bool wide, HWND target, UINT message, WPARAM wParam, LPARAM lParam, Where where) const;
    // A message that must be answered, sent with the deadline uiTimeout, in the ANSI or the
    // wide form; a Failure when the window does not answer.
    LRESULT send(HWND target, UINT message, WPARAM wParam, LPARAM lParam, Where where) const;
    LRESULT sendWide(HWND target, UINT message, WPARAM wParam, LPARAM lParam, Where where) const;
    [[noreturn]] void fail(std::string_view message, Where where) const;

    HWND handle_;
    DWORD processId_;
};

// A message box of the program: a "#32770" window titled by its caption, its text in static 0xFFFF.
class MessageBoxWindow : public Window {
public:
    using Window::Window;
    std::string message(Where where = Where::current()) const;
    // Presses one of its buttons (OK by default) and waits until the box is gone.
    void press(int id = IDOK, Where where = Where::current()) const;
};

// The system's Open dialog in the Explorer style that Wine shows.
class OpenDialog : public Window {
public:
    using Window::Window;
    static constexpr int fileNameBox = 0x47C;  // the combo box holding the file name
    static constexpr int fileTypeBox = 0x470;  // the combo box of the filter's descriptions
    static constexpr int readOnlyBox = 0x410;  // the "open as read-only" check box

    // The descriptions of the filter, in order, and the index of the one selected.
    std::vector<std::string> fileTypes(Where where = Where::current()) const;
    int selectedFileType(Where where = Where::current()) const;
    std::string fileName(Where where = Where::current()) const;

    // Types a path into the file-name box and presses Open; waits until the dialog closed.
    void choose(std::string_view path, Where where = Where::current()) const;
    // The same without waiting, for a choice the dialog is expected to refuse.
    void submit(std::string_view path, Where where = Where::current()) const;
    // Presses Cancel and waits until the dialog closed.
    void cancel(Where where = Where::current()) const;
};

// ---------------------------------------------------------------------------------------------
// The program under test

struct Launch {
    std::filesystem::path program{};             // the executable to copy and start
    std::vector<std::filesystem::path> besides{};  // further executables copied beside it
    std::string arguments{};                       // appended to its command line
    std::filesystem::path temp{};                  // its TMP and TEMP; empty: the sandbox's tmp/
};

// A copy of a program started in a sandbox: copied with the executables of `besides` into
// app/, started there with TMP and TEMP set to tmp/ (or to the launch's own temp). Ends everything it started when destroyed.
class Program {
public:
    Program(const Sandbox& sandbox, const Launch& launch, Where where = Where::current());
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD id() const { return processId_; }
    bool running() const;
    // Waits for the program to end and returns its exit code.
    DWORD waitForExit(Duration timeout = uiTimeout, Where where = Where::current()) const;
    // Ends the program and every process it started.
    void kill();
    // The ids of the program and of the processes it started that are still running.
    std::vector<DWORD> processes() const;

    // Top-level windows of the program, visible ones only unless asked.
    std::vector<HWND> topWindows(bool includeHidden = false) const;
    // The program's visible top-level windows with their classes, captions and controls.
    std::string describeWindows() const;

    // Waits for a visible top-level window of the class with exactly this caption.
    Window waitForWindow(std::string_view className, std::string_view caption,
                         Duration timeout = uiTimeout, Where where = Where::current()) const;
    // The front end's dialog, from the start of the program.
    Window mainDialog(Duration timeout = startTimeout, Where where = Where::current()) const;
    // A message box titled `title`.
    MessageBoxWindow waitForMessageBox(std::string_view title = messageTitle,
                                       Duration timeout = uiTimeout,
                                       Where where = Where::current()) const;
    // An Open dialog, whatever its title (so that a wrong title is seen, not waited for).
    OpenDialog waitForOpenDialog(Duration timeout = uiTimeout, Where where = Where::current()) const;

private:
    [[noreturn]] void fail(std::string_view message, Where where) const;

    HANDLE job_ = nullptr;
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
};

// The top-level windows of a process, and a description of its visible ones for failure messages.
std::vector<HWND> topWindowsOf(DWORD processId, bool includeHidden = false);
std::string describeWindowsOf(DWORD processId);

// ---------------------------------------------------------------------------------------------
// Dialogs made from a template in the test's own process

// A dialog template as a resource script gives it; ids and texts as the dialog manager reads them.
struct TemplateItem {
    int id = -1;
    std::wstring className{};  // "Button", "Edit", "Static", ...
    std::wstring text{};
    DWORD style = 0;         // WS_CHILD | WS_VISIBLE and the control's own styles
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
    std::wstring caption{};
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::wstring face{};                 // the font, always given (DS_SETFONT)
    int pointSize = 8;
    int weight = 0;
    bool italic = false;
    int charset = DEFAULT_CHARSET;
    std::vector<TemplateItem> items{};
};

// A hidden dialog of this process made from a template. It tells what the dialog manager makes
// of the template: the pixels of dialog units for its font (MapDialogRect, which works only on a
// dialog of the calling process) and its controls' classes, styles and rectangles as created,
// to compare with a program's dialog made from the same template.
class LocalDialog {
public:
    explicit LocalDialog(const DialogTemplate& dialog, Where where = Where::current());
    // A dialog with no controls, only to measure dialog units of a font.
    LocalDialog(std::wstring_view face, int pointSize, int weight = 0, bool italic = false,
                int charset = DEFAULT_CHARSET, Where where = Where::current());
    ~LocalDialog();
    LocalDialog(const LocalDialog&) = delete;
    LocalDialog& operator=(const LocalDialog&) = delete;

    // Its window, to be read with the same calls as a program's; made without WS_VISIBLE.
    Window window() const;

    // The pixel rectangle of a control placed at (x, y) with size (cx, cy) in dialog units.
    // Position and size are mapped separately, as the dialog manager places controls, so the
    // right edge may differ by a pixel from mapping the right edge itself.
    RECT control(int x, int y, int cx, int cy) const;
    // The pixel size of a client area of cx by cy dialog units.
    SIZE size(int cx, int cy) const;

private:
    HWND handle_ = nullptr;
};

// Text of a rectangle for messages: "(left, top)-(right, bottom)".
std::string toString(const RECT& rect);

}  // namespace driver
