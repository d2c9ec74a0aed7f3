// The system menu of the dialog: the About entry at its foot, and the default
// processing of every system command that is not the About entry's.
#include <gtest/gtest.h>

#include "ChromeSupport.h"

namespace chrome_tests {
namespace {

TEST(SystemMenu, EndsWithASeparatorAndTheAboutEntry) {
    FrontEnd app;
    Inspector inspector(app.dialog);

    const std::vector<MenuItem> items = inspector.systemMenu();

    std::string seen;
    for (const MenuItem& item : items) seen += "\n  id " + std::to_string(item.id) + " \"" + item.text + "\"";
    ASSERT_GE(items.size(), 2u) << seen;
    const MenuItem& separator = items[items.size() - 2];
    const MenuItem& entry = items.back();
    EXPECT_TRUE(separator.state & MF_SEPARATOR) << seen;
    EXPECT_EQ(separator.id, 0u) << seen;
    EXPECT_EQ(entry.id, aboutCommand) << seen;
    EXPECT_EQ(entry.text, aboutEntry) << seen;
    EXPECT_FALSE(entry.state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP)) << seen;
    // Once only: a second initialisation or a second append would show here.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const MenuItem& i) { return i.id == aboutCommand; }), 1)
        << seen;
}

// As a person does it with the keyboard: Alt+Space opens the system menu, End
// goes to its last entry, Enter chooses it.
TEST(SystemMenu, ChoosingTheLastEntryOpensTheAboutBox) {
    FrontEnd app;

    // What Alt+Space makes of itself in the dialog.
    ASSERT_TRUE(PostMessageA(app.dialog.handle(), WM_SYSCOMMAND, SC_KEYMENU, ' '));
    driver::waitUntil([&] { return !windowsOf(app.program, "#32768", "").empty(); }, "the system menu to open",
                      [&] { return app.program.describeWindows(); });
    app.dialog.pressKey(VK_END);
    app.dialog.pressKey(VK_RETURN);

    driver::Window about = waitForAboutBox(app.program);
    about.click(IDOK);
    about.waitUntilClosed();
    EXPECT_TRUE(windowsOf(app.program, "#32768", "").empty()) << "the menu stayed open\n"
                                                              << app.program.describeWindows();
}

// What a command that is not the About entry's does: the system's own work.
enum class Outcome { Nothing, Minimised, Closed };

struct DefaultCase {
    const char* name;
    WPARAM command;
    Outcome outcome;
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class SystemMenuCommand : public testing::TestWithParam<DefaultCase> {};

TEST_P(SystemMenuCommand, GetsTheDefaultProcessing) {
    const DefaultCase& c = GetParam();
    FrontEnd app;
    Inspector inspector(app.dialog);

    switch (c.outcome) {
    case Outcome::Nothing:
        postSystemCommand(app.dialog, c.command);
        // The ping is read after the command was handled, or inside a box it opened.
        inspector.ping();
        EXPECT_TRUE(windowsOf(app.program, "#32770", aboutCaption).empty()) << app.program.describeWindows();
        EXPECT_FALSE(IsIconic(app.dialog.handle()));
        EXPECT_TRUE(app.dialog.enabled());
        EXPECT_TRUE(app.program.running());
        break;
    case Outcome::Minimised:
        minimise(app.dialog);
        postSystemCommand(app.dialog, SC_RESTORE);
        driver::waitUntil([&] { return !IsIconic(app.dialog.handle()); }, "the dialog to be restored",
                          [&] { return app.dialog.describe(); });
        EXPECT_TRUE(windowsOf(app.program, "#32770", aboutCaption).empty()) << app.program.describeWindows();
        // Restored, it still answers a person.
        choose(app.dialog, 1004);
        break;
    case Outcome::Closed:
        postSystemCommand(app.dialog, c.command);
        app.program.waitForExit();  // fails when the program does not end
        EXPECT_FALSE(app.program.running());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SystemMenu, SystemMenuCommand,
    testing::Values(DefaultCase{"JustBelowTheAboutBlock", 0x0F, Outcome::Nothing},
                    DefaultCase{"JustAboveTheAboutBlock", 0x20, Outcome::Nothing},
                    DefaultCase{"AboutIdInAnotherBlock", 0x110, Outcome::Nothing},
                    DefaultCase{"Minimize", SC_MINIMIZE, Outcome::Minimised},
                    DefaultCase{"Close", SC_CLOSE, Outcome::Closed}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chrome_tests
