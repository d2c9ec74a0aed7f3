// The run tests' session with the front end.
#include "FrontEnd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "res/resource.h"

namespace runstest {

namespace fs = std::filesystem;
using driver::Where;

namespace {

// The sandbox name counts only together with a base; without one the default sandbox is used.
driver::Sandbox makeSandbox(const FrontEndOptions& options) {
    if (options.sandboxBase) return driver::Sandbox(*options.sandboxBase, options.sandboxName);
    return driver::Sandbox();
}

driver::Launch launchOf(const FrontEndOptions& options) {
    return driver::Launch{.program = builtProgram(ZV_FRONT_END), .besides = options.besides, .arguments = {},
                          .temp = options.temp};
}

// Four header lines come before the records, and the addresses climb by 4 from 0x8000: two records
// give "I 00008000" and "I 00008004".
std::string traceText(int records) {
    std::string text = "header one\nheader two\nheader three\nheader four\n";
    char line[32];
    for (int i = 0; i < records; ++i) {
        std::snprintf(line, sizeof line, "I %08x\n", 0x8000 + 4 * i);
        text += line;
    }
    return text;
}

}  // namespace

fs::path builtProgram(const char* path) { return driver::windowsPath(path); }

// Keeps the order of `after`: with {a, b} before and {a, b, c} after, the result is {c}. Names
// that have vanished are not reported.
std::vector<std::string> added(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> names;
    for (const std::string& name : after)
        if (std::find(before.begin(), before.end(), name) == before.end()) names.push_back(name);
    return names;
}

std::string toString(const RunButtons& b) {
    auto state = [](bool enabled) { return enabled ? "E" : "D"; };
    return std::string("Start ") + state(b.start) + ", Abort " + state(b.abort) + ", View " + state(b.view);
}

FrontEnd::FrontEnd(const FrontEndOptions& options)
    : box(makeSandbox(options)),
      standIn(options.standIn ? std::optional<StandIn>(std::in_place, box.app()) : std::nullopt),
      program(box, launchOf(options)),
      dialog(program.mainDialog()) {}

// The three states are read one after another, so a reading taken during a change can mix old and
// new. waitForButtons therefore polls until all three match.
RunButtons FrontEnd::buttons() const {
    return RunButtons{dialog.enabled(IDC_START_ANALYSIS), dialog.enabled(IDC_ABORT_ANALYSIS),
                      dialog.enabled(IDC_VIEW_RESULTS)};
}

void FrontEnd::waitForButtons(RunButtons expected, driver::Duration timeout, Where where) const {
    driver::waitUntil([&] { return buttons() == expected; }, "the run buttons to be " + toString(expected),
                      [&] { return "the run buttons: " + toString(buttons()) + "\n" + program.describeWindows(); },
                      timeout, where);
}

// Throws at the first reading that differs and takes the whole span only when nothing changes.
void FrontEnd::expectButtonsStay(RunButtons expected, driver::Duration span, Where where) const {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        const RunButtons seen = buttons();
        if (!(seen == expected))
            throw driver::Failure("The run buttons should have stayed " + toString(expected) + " but became " +
                                      toString(seen) + ".",
                                  where);
        Sleep(10);
    }
}

// The count names the file, so 30 records go to trace-30.trc. The header lines are not part of the
// count that loadTraceFile waits for.
void FrontEnd::loadTrace(int records, Where where) const {
    loadTraceFile(box.writeFile("trace-" + std::to_string(records) + ".trc", traceText(records)), records, where);
}

void FrontEnd::loadTraceFile(const fs::path& trace, int records, Where where) const {
    dialog.click(IDC_LOAD_TRACE, where);
    program.waitForOpenDialog(driver::uiTimeout, where).choose(trace.string(), where);
    const std::string count = std::to_string(records);
    // The count is compared as plain digits, such as "331280". Start Analysis must be enabled as
    // well, because the usual next step clicks it.
    driver::waitUntil(
        [&] { return dialog.text(IDC_ADDRESSES_LOADED) == count && dialog.enabled(IDC_START_ANALYSIS); },
        "the count of " + count + " addresses loaded and Start Analysis enabled",
        [&] { return "the count shows \"" + dialog.text(IDC_ADDRESSES_LOADED) + "\"; " + toString(buttons()); },
        driver::startTimeout, where);
}

