// Reading and acting on a window of another process through window messages. Messages that
// must be answered are sent with a deadline; acts that may open a modal window are posted.
#include "Driver.h"

#include <cstdio>

namespace driver {

namespace {

// Drives and inspects a window of another process, and turns each failed act or missing control
// into an exception. Controls are looked up by id through item(), which throws when there is none,
// so the code after it can rely on a handle. Messages that need an answer pass through sendAs(),
// which applies the deadline. fail() adds a listing of the process's visible windows to its
// message, and that listing asks for control texts with its own short timeout, so a hung program
// cannot make the report fail in turn. Posted keys, characters and close requests return before
// the program has handled them.
std::string hex(const void* handle) {
    char text[24];
    // A window handle has only 32 significant bits even in a 64-bit process, so the narrowing cast
    // loses nothing; the longest result is "0x" and eight digits.
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    return text;
}

std::string classOf(HWND window) {
    // Starts empty, so a window that has already gone gives an empty name rather than stray bytes.
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string captionOf(HWND window) {
    char text[512] = "";
    // For a window of another process this reads the caption the system keeps and sends no
    // message, so it cannot block on a hung program. It does not give the contents of an edit
    // control there; those need WM_GETTEXT.
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The text of a control for a description: asked with a short deadline, since the program
// may be the reason for the failure being described; the stored caption when it does not answer.
std::string textForDescription(HWND control) {
    char text[512] = "";
    DWORD_PTR length = 0;
    // The answer to WM_GETTEXT is the number of characters copied. A control that answers with no
    // text therefore gives an empty string and does not fall through to the stored caption. Text
    // beyond 511 characters is cut.
    if (SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000,
                            &length))
        return std::string(text, length);
    return captionOf(control);
}

std::string quoted(std::string text) {
    // Keeps the quoted text to 80 characters: 80 stay whole, while 81 become the first 77 and
    // three dots.
    if (text.size() > 80) text = text.substr(0, 77) + "...";
    return "\"" + text + "\"";
}

// A person reaches a control only when it is shown and enabled, and its window is not blocked
// by a modal window of its own.
std::string whyNotReachable(HWND control) {
    HWND top = GetAncestor(control, GA_ROOT);
    // This also looks at the parents, so a control on a hidden page counts as hidden although its
    // own style says visible.
    if (!IsWindowVisible(control)) return "it is hidden";
    if (!IsWindowEnabled(control)) return "it is disabled";
    // Disabling a top window leaves its children's own enabled state unchanged, so a control
    // behind a modal dialog passes the check above and only its top window shows the block.
    if (top && !IsWindowEnabled(top))
        return "its window " + quoted(captionOf(top)) + " is disabled (a modal window is open)";
    return "";
}

}  // namespace

bool Window::exists() const { return IsWindow(handle_); }
std::string Window::caption() const { return captionOf(handle_); }
std::string Window::className() const { return classOf(handle_); }
LONG Window::style() const { return GetWindowLongA(handle_, GWL_STYLE); }
LONG Window::exStyle() const { return GetWindowLongA(handle_, GWL_EXSTYLE); }
bool Window::enabled() const { return IsWindowEnabled(handle_); }
bool Window::visible() const { return IsWindowVisible(handle_); }

RECT Window::windowRect() const {
    RECT rect{};
    GetWindowRect(handle_, &rect);
    return rect;
}

RECT Window::clientRect() const {
    RECT rect{};
    GetClientRect(handle_, &rect);
    return rect;
}

// Always throws, so callers need no return or else after it. The windows are listed at the moment
// of failure, and the caller's location travels along so that the report can point at the test's
// line.
void Window::fail(std::string_view message, Where where) const {
    throw Failure(std::string(message) + "\nThe program's windows:\n" + describeWindowsOf(processId_), where);
}

LRESULT Window::send(HWND target, UINT message, WPARAM wParam, LPARAM lParam, Where where) const {
    return sendAs(false, target, message, wParam, lParam, where);
}

// The choice matters for messages that carry text: here the text behind lParam is taken as UTF-16.
LRESULT Window::sendWide(HWND target, UINT message, WPARAM wParam, LPARAM lParam, Where where) const {
    return sendAs(true, target, message, wParam, lParam, where);
}

LRESULT Window::sendAs(bool wide, HWND target, UINT message, WPARAM wParam, LPARAM lParam, Where where) const {
    DWORD_PTR result = 0;
    auto timeout = static_cast<UINT>(uiTimeout.count());
    auto sent = wide ? SendMessageTimeoutW(target, message, wParam, lParam, SMTO_NORMAL, timeout, &result)
                     : SendMessageTimeoutA(target, message, wParam, lParam, SMTO_NORMAL, timeout, &result);
    // Zero from the call means that no answer came. The receiver's own answer is in result, so a
    // message that is answered with 0 is not mistaken for a timeout.
    if (!sent)
        fail("The window " + hex(target) + " did not answer message " + std::to_string(message) + " within " +
                 std::to_string(uiTimeout.count()) + " ms (error " + std::to_string(GetLastError()) + ").",
             where);
    return static_cast<LRESULT>(result);
}

std::string Window::sendGetText(HWND control, Where where) const {
    auto length = send(control, WM_GETTEXTLENGTH, 0, 0, where);
    // The reported length leaves out the closing NUL, but the size given to WM_GETTEXT includes
    // it. For "Exit" the length is 4, the buffer 5 and the copied count 4.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    // The system carries WM_GETTEXT across processes, so a buffer in this process can be passed.
    auto copied = send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), where);
    // Trimmed to what was really copied, because the length asked for first may be larger than the
    // text, or the text may have changed in between.
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

HWND Window::item(int id, Where where) const {
    // Only direct children are searched; a control inside a nested child dialog is not found from
    // the outer window.
    HWND control = GetDlgItem(handle_, id);
    if (!control)
        fail("The window " + quoted(caption()) + " has no control with id " + std::to_string(id) + ".", where);
    return control;
}

// Answers false where item() would throw, for callers to whom a missing control is a valid result.
bool Window::has(int id) const { return GetDlgItem(handle_, id) != nullptr; }
std::string Window::text(int id, Where where) const { return sendGetText(item(id, where), where); }
bool Window::enabled(int id, Where where) const { return IsWindowEnabled(item(id, where)); }
bool Window::visible(int id, Where where) const { return IsWindowVisible(item(id, where)); }
LONG Window::style(int id, Where where) const { return GetWindowLongA(item(id, where), GWL_STYLE); }
LONG Window::exStyle(int id, Where where) const { return GetWindowLongA(item(id, where), GWL_EXSTYLE); }

bool Window::checked(int id, Where where) const {
    // A three-state box in its indeterminate state counts as not checked.
    return send(item(id, where), BM_GETCHECK, 0, 0, where) == BST_CHECKED;
}

RECT Window::rect(int id, Where where) const {
    RECT rect{};
    GetWindowRect(item(id, where), &rect);
    // Converts both corners from screen to this window's client coordinates. With the client area
    // starting at (100, 200), a control at screen position (110, 220) gets left 10 and top 20.
    MapWindowPoints(HWND_DESKTOP, handle_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::vector<Control> Window::controls(Where where) const {
    std::vector<Control> children;
    // Walks the direct children in z-order, hidden ones included. Each text is asked with the full
    // deadline, so a program that stops answering ends the walk with a failure instead of a
    // partial list.
    for (HWND child = GetWindow(handle_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        Control control;
        control.handle = child;
        control.id = GetDlgCtrlID(child);
        control.className = classOf(child);
        control.text = sendGetText(child, where);
        control.style = GetWindowLongA(child, GWL_STYLE);
        control.exStyle = GetWindowLongA(child, GWL_EXSTYLE);
        GetWindowRect(child, &control.rect);
        MapWindowPoints(HWND_DESKTOP, handle_, reinterpret_cast<POINT*>(&control.rect), 2);
        children.push_back(control);
    }
    return children;
}

HWND Window::focus() const {
    GUITHREADINFO info{};
    // The size must be filled in, or the query fails. The owning thread is asked because
    // GetFocus() would see only the focus of the calling thread.
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(handle_, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

void Window::click(int id, Where where) const {
    HWND control = item(id, where);
    // A message reaches a hidden or blocked control as well, so without this check a test could
    // pass on a click that no person could make.
    if (auto why = whyNotReachable(control); !why.empty())
        fail(
            "Cannot click control " + std::to_string(id) + " " + quoted(sendGetText(control, where)) + ": " + why + ".",
            where);
    // Sent without waiting, not posted: the click is then handled before any message sent
    // after it, so the message that follows returns once its handler has finished or opened a
    // modal window. A handler that ends the window ends the wait too.
    if (!SendNotifyMessageA(control, BM_CLICK, 0, 0))
        fail("Clicking control " + std::to_string(id) + " failed (error " + std::to_string(GetLastError()) + ").",
             where);
    HWND top = GetAncestor(control, GA_ROOT);
    DWORD_PTR ignored = 0;
    // A wait that fails because the window has gone counts as success; only a window that still
    // exists and did not answer is an error.
    if (!SendMessageTimeoutA(top, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(uiTimeout.count()), &ignored) &&
        IsWindow(top))
        fail("The click on control " + std::to_string(id) + " was not handled within " +
                 std::to_string(uiTimeout.count()) + " ms.",
             where);
}

void Window::clickWithMouse(int id, Where where) const {
    HWND control = item(id, where);
    if (!IsWindowVisible(control)) fail("Cannot click control " + std::to_string(id) + ": it is hidden.", where);
    RECT rect{};
    GetWindowRect(control, &rect);
    POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // Real mouse input goes to whatever lies under the point, so that is looked up first.
    // Comparing top windows lets another child of the same window be hit, but not a different
    // window lying over it.
    HWND hit = WindowFromPoint(centre);
    if (!hit || GetAncestor(hit, GA_ROOT) != GetAncestor(control, GA_ROOT))
        fail("Cannot click control " + std::to_string(id) + ": the window " +
                 quoted(captionOf(GetAncestor(hit, GA_ROOT))) + " covers it.",
             where);
    // The button events carry no position and act where the cursor is, so the cursor must be moved
    // first.
    SetCursorPos(centre.x, centre.y);
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // The return value counts the events put into the input stream. Success means they were
    // queued, not that the program has handled them.
    if (SendInput(2, input, sizeof(INPUT)) != 2)
        fail("The mouse click on control " + std::to_string(id) + " could not be sent (error " +
                 std::to_string(GetLastError()) + ").",
             where);
}

void Window::setText(int id, std::string_view text, Where where) const {
    HWND control = item(id, where);
    if (auto why = whyNotReachable(control); !why.empty())
        fail("Cannot type into control " + std::to_string(id) + ": " + why + ".", where);
    // A string_view need not end in a NUL, which WM_SETTEXT relies on. The message replaces the
    // whole text; it does not insert.
    std::string copy(text);
    if (!send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()), where))
        fail("Control " + std::to_string(id) + " refused the text " + quoted(copy) + ".", where);
}

void Window::pressKey(UINT virtualKey, Where where) const {
    // Keys go to the focused control of the window's thread, or to the window itself when none has
    // the focus.
    HWND target = focus();
    if (!target) target = handle_;
    // The low word of lParam is the repeat count, here 1, and the scan code starts at bit 16. The
    // release also sets bits 30 and 31, for a key that was down and is now going up. Enter, with
    // scan code 0x1C, gives 0x001C0001 and then 0xC01C0001.
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    // Posting takes the key through the program's message loop, where dialog navigation and
    // character translation happen; a sent message would skip both.
    if (!PostMessageA(target, WM_KEYDOWN, virtualKey, 1 | scan) ||
        !PostMessageA(target, WM_KEYUP, virtualKey, 1 | scan | (LPARAM{3} << 30)))
        fail("Posting key " + std::to_string(virtualKey) + " failed.", where);
}

void Window::typeText(std::string_view text, Where where) const {
    // The focus is read once, so every character goes to the same control even if the program
    // moves the focus meanwhile.
    HWND target = focus();
    if (!target) target = handle_;
    for (const char c : text)
        if (!PostMessageA(target, WM_CHAR, static_cast<unsigned char>(c), 1))
            fail("Posting the character '" + std::string(1, c) + "' failed.", where);
}

void Window::clickCloseBox(Where where) const {
    if (!(style() & WS_SYSMENU)) fail("The window " + quoted(caption()) + " has no close box.", where);
    // The posted message would reach a disabled window too, whereas a person could not use its
    // close box.
    if (!IsWindowEnabled(handle_)) fail("Cannot close " + quoted(caption()) + ": a modal window is open.", where);
    // This is the command the close box itself produces, so a WM_SYSCOMMAND handler of the program
    // sees it; a plain WM_CLOSE would pass that handler by.
    if (!PostMessageA(handle_, WM_SYSCOMMAND, SC_CLOSE, 0))
        fail("Posting a close to " + quoted(caption()) + " failed.", where);
}

void Window::sync(Duration timeout, Where where) const {
    DWORD_PTR ignored = 0;
    // WM_NULL has no effect, so an answer shows only that the thread is processing messages again.
    // Sent messages overtake posted ones, so it does not prove that earlier posted keys were
    // handled.
    if (!SendMessageTimeoutA(handle_, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout.count()), &ignored))
        fail("The window " + quoted(caption()) + " did not answer within " + std::to_string(timeout.count()) + " ms" +
                 (IsWindow(handle_) ? "" : ": it is gone") + ".",
             where);
}

void Window::waitUntilClosed(Duration timeout, Where where) const {
    // Read before the wait, because the caption can no longer be had once the window has closed.
    std::string awaited = "the window " + quoted(caption()) + " to close";
    waitUntil([&] { return !IsWindow(handle_); }, awaited, [&] { return describeWindowsOf(processId_); }, timeout,
              where);
}

std::string Window::describe() const {
    std::string text = hex(handle_) + " " + classOf(handle_) + " " + quoted(caption());
    if (!IsWindowEnabled(handle_)) text += " (disabled)";
    if (!IsWindowVisible(handle_)) text += " (hidden)";
    text += "\n";
    for (HWND child = GetWindow(handle_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        // Uses the short-deadline text rather than send(), whose failure would call fail() and
        // describe the same windows again.
        text += "    id " + std::to_string(GetDlgCtrlID(child)) + " " + classOf(child) + " " +
                quoted(textForDescription(child));
        if (!IsWindowEnabled(child)) text += " (disabled)";
        text += "\n";
    }
    return text;
}

std::vector<HWND> topWindowsOf(DWORD processId, bool includeHidden) {
    struct Search {
        DWORD processId;
        bool includeHidden;
        std::vector<HWND> found;
    } search{processId, includeHidden, {}};
    struct Visit {
        static BOOL CALLBACK window(HWND window, LPARAM context) {
            // A system callback cannot capture variables, so the search state travels through the
            // LPARAM; it lives on the caller's stack until EnumWindows returns.
            auto* search = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == search->processId && (search->includeHidden || IsWindowVisible(window)))
                search->found.push_back(window);
            // FALSE would stop the enumeration at this window.
            return TRUE;
        }
    };
    EnumWindows(Visit::window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string describeWindowsOf(DWORD processId) {
    std::string text;
    for (HWND window : topWindowsOf(processId, false)) text += Window(window, processId).describe();
    // The result is never empty, so a failure message states outright that nothing is on screen.
    return text.empty() ? "  (no visible window)\n" : text;
}

}  // namespace driver
