// The tests' side of the inspector: loads it into a running front end through
// a message hook on the dialog's thread and asks it, through named memory, what
// only the program's own thread can see or do.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Driver.h"
#include "inspector/InspectorProtocol.h"

namespace chrome_tests {

using driver::Where;

struct MenuItem {
    UINT id = 0;
    UINT state = 0;  // GetMenuState: MF_SEPARATOR, MF_GRAYED, ...
    std::string text;
};

// A message handed to the thread's message filter as a modal loop would hand it.
struct FilterMessage {
    int code = MSGF_DIALOGBOX;
    HWND hwnd = nullptr;
    UINT message = WM_COPYDATA;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool lParamIsCopyData = false;  // lParam points to a COPYDATASTRUCT in the program
};

// A window's icons as the program answers for them.
struct WindowIcons {
    std::uint32_t big = 0;    // WM_GETICON ICON_BIG
    std::uint32_t small = 0;  // WM_GETICON ICON_SMALL
    std::uint32_t drag = 0;   // WM_QUERYDRAGICON
};

// A text of a control as the program draws it, measured with the control's own font.
struct TextFit {
    int id = 0;
    std::string className;
    int needed = 0;  // GetTextExtentPoint32 of the text, in pixels
    int room = 0;    // the width the control leaves for its text inside its client area
    std::string face;
    std::string text;
};

struct TextMeasures {
    std::string marlettFace;  // the face the system gives a font asked for as "Marlett"
    std::vector<TextFit> texts;
};

class Inspector {
public:
    // Loads the inspector into the program that owns `dialog` and waits until it
    // has arrived there. Fails (driver::Failure) when it cannot.
    explicit Inspector(const driver::Window& dialog, Where where = Where::current());
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // Returns once the dialog's thread has read everything posted to it before.
    void ping(Where where = Where::current());
    // The items of the dialog's system menu, as the program holds them.
    std::vector<MenuItem> systemMenu(Where where = Where::current());

    // The dialog's icons, asked on its own thread.
    WindowIcons icons(Where where = Where::current());

    // Every static text and button caption of a window of the program (the
    // dialog when none is given), measured on the dialog's thread.
    TextMeasures measureTexts(HWND window = nullptr, Where where = Where::current());

    // Hands a message to the filter on the dialog's thread. Returns a ticket at
    // once; the call may stay inside the filter while the program shows a box.
    int startFilter(const FilterMessage& message, Where where = Where::current());
    // Waits until the filter call has begun.
    void waitUntilFilterStarted(int ticket, Where where = Where::current());
    // True once the filter call returned; its result through `handled`.
    bool filterReturned(int ticket, int& handled) const;
    // Waits until the filter call returned and gives its result.
    int waitForFilterResult(int ticket, Where where = Where::current());

    // Turns a posted command into a WM_COPYDATA (with data) that the modal
    // loop now running on the dialog's thread takes from its queue, as if the
    // platform had delivered a posted one. Waits until the loop has taken it.
    void queueCopyData(Where where = Where::current());

    // Records from now on, afresh, the program's calls listed in the protocol.
    // Returns how many import entries record (0: the program imports none of them).
    int startRecording(Where where = Where::current());
    // The whole events recorded so far, oldest first.
    std::vector<inspector::Event> events() const;

private:
    int post(inspector::Command command, Where where);
    void waitDone(int ticket, std::string_view awaited, Where where);
    std::string seen() const;

    driver::Window dialog_;
    HANDLE mapping_ = nullptr;
    inspector::Shared* shared_ = nullptr;
    HMODULE library_ = nullptr;
    HHOOK hook_ = nullptr;
    UINT commandMessage_ = 0;
    int nextSlot_ = 0;
};

// A readable line for an event, for failure messages.
std::string describe(const inspector::Event& event);
std::string describe(const std::vector<inspector::Event>& events);

}  // namespace chrome_tests
