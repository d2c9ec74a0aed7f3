// Finding, reading and closing Notepad's windows.
#include "Notepad.h"

#include "Children.h"

namespace runstest {

// Reads Notepad windows by walking from the child processes of `program` to their top windows, and
// keeps those whose class is "Notepad". The waiting functions below repeat this walk on each poll,
// so they judge a fresh list, and the failure text describes the list of the latest poll. Nothing
// is kept between calls.
std::vector<NotepadWindow> notepadWindows(const driver::Program& program) {
    std::vector<NotepadWindow> found;
    for (DWORD id : childProcesses(program.id())) {
        for (HWND handle : driver::topWindowsOf(id)) {
            driver::Window window(handle, id);
            if (window.className() != "Notepad") continue;
            NotepadWindow notepad{handle, id, window.caption(), {}};
            try {
                for (const driver::Control& control : window.controls())
                    if (control.className == "Edit") notepad.text = control.text;
            } catch (const driver::Failure&) {
                // Leaves out the whole window, since the entry is only added after its controls
                // were read.
                continue;  // it closed while being read
            }
            found.push_back(notepad);
        }
    }
    return found;
}

namespace {
std::string describe(const std::vector<NotepadWindow>& windows) {
    std::string text = std::to_string(windows.size()) + " Notepad window(s)";
    for (const NotepadWindow& window : windows) text += "\n  \"" + window.title + "\"";
    return text;
}
}  // namespace

std::vector<NotepadWindow> waitForNotepads(const driver::Program& program, std::size_t count,
                                           driver::Where where) {
    std::vector<NotepadWindow> windows;
    // The count must match exactly, so one window too many keeps the wait going just as one too
    // few does. The assignment inside the condition leaves the matching list in `windows` for the
    // return.
    driver::waitUntil([&] { return (windows = notepadWindows(program)).size() == count; },
                      std::to_string(count) + " Notepad window(s)", [&] { return describe(windows); },
                      driver::startTimeout, where);
    return windows;
}

void closeNotepads(const driver::Program& program, driver::Where where) {
    // Posting returns before Notepad has handled the message, so the wait below is what shows that
    // the windows are gone.
    for (const NotepadWindow& window : notepadWindows(program)) PostMessageA(window.handle, WM_CLOSE, 0, 0);
    std::vector<NotepadWindow> left;
    driver::waitUntil([&] { return (left = notepadWindows(program)).empty(); }, "every Notepad window to close",
                      [&] { return describe(left); }, driver::uiTimeout, where);
}

}  // namespace runstest
