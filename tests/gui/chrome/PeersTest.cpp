// Two copies of the program side by side: each one's probe finds the copy
// first below the top, and both stay usable while they repaint.
#include <gtest/gtest.h>

#include "ChromeSupport.h"

namespace chrome_tests {
namespace {

using namespace inspector;

void moveTo(const driver::Window& window, int x, int y) {
    ASSERT_TRUE(SetWindowPos(window.handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
}

TEST(Peers, TwoCopiesSideBySideStayUsableWhileTheyRepaint) {
    FrontEnd first;
    FrontEnd second(first, "second");
    const RECT size = first.dialog.windowRect();
    moveTo(first.dialog, 0, 0);
    moveTo(second.dialog, size.right - size.left + 10, 0);
    Inspector firstInspector(first.dialog);
    Inspector secondInspector(second.dialog);

    struct Round {
        FrontEnd* top;
        FrontEnd* other;
        int radio;
    };
    const Round rounds[] = {{&first, &second, 1004}, {&second, &first, 1006}, {&first, &second, 1005}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.top == &first ? "the first copy on top" : "the second copy on top");
        makeTopmost(round.other->dialog.handle(), false);
        makeTopmost(round.top->dialog.handle(), true);
        ASSERT_EQ(GetTopWindow(nullptr), round.top->dialog.handle()) << describeZOrder();
        ASSERT_GT(firstInspector.startRecording(), 0);
        ASSERT_GT(secondInspector.startRecording(), 0);

        repaint(first.dialog);
        repaint(second.dialog);

        // The top copy is passed over, so both find the other one.
        for (Inspector* inspector : {&firstInspector, &secondInspector}) {
            const std::vector<Event> all = inspector->events();
            const std::vector<Event> sent = posts(newestWalk(all));
            ASSERT_EQ(sent.size(), 1u) << describe(all) << "\n" << describeZOrder();
            EXPECT_EQ(sent[0].hwnd, handleValue(round.other->dialog.handle())) << describe(all);
            EXPECT_EQ(sent[0].a, static_cast<std::uint32_t>(WM_COPYDATA));
        }
        // Both answer a person, each with its own settings, while paints are
        // still pending in both.
        for (int i = 0; i < 5; ++i) {
            for (const FrontEnd* copy : {&first, &second})
                RedrawWindow(copy->dialog.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        }
        choose(first.dialog, round.radio);
        choose(second.dialog, round.radio == 1004 ? 1006 : 1004);
        const std::string firstText = std::to_string(10000 + round.radio);
        const std::string secondText = std::to_string(20000 + round.radio);
        first.dialog.setText(1010, firstText);
        second.dialog.setText(1010, secondText);
        EXPECT_EQ(first.dialog.text(1010), firstText);
        EXPECT_EQ(second.dialog.text(1010), secondText);
    }

    // A modal box in one copy leaves the other free.
    postSystemCommand(first.dialog, aboutCommand);
    driver::Window about = waitForAboutBox(first.program);
    repaint(second.dialog);
    choose(second.dialog, 1005);
    EXPECT_TRUE(windowsOf(second.program, "#32770", aboutCaption).empty()) << second.program.describeWindows();
    about.click(IDOK);
    about.waitUntilClosed();
    EXPECT_TRUE(first.program.running());
    EXPECT_TRUE(second.program.running());
}

}  // namespace
}  // namespace chrome_tests
