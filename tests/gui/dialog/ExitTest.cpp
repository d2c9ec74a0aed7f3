// Ending the dialog: Exit reads the ten edits and refuses a text that is not an integer, in an
// enabled or a disabled edit, with a message and the dialog kept open; Escape and the close box
// end it without reading anything.
#include "MainDialog.h"

#include <gtest/gtest.h>

#include <utility>

namespace dialog {
namespace {

using Typed = std::vector<std::pair<int, const char*>>;  // edit and the text typed into it

const Setting& settingOf(int edit) {
    for (const Setting& setting : settings)
        if (setting.edit == edit) return setting;
    throw driver::Failure("No setting has the edit " + std::to_string(edit) + ".", driver::Where::current());
}

// Types each text while a mode that enables its edit is chosen, as a person must, then
// chooses `mode`.
void type(const Session& session, const Typed& typed, Mode mode) {
    for (const auto& [edit, text] : typed) {
        for (Mode enabling : modes)
            if (enabledIn(settingOf(edit), enabling)) {
                session.dialog.click(radioOf(enabling));
                break;
            }
        session.dialog.setText(edit, text);
    }
    session.dialog.click(radioOf(mode));
}

// A process that ends on its own gives an exit code; an exception that ended it gives an
// NTSTATUS error code such as 0xC0000005.
void expectNoException(DWORD exitCode) {
    EXPECT_FALSE(exitCode >> 28 == 0xC || exitCode == 0x80000003) << "exit code " << std::hex << exitCode;
}

struct Refused {
    const char* name;
    Typed typed;
    Mode mode;    // chosen after typing, before Exit
    int refused;  // the first refused edit in the order of the data exchange
};

class ExitRefuses : public testing::TestWithParam<Refused> {};

TEST_P(ExitRefuses, ANonIntegerWithAMessageThenEscapeStillCloses) {
    const Refused& c = GetParam();
    Session session;
    type(session, c.typed, c.mode);
    bool refusedEnabled = enabledIn(settingOf(c.refused), c.mode);
    ASSERT_EQ(session.dialog.enabled(c.refused), refusedEnabled);

    session.dialog.click(exitButton);
    driver::MessageBoxWindow box = session.program.waitForMessageBox();
    EXPECT_EQ(box.message(), "Please enter an integer.");
    EXPECT_FALSE(session.dialog.enabled()) << "the message box is modal";
    box.press(IDOK);
    session.dialog.sync();

    EXPECT_TRUE(session.program.running());
    EXPECT_TRUE(session.dialog.visible() && session.dialog.enabled());
    if (refusedEnabled) {
        EXPECT_EQ(session.dialog.focus(), session.dialog.item(c.refused)) << "the focus is on the refused edit";
    }
    for (const auto& [edit, text] : c.typed) EXPECT_EQ(session.dialog.text(edit), text) << "edit " << edit;
    EXPECT_EQ(session.program.topWindows().size(), 1u) << session.program.describeWindows();

    session.dialog.pressKey(VK_ESCAPE);
    expectNoException(session.program.waitForExit());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExitRefuses,
    testing::Values(
        Refused{"LettersInAnEnabledEdit", {{1011, "abc"}}, Mode::sa, 1011},
        Refused{"AnEmptyEdit", {{1010, ""}}, Mode::sa, 1010},
        Refused{"BlanksOnly", {{1016, "   "}}, Mode::sa, 1016},
        Refused{"ADigitThenLetters", {{1016, "12x"}}, Mode::sa, 1016},
        Refused{"ADecimalPoint", {{1013, "1.5"}}, Mode::sa, 1013},
        Refused{"HexadecimalDigits", {{1015, "0x10"}}, Mode::sa, 1015},
        Refused{"ASignAlone", {{1013, "-"}}, Mode::sa, 1013},
        Refused{"OnePastTheLargest", {{1010, "2147483648"}}, Mode::sa, 1010},
        Refused{"OneBelowTheSmallest", {{1011, "-2147483649"}}, Mode::sa, 1011},
        Refused{"LettersInAnEditDisabledAfterwards", {{1019, "seven"}}, Mode::sa, 1019},
        Refused{"AnEmptyEditDisabledAfterwards", {{1017, ""}}, Mode::dm, 1017},
        // Edit 1011 comes before 1010 in the exchange, though after it in the template.
        Refused{"TheFirstInExchangeOrderOfTwo", {{1010, "x"}, {1011, "y"}}, Mode::sa, 1011},
        Refused{"ADisabledEditBeforeAnEnabledOne", {{1016, "a"}, {1019, "b"}}, Mode::sa, 1019}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

struct Accepted {
    const char* name;
    Typed typed;
    Mode mode;
};

class ExitAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(ExitAccepts, IntegersInEveryEditAndEndsTheProgram) {
    const Accepted& c = GetParam();
    Session session;
    type(session, c.typed, c.mode);
    session.dialog.click(exitButton);
    expectNoException(session.program.waitForExit());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExitAccepts,
    testing::Values(Accepted{"TheDefaults", {}, Mode::sa},
                    Accepted{"NegativeAndZero", {{1011, "-3"}, {1013, "0"}}, Mode::sa},
                    Accepted{"BlanksAroundANumber", {{1016, " 12 "}}, Mode::sa},
                    Accepted{"APlusSign", {{1015, "+7"}}, Mode::sa},
                    Accepted{"TheLimitsOf32Bits", {{1010, "2147483647"}, {1011, "-2147483648"}}, Mode::sa},
                    Accepted{"AnIntegerInADisabledEdit", {{1019, "-3"}}, Mode::fa}),
    [](const testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

// Escape and the close box cancel: the edits are not read, so a refused text does not stop them.
TEST(ExitCancels, EscapeAndTheCloseBoxEndTheProgramWithoutReadingTheEdits) {
    struct Way {
        const char* name;
        void (*close)(const driver::Window&);
    };
    const Way ways[] = {
        {"Escape", [](const driver::Window& dialog) { dialog.pressKey(VK_ESCAPE); }},
        {"the close box", [](const driver::Window& dialog) { dialog.clickCloseBox(); }},
    };
    for (const Way& way : ways)
        for (const char* text : {"1000000000", "not a number"}) {
            SCOPED_TRACE(std::string(way.name) + " with \"" + text + "\" in edit 1010");
            Session session;
            session.dialog.setText(maxTraceLengthEdit, text);
            way.close(session.dialog);
            expectNoException(session.program.waitForExit());
        }
}

}  // namespace
}  // namespace dialog
