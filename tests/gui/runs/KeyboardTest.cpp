// The dialog by keyboard alone: Tab from control to control, Space on buttons,
// typing in the Open dialog, Escape to end. A button that disables itself when
// pressed hands the focus on, so the keyboard keeps working.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "support/FrontEnd.h"
#include "support/Notepad.h"

namespace {

using namespace runstest;
using driver::Where;

int focusedId(const FrontEnd& app) {
    const HWND focus = app.dialog.focus();
    return focus != nullptr ? GetDlgCtrlID(focus) : 0;
}

bool isTabStop(const driver::Control& control) {
    return (control.style & WS_TABSTOP) && IsWindowEnabled(control.handle) && IsWindowVisible(control.handle);
}

// The enabled tab stops of the dialog in tab order, which is creation order.
std::vector<int> tabStops(const FrontEnd& app) {
    std::vector<int> ids;
    for (const driver::Control& control : app.dialog.controls())
        if (isTabStop(control)) ids.push_back(control.id);
    return ids;
}

// The first enabled tab stop after control `id`, going round.
int nextTabStopAfter(const FrontEnd& app, int id) {
    const std::vector<driver::Control> controls = app.dialog.controls();
    std::size_t at = 0;
    while (at < controls.size() && controls[at].id != id) ++at;
    for (std::size_t step = 1; step <= controls.size(); ++step) {
        const driver::Control& control = controls[(at + step) % controls.size()];
        if (isTabStop(control)) return control.id;
    }
    return 0;
}

// Presses a key on the focused control and waits until the focus rests on
// another control than before.
void pressToMoveFocus(const FrontEnd& app, UINT key, Where where = Where::current()) {
    const HWND before = app.dialog.focus();
    app.dialog.pressKey(key, where);
    driver::waitUntil(
        [&] { return app.dialog.focus() != before && app.dialog.focus() != nullptr; }, "the focus to move on",
        [&] { return "the focus is on control " + std::to_string(focusedId(app)); }, driver::uiTimeout, where);
}

// Presses Tab until control `id` has the focus; fails after a whole round.
void tabTo(const FrontEnd& app, int id, Where where = Where::current()) {
    const std::size_t round = tabStops(app).size();
    for (std::size_t presses = 0; focusedId(app) != id; ++presses) {
        if (presses > round)
            throw driver::Failure("Tab never reached control " + std::to_string(id) + "; the focus is on " +
                                      std::to_string(focusedId(app)) + ".",
                                  where);
        pressToMoveFocus(app, VK_TAB, where);
    }
}

// Space on the focused button: pressed and released, as the keyboard does.
void pressSpace(const FrontEnd& app, Where where = Where::current()) { app.dialog.pressKey(VK_SPACE, where); }

TEST(Keyboard, TabVisitsEveryEnabledTabStopInOrderAndComesBack) {
    FrontEnd app;
    const std::vector<int> stops = tabStops(app);
    ASSERT_GE(stops.size(), 3u);
    ASSERT_EQ(focusedId(app), stops.front()) << "the first tab stop should have the focus at the start";
    std::vector<int> visited{focusedId(app)};
    for (std::size_t i = 0; i < stops.size(); ++i) {
        pressToMoveFocus(app, VK_TAB);
        visited.push_back(focusedId(app));
    }
    std::vector<int> expected = stops;
    expected.push_back(stops.front());
    EXPECT_EQ(visited, expected);
}

TEST(Keyboard, WholeAnalysisWithoutTheMouse) {
    FrontEnd app;
    app.standIn->hold();
    const std::string trace = app.box.writeFile("keys.trc", "h1\nh2\nh3\nh4\nI 1000\nI 2000\nD 3000\n").string();

    // Load Trace, the file's path typed into the Open dialog, Enter.
    tabTo(app, IDC_LOAD_TRACE);
    pressSpace(app);
    const driver::OpenDialog open = app.program.waitForOpenDialog();
    driver::waitUntil([&] { return open.focus() != nullptr && GetAncestor(open.focus(), GA_ROOT) == open.handle(); },
                      "the Open dialog to have the focus", [&] { return open.describe(); });
    open.setText(driver::OpenDialog::fileNameBox, "");
    open.typeText(trace);
    driver::waitUntil([&] { return open.fileName() == trace; }, "the typed path in the Open dialog",
                      [&] { return "the file name box holds \"" + open.fileName() + "\""; });
    open.pressKey(VK_RETURN);
    driver::waitUntil([&] { return app.dialog.text(IDC_ADDRESSES_LOADED) == "3" && app.buttons() == kTraceLoaded; },
                      "the trace loaded", [&] { return app.program.describeWindows(); });

    // Start Analysis disables itself: the focus goes on to the next enabled control.
    tabTo(app, IDC_START_ANALYSIS);
    pressSpace(app);
    app.waitForButtons(kWatchingRunning);
    EXPECT_EQ(focusedId(app), nextTabStopAfter(app, IDC_START_ANALYSIS)) << "Start Analysis kept or lost the focus";

    // Abort Analysis disables itself too.
    tabTo(app, IDC_ABORT_ANALYSIS);
    pressSpace(app);
    app.waitForButtons(kAborted);
    EXPECT_EQ(focusedId(app), nextTabStopAfter(app, IDC_ABORT_ANALYSIS)) << "Abort Analysis kept or lost the focus";

    // A second run to its end, and its report in Notepad.
    app.standIn->release();
    const std::vector<std::string> before = app.resultsFiles();
    tabTo(app, IDC_START_ANALYSIS);
    pressSpace(app);
    driver::waitUntil([&] { return added(before, app.resultsFiles()).size() == 1; }, "a second results file",
                      [&] { return app.program.describeWindows(); });
    app.waitForButtons(kRunEnded);
    const std::string report = added(before, app.resultsFiles()).front();
    tabTo(app, IDC_VIEW_RESULTS);
    pressSpace(app);
    std::vector<NotepadWindow> notepads;
    driver::waitUntil(
        [&] {
            notepads = notepadWindows(app.program);
            return notepads.size() == 1 && notepads[0].title == report + " - Notepad";
        },
        "Notepad on " + report,
        [&] {
            return std::to_string(notepads.size()) + " Notepad window(s)" +
                   (notepads.empty() ? "" : ", the first \"" + notepads[0].title + "\"");
        });
    closeNotepads(app.program);

    // Escape ends the dialog.
    app.dialog.pressKey(VK_ESCAPE);
    app.dialog.waitUntilClosed();
    app.program.waitForExit();
}

}  // namespace
