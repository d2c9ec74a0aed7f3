// What the chrome tests share (see ChromeSupport.h).
#include "ChromeSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace chrome_tests {

using namespace inspector;

// The members are built in the order the struct declares them: sandbox, then the program started
// in it, then the dialog that program shows. Each initialiser uses the one before, so reordering
// the fields would break this. Destruction runs the other way, so the sandbox outlives the
// program.
FrontEnd::FrontEnd(Where where)
    : box(), program(box, {.program = driver::windowsPath(ZV_FRONT_END)}, where), dialog(program.mainDialog(driver::startTimeout, where)) {}

FrontEnd::FrontEnd(const FrontEnd& beside, std::string_view name, Where where)
    : box(beside.box.root(), name),
      program(box, {.program = driver::windowsPath(ZV_FRONT_END)}, where),
      dialog(program.mainDialog(driver::startTimeout, where)) {}

void postSystemCommand(const driver::Window& window, WPARAM command, Where where) {
    // Posted rather than sent, so the call returns before the program acts. A sent command that
    // opens a modal box would hold the test until that box closed.
    if (!PostMessageA(window.handle(), WM_SYSCOMMAND, command, 0))
        throw driver::Failure("Posting system command " + std::to_string(command) + " failed (error " +
                                  std::to_string(GetLastError()) + ").",
                              where);
}

void minimise(const driver::Window& window, Where where) {
    using clock = std::chrono::steady_clock;
    // The deadline is looked at only after a full attempt, so at least one command is posted, and
    // the last attempt may run past the deadline.
    const auto deadline = clock::now() + driver::uiTimeout;
    int attempts = 0;
    for (;;) {
        postSystemCommand(window, SC_MINIMIZE, where);
        ++attempts;
        const auto settle = clock::now() + std::chrono::seconds(1);
        while (!IsIconic(window.handle()) && clock::now() < settle) Sleep(driver::pollInterval.count());
        // Being iconic once is not enough: the window must still be iconic after a whole paint, or
        // the loop posts the command again.
        if (IsIconic(window.handle())) {
            // A paint is handled after the X events that reached the program
            // before it, so a pending restore has happened by its end.
            repaint(window, where);
            if (IsIconic(window.handle())) return;
        }
        if (clock::now() > deadline)
            throw driver::Failure("The window was not minimised after " + std::to_string(attempts) +
                                      " system commands SC_MINIMIZE.\n" + window.describe(),
                                  where);
    }
}

void choose(const driver::Window& dialog, int radio, Where where) {
    dialog.click(radio, where);
    const std::string awaited = "radio " + std::to_string(radio) + " to be checked";
    // The click may return before the dialog has acted on it, so the state is polled instead of
    // read once.
    driver::waitUntil([&] { return dialog.checked(radio, where); }, awaited, [&] { return dialog.describe(); },
                      driver::uiTimeout, where);
}

std::vector<HWND> windowsOf(const driver::Program& program, std::string_view className, std::string_view caption) {
    std::vector<HWND> found;
    for (HWND window : program.topWindows()) {
        driver::Window w(window, program.id());
        if (w.className() == className && w.caption() == caption) found.push_back(window);
    }
    return found;
}

driver::Window waitForAboutBox(const driver::Program& program, Where where) {
    driver::Window box = program.waitForWindow("#32770", aboutCaption, driver::uiTimeout, where);
    // The wait ends at the first match, so a second box shows up only in this count. A box that
    // closed in the meantime gives 0 and fails too.
    const std::size_t count = windowsOf(program, "#32770", aboutCaption).size();
    if (count != 1)
        throw driver::Failure(std::to_string(count) + " About boxes are open instead of one.\n" +
                                  program.describeWindows(),
                              where);
    return box;
}

void repaint(const driver::Window& window, Where where) {
    // Without RDW_UPDATENOW nothing is painted inside this call; the program paints when its own
    // message loop gets to it. RDW_FRAME includes the caption and borders.
    if (!RedrawWindow(window.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME))
        throw driver::Failure("The window could not be invalidated (error " + std::to_string(GetLastError()) + ").",
                              where);
    // GetUpdateRect returns zero once the update region is empty. FALSE keeps the query from
    // erasing the background itself.
    driver::waitUntil([&] { return !GetUpdateRect(window.handle(), nullptr, FALSE); },
                      "the program to paint its window", [&] { return window.describe(); }, driver::uiTimeout, where);
}

std::vector<Event> newestWalk(const std::vector<Event>& events) {
    auto start = std::find_if(events.rbegin(), events.rend(), [](const Event& e) { return e.kind == kGetTopWindow; });
    if (start == events.rend()) return {};
    // base() points one past the element a reverse iterator stands for, hence the - 1. With
    // GetTopWindow at indexes 0 and 3 of five events, base() is index 4 and the result holds
    // events 3 and 4.
    return std::vector<Event>(start.base() - 1, events.end());
}

int walkCount(const std::vector<Event>& events) {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [](const Event& e) { return e.kind == kGetTopWindow; }));
}

std::vector<Event> posts(const std::vector<Event>& events) {
    std::vector<Event> found;
    std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                 [](const Event& e) { return e.kind == kPostMessage; });
    return found;
}

// Window handles have only 32 significant bits, even in a 64-bit process, so the narrowing loses
// nothing and the value can be compared with recorded ones.
std::uint32_t handleValue(HWND window) { return static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(window)); }

namespace {

const char* decoyClass() {
    // The static initialiser registers the class once per process, however many decoys are made.
    // The returned pointer is to a string literal, so it outlives the local structure.
    static const char* name = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "ZavadudadoChromeTestDecoy";
        RegisterClassA(&windowClass);
        return windowClass.lpszClassName;
    }();
    return name;
}

}  // namespace

Decoy::Decoy(std::string_view caption, Where where) {
    const std::string text(caption);
    // A popup without an owner is a top-level window, so a walk of the Z order meets it; without
    // WS_VISIBLE it stays hidden.
    handle_ = CreateWindowExA(0, decoyClass(), text.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (handle_ == nullptr)
        throw driver::Failure("A window \"" + text + "\" could not be made (error " + std::to_string(GetLastError()) +
                                  ").",
                              where);
}

// Windows lets only the thread that created a window destroy it, so a Decoy must end on the thread
// that made it.
Decoy::~Decoy() { DestroyWindow(handle_); }

void makeTopmost(HWND window, bool topmost, Where where) {
    // SWP_NOMOVE and SWP_NOSIZE make the four zeros ignored, and SWP_NOACTIVATE leaves the active
    // window alone.
    if (!SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
        throw driver::Failure("The window could not be moved in the Z order (error " +
                                  std::to_string(GetLastError()) + ").",
                              where);
}

std::string describeZOrder() {
    std::string text = "Z order, top first:";
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        char caption[256] = "";
        char name[128] = "";
        GetWindowTextA(w, caption, sizeof caption);
        GetClassNameA(w, name, sizeof name);
        // Large enough for the longest line: 255 characters of caption, 127 of class name and
        // about 35 for the handle, punctuation and flags.
        char line[512];
        std::snprintf(line, sizeof line, "\n  0x%X \"%s\" [%s]%s%s", handleValue(w), caption, name,
                      IsWindowVisible(w) ? "" : " hidden",
                      (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) ? " topmost" : "");
        text += line;
    }
    return text;
}

}  // namespace chrome_tests
