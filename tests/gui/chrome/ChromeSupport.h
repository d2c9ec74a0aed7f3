// What the chrome tests share: a running copy of the front end, the system
// commands and windows they look for, forced repaints, and the recorded calls
// of one paint.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "Driver.h"
#include "Inspector.h"

namespace chrome_tests {

inline constexpr std::string_view aboutCaption = "About wintolvane";
inline constexpr std::string_view aboutEntry = "&About wintolvane...";
inline constexpr UINT aboutCommand = 0x10;
inline constexpr std::string_view noticeText = "Got WM_COPYDATA";

// One copy of the front end in a sandbox of its own, with its dialog found.
struct FrontEnd {
    FrontEnd(Where where = Where::current());
    // A second copy beside another: its sandbox is a folder of the first's.
    FrontEnd(const FrontEnd& beside, std::string_view name, Where where = Where::current());

    driver::Sandbox box;
    driver::Program program;
    driver::Window dialog;
};

// What the system menu sends when an entry is chosen.
void postSystemCommand(const driver::Window& window, WPARAM command, Where where = Where::current());

// Minimises the window through its system command and waits until it is and
// stays minimised. Wine without a window manager takes the late X event of a
// new window's mapping for a window manager restoring it, and undoes a
// minimise that came before that event (seen here about one time in two on a
// freshly started program); a person would minimise again, and so does this,
// until the deadline.
void minimise(const driver::Window& window, Where where = Where::current());

// Clicks a radio button of the dialog as a person does and waits until the
// dialog shows it checked: the dialog answers.
void choose(const driver::Window& dialog, int radio, Where where = Where::current());

// The program's visible top-level windows of a class and caption.
std::vector<HWND> windowsOf(const driver::Program& program, std::string_view className, std::string_view caption);

// Waits for exactly one About box of the program and returns it.
driver::Window waitForAboutBox(const driver::Program& program, Where where = Where::current());

// Invalidates the whole window as an uncovering would, then waits until the
// program has painted it (its update region is empty again).
void repaint(const driver::Window& window, Where where = Where::current());

// The calls of the newest peer-probe walk: from its GetTopWindow up to, not
// including, the next GetTopWindow or the end.
std::vector<inspector::Event> newestWalk(const std::vector<inspector::Event>& events);
// How many walks the events hold.
int walkCount(const std::vector<inspector::Event>& events);
// The posts among events.
std::vector<inspector::Event> posts(const std::vector<inspector::Event>& events);

std::uint32_t handleValue(HWND window);

// A hidden top-level window of the test's own with a caption, placed in the Z
// order to stand for another program's window.
class Decoy {
public:
    explicit Decoy(std::string_view caption, Where where = Where::current());
    ~Decoy();
    Decoy(const Decoy&) = delete;
    Decoy& operator=(const Decoy&) = delete;
    HWND handle() const { return handle_; }

private:
    HWND handle_ = nullptr;
};

// Puts a window above every window that is not topmost (and above earlier
// topmost ones), or back among the others.
void makeTopmost(HWND window, bool topmost, Where where = Where::current());

// The top-level windows in Z order, top first, with their captions, for messages.
std::string describeZOrder();

}  // namespace chrome_tests
