// The message-filter notice: every WM_COPYDATA that passes the thread's
// message filter shows "Got WM_COPYDATA", whatever its window, parameters and
// filter code; the filter never marks a message handled; other messages pass
// in silence. The inspector hands the messages to the filter on the program's
// own thread, as a modal loop does with each message it takes from the queue.
#include <gtest/gtest.h>

#include <optional>

#include "ChromeSupport.h"

namespace chrome_tests {
namespace {

enum class Window { None, Dialog };

struct FilterCase {
    const char* name;
    int code;
    Window window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool copyData;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

FilterMessage messageFor(const FilterCase& c, const driver::Window& dialog) {
    FilterMessage m;
    m.code = c.code;
    m.hwnd = c.window == Window::Dialog ? dialog.handle() : nullptr;
    m.message = c.message;
    m.wParam = c.wParam;
    m.lParam = c.lParam;
    m.lParamIsCopyData = c.copyData;
    return m;
}

std::vector<HWND> notices(const driver::Program& program) {
    std::vector<HWND> found;
    for (HWND box : windowsOf(program, "#32770", driver::messageTitle)) {
        driver::MessageBoxWindow window(box, program.id());
        if (window.message() == noticeText) found.push_back(box);
    }
    return found;
}

class MessageFilterNotice : public testing::TestWithParam<FilterCase> {};

TEST_P(MessageFilterNotice, ShowsForEveryCopyDataAndHandlesNothing) {
    FrontEnd app;
    Inspector inspector(app.dialog);

    const int ticket = inspector.startFilter(messageFor(GetParam(), app.dialog));

    driver::MessageBoxWindow notice = app.program.waitForMessageBox();
    EXPECT_EQ(notice.message(), noticeText);
    EXPECT_TRUE(notice.has(IDOK));
    EXPECT_FALSE(notice.has(IDCANCEL)) << "the notice has an OK button only";
    int handled = -1;
    EXPECT_FALSE(inspector.filterReturned(ticket, handled)) << "the filter returned while its notice is open";
    notice.press(IDOK);
    EXPECT_EQ(inspector.waitForFilterResult(ticket), FALSE) << "the notice marked the message as handled";
    EXPECT_TRUE(notices(app.program).empty()) << app.program.describeWindows();
    EXPECT_TRUE(app.dialog.enabled());
}

INSTANTIATE_TEST_SUITE_P(
    MessageFilter, MessageFilterNotice,
    testing::Values(
        FilterCase{"TheProbesMessageInADialogLoop", MSGF_DIALOGBOX, Window::Dialog, WM_COPYDATA, 1234567890, 0, false},
        FilterCase{"WithDataInAMessageBoxLoop", MSGF_MESSAGEBOX, Window::Dialog, WM_COPYDATA, 5, 0, true},
        FilterCase{"WithoutAWindowInAMenuLoop", MSGF_MENU, Window::None, WM_COPYDATA, 0, 0, false},
        FilterCase{"ForAnApplicationsOwnCode", MSGF_USER + 7, Window::None, WM_COPYDATA, ~WPARAM{0}, -1, false}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

class MessageFilterSilence : public testing::TestWithParam<FilterCase> {};

TEST_P(MessageFilterSilence, OtherMessagesPassWithoutANotice) {
    FrontEnd app;
    Inspector inspector(app.dialog);

    // A notice would hold the call inside the filter until it is closed.
    const int ticket = inspector.startFilter(messageFor(GetParam(), app.dialog));

    EXPECT_EQ(inspector.waitForFilterResult(ticket), FALSE);
    EXPECT_TRUE(notices(app.program).empty()) << app.program.describeWindows();
    EXPECT_TRUE(app.dialog.enabled());
}

INSTANTIATE_TEST_SUITE_P(
    MessageFilter, MessageFilterSilence,
    testing::Values(FilterCase{"Null", MSGF_DIALOGBOX, Window::Dialog, WM_NULL, 0, 0, false},
                    FilterCase{"JustBelowCopyData", MSGF_DIALOGBOX, Window::Dialog, WM_COPYDATA - 1, 1234567890, 0,
                               false},
                    FilterCase{"JustAboveCopyData", MSGF_DIALOGBOX, Window::Dialog, WM_COPYDATA + 1, 1234567890, 0,
                               false},
                    FilterCase{"CopyDataInTheHighWord", MSGF_DIALOGBOX, Window::Dialog, 0x1004A, 0, 0, false},
                    FilterCase{"User", MSGF_MENU, Window::None, WM_USER, 0, 0, false}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// No guard against re-entry: a WM_COPYDATA that passes while a notice is open
// (through the notice's own loop) shows a further notice over it.
TEST(MessageFilter, NoticesNestWithoutAGuard) {
    FrontEnd app;
    Inspector inspector(app.dialog);
    FilterMessage copyData;
    copyData.hwnd = app.dialog.handle();
    copyData.wParam = 1234567890;

    const int first = inspector.startFilter(copyData);
    const HWND firstNotice = app.program.waitForMessageBox().handle();
    copyData.code = MSGF_MESSAGEBOX;
    const int second = inspector.startFilter(copyData);
    driver::waitUntil([&] { return notices(app.program).size() == 2; }, "a second notice over the first",
                      [&] { return app.program.describeWindows(); });

    std::vector<HWND> open = notices(app.program);
    const HWND secondNotice = open[0] == firstNotice ? open[1] : open[0];
    driver::MessageBoxWindow(secondNotice, app.program.id()).press(IDOK);
    EXPECT_EQ(inspector.waitForFilterResult(second), FALSE);
    int handled = -1;
    EXPECT_FALSE(inspector.filterReturned(first, handled)) << "the outer notice closed with the inner one";
    ASSERT_EQ(notices(app.program), std::vector<HWND>{firstNotice}) << app.program.describeWindows();
    driver::MessageBoxWindow(firstNotice, app.program.id()).press(IDOK);
    EXPECT_EQ(inspector.waitForFilterResult(first), FALSE);
    EXPECT_TRUE(app.dialog.enabled());
}

// A WM_COPYDATA that a modal loop takes from the queue, as a delivered post of
// the peer probe would be: the loops the program runs pass it to the filter,
// so the notice shows (which of its loops the platform filters is its business;
// here the dialog manager's loop of the dialog and of the About box).
struct LoopCase {
    const char* name;
    bool aboutBoxOpen;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class MessageFilterQueued : public testing::TestWithParam<LoopCase> {};

TEST_P(MessageFilterQueued, CopyDataFromTheQueueShowsTheNotice) {
    FrontEnd app;
    Inspector inspector(app.dialog);
    std::optional<driver::Window> about;
    if (GetParam().aboutBoxOpen) {
        postSystemCommand(app.dialog, aboutCommand);
        about = waitForAboutBox(app.program);
    }

    inspector.queueCopyData();

    driver::MessageBoxWindow notice = app.program.waitForMessageBox();
    EXPECT_EQ(notice.message(), noticeText);
    notice.press(IDOK);
    // The message went on to the dialog, which gives it the default processing.
    inspector.ping();
    EXPECT_TRUE(notices(app.program).empty()) << app.program.describeWindows();
    if (about) {
        EXPECT_TRUE(about->exists()) << "the notice closed the About box";
        about->click(IDOK);
        about->waitUntilClosed();
    }
    EXPECT_TRUE(app.dialog.enabled());
    choose(app.dialog, 1004);
}

INSTANTIATE_TEST_SUITE_P(MessageFilter, MessageFilterQueued,
                         testing::Values(LoopCase{"TheDialogsOwnLoop", false}, LoopCase{"TheAboutBoxLoop", true}),
                         [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chrome_tests