void FrontEnd::loadTraceCancelled(Where where) const {
    dialog.click(IDC_LOAD_TRACE, where);
    program.waitForOpenDialog(driver::uiTimeout, where).cancel(where);
}

// An id other than the direct-mapped and set-associative ones is taken as the mode that uses the
// maximum cache size.
void FrontEnd::chooseMode(int radioId, Where where) const {
    // A field that only this mode uses.
    const int field = radioId == IDC_DIRECT_MAPPED ? IDC_LOG2_MIN_LINE_SIZE
                      : radioId == IDC_SET_ASSOCIATIVE ? IDC_LOG2_MIN_SETS
                                                       : IDC_MAX_CACHE_SIZE;
    dialog.click(radioId, where);
    // A checked button alone does not show that the fields have switched, so the wait also covers
    // a field of the new mode; set can then fill it in.
    driver::waitUntil([&] { return dialog.checked(radioId) && dialog.enabled(field); },
                      "the mode " + std::to_string(radioId) + " chosen with its fields enabled",
                      [&] { return dialog.describe(); }, driver::uiTimeout, where);
}

void FrontEnd::set(const std::vector<FieldText>& fields, Where where) const {
    for (const auto& [id, text] : fields) dialog.setText(id, text, where);
}

// Returns once the launch has disabled Start Analysis, not when the run ends. Without this wait, a
// waitForButtons(kRunEnded) after a second start could be met by the buttons still standing from
// the first run. A refused start times out here; tryStart handles both results.
void FrontEnd::startRun(Where where) const {
    dialog.click(IDC_START_ANALYSIS, where);
    driver::waitUntil([&] { return !dialog.enabled(IDC_START_ANALYSIS); }, "Start Analysis to be disabled by the launch",
                      [&] { return program.describeWindows(); }, driver::uiTimeout, where);
}

std::optional<std::string> FrontEnd::tryStart(Where where) const {
    dialog.click(IDC_START_ANALYSIS, where);
    auto messageBoxShown = [&] {
        for (HWND window : program.topWindows())
            if (driver::Window(window, program.id()).caption() == driver::messageTitle) return true;
        return false;
    };
    bool refused = false;
    // Either result ends the wait, and `refused` remembers which. The message box is looked for
    // first, so it decides if both are true.
    driver::waitUntil([&] { return (refused = messageBoxShown()) || !dialog.enabled(IDC_START_ANALYSIS); },
                      "a message box or the launch", [&] { return program.describeWindows(); }, driver::uiTimeout,
                      where);
    // No value means that the run was launched; otherwise the caller gets the text of a message
    // already closed with OK.
    if (!refused) return std::nullopt;
    return acknowledgeMessage(where);
}

void FrontEnd::abortRun(Where where) const {
    dialog.click(IDC_ABORT_ANALYSIS, where);
    waitForButtons(kAborted, driver::uiTimeout, where);
}

std::string FrontEnd::acknowledgeMessage(Where where) const {
    // This `box` is the message box and hides the sandbox member of the same name.
    const driver::MessageBoxWindow box = program.waitForMessageBox(driver::messageTitle, driver::uiTimeout, where);
    // The text has to be read before OK is pressed, since that closes the window.
    const std::string text = box.message(where);
    box.press(IDOK, where);
    return text;
}

// An empty name gives the folder itself with a closing backslash.
std::string FrontEnd::tmpPath(const std::string& name) const {
    return (box.tmp() / name).string();
}

std::string FrontEnd::tmpFile(const std::string& name) const { return driver::readFile(box.tmp() / name); }

}  // namespace runstest
