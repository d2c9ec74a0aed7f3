// The tables' helpers and the session that every dialog test starts with.
#include "MainDialog.h"

namespace dialog {

// Turns the header's tables into values the tests can compare with the real dialog, and carries a
// load through the started program. templateOf walks mainTemplate row by row and takes from
// classOf and styleOf what a row leaves out. differencesFromMode joins the settings table with
// enabledIn and radioOf to get the state a mode demands, then reads the live window. The functions
// keep no state of their own: what changes lives in the Session and its program.
driver::DialogTemplate templateOf() {
    driver::DialogTemplate result{.caption = std::wstring(caption.begin(), caption.end()),
                                  .style = dialogStyle,
                                  .exStyle = dialogExStyle,
                                  .cx = dialogWidth,
                                  .cy = dialogHeight,
                                  .face = std::wstring(fontFace),
                                  .pointSize = fontPoints,
                                  .weight = fontWeight,
                                  .charset = fontCharset};
    for (const TemplateControl& control : mainTemplate) {
        // Widening character by character is right only while class names and table texts are
        // plain ASCII.
        std::string className = classOf(control.kind), text = control.text;
        result.items.push_back({.id = control.id,
                                .className = std::wstring(className.begin(), className.end()),
                                .text = std::wstring(text.begin(), text.end()),
                                .style = styleOf(control.kind),
                                .x = control.x,
                                .y = control.y,
                                .cx = control.cx,
                                .cy = control.cy});
    }
    return result;
}

const char* classOf(Kind kind) {
    switch (kind) {
    case Kind::Edit: return "Edit";
    case Kind::Label:
    case Kind::RightText: return "Static";
    // Push buttons, group boxes and radio buttons share one window class; only the style from
    // styleOf tells them apart.
    default: return "Button";
    }
}

DWORD styleOf(Kind kind) {
    DWORD own = 0;
    switch (kind) {
    case Kind::DefaultButton: own = BS_DEFPUSHBUTTON | WS_TABSTOP; break;
    case Kind::GroupBox: own = BS_GROUPBOX; break;
    // WS_GROUP opens a radio group that lasts until the next control with WS_GROUP, so checking
    // 1003 clears 1002 but leaves 1004 to 1006 alone.
    case Kind::RadioGroupStart: own = BS_AUTORADIOBUTTON | WS_GROUP; break;
    case Kind::Radio: own = BS_AUTORADIOBUTTON; break;
    case Kind::Edit: own = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP; break;
    case Kind::Label: own = SS_LEFT | WS_GROUP; break;
    case Kind::RightText: own = SS_RIGHT; break;
    }
    return WS_CHILD | WS_VISIBLE | own;
}

int radioOf(Mode mode) {
    switch (mode) {
    case Mode::dm: return directMappedRadio;
    case Mode::sa: return setAssociativeRadio;
    default: return fullyAssociativeRadio;
    }
}

const char* nameOf(Mode mode) {
    switch (mode) {
    case Mode::dm: return "dm";
    case Mode::sa: return "sa";
    default: return "fa";
    }
}

bool enabledIn(const Setting& setting, Mode mode) {
    switch (mode) {
    case Mode::dm: return setting.dm;
    case Mode::sa: return setting.sa;
    default: return setting.fa;
    }
}

std::filesystem::path frontEnd() { return driver::windowsPath(ZV_FRONT_END); }

// Members are built in declaration order: the program needs the folders of box, and dialog needs
// the running program. Destruction runs backwards, so the program ends before box goes.
Session::Session() : program(box, {.program = frontEnd()}), dialog(program.mainDialog()) {}

driver::OpenDialog openLoadTrace(const Session& session) {
    session.dialog.click(loadButton);
    return session.program.waitForOpenDialog();
}

void loadTrace(const Session& session, const std::filesystem::path& trace) {
    openLoadTrace(session).choose(trace.string());
    // choose returns when the Open dialog has closed, while the click's handler may still be
    // converting; without this wait a test could read the figure or the binary trace too early.
    session.dialog.sync();
}

std::vector<std::string> binaryTraces(const Session& session) { return session.box.tmpFiles("trc", ".tmp"); }

std::string littleEndian(const std::vector<std::uint32_t>& addresses) {
    std::string bytes;
    // Shifts 0, 8, 16 and 24 pick the bytes from the lowest up: 0x1a2b3c4d becomes 4d 3c 2b 1a.
    for (std::uint32_t address : addresses)
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((address >> shift) & 0xFF);
    return bytes;
}

std::string runButtons(const driver::Window& dialog) {
    std::string states;
    for (int id : {startButton, abortButton, viewButton}) states += dialog.enabled(id) ? "E" : "D";
    return states;
}

std::string differencesFromMode(const driver::Window& dialog, Mode mode) {
    std::string differences;
    // Reports the actual state, not the wanted one: edit 1016 left enabled in dm gives "control
    // 1016 is enabled in mode dm".
    auto expect = [&](int id, const char* what, bool expected, bool actual) {
        if (expected != actual)
            differences += "control " + std::to_string(id) + " is " + (actual ? "" : "not ") + what +
                           " in mode " + nameOf(mode) + "\n";
    };
    for (const Setting& setting : settings) {
        bool expected = enabledIn(setting, mode);
        expect(setting.edit, "enabled", expected, dialog.enabled(setting.edit));
        if (setting.label) expect(setting.label, "enabled", expected, dialog.enabled(setting.label));
    }
    // Checks all three radios, so a second check mark left behind shows up as well as a missing
    // one.
    for (Mode other : modes) expect(radioOf(other), "checked", other == mode, dialog.checked(radioOf(other)));
    return differences;
}

}  // namespace dialog
