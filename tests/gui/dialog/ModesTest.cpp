// The associativity radio buttons switch which labels and edits are enabled, and nothing else:
// every transition between the three modes, the other radio groups, typed values kept in edits
// that a mode disables, and the run buttons left as they were.
#include "MainDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace dialog {
namespace {

// From the set-associative start, a walk that takes each of the nine transitions between two
// modes once, the mode repeated included: sa-dm, dm-dm, dm-fa, fa-fa, fa-sa, sa-sa, sa-fa,
// fa-dm, dm-sa.
constexpr std::array<Mode, 9> walk{Mode::dm, Mode::dm, Mode::fa, Mode::fa, Mode::sa,
                                   Mode::sa, Mode::fa, Mode::dm, Mode::sa};

TEST(Modes, EachModeEnablesExactlyItsOwnPairsWhateverCameBefore) {
    Session session;
    Mode previous = Mode::sa;
    for (Mode mode : walk) {
        session.dialog.click(radioOf(mode));
        EXPECT_EQ(differencesFromMode(session.dialog, mode), "")
            << "after the click from " << nameOf(previous) << " to " << nameOf(mode);
        EXPECT_EQ(runButtons(session.dialog), "DDD") << "run buttons after the click on " << nameOf(mode);
        EXPECT_TRUE(session.dialog.enabled(loadButton));
        EXPECT_TRUE(session.dialog.enabled(exitButton));
        previous = mode;
    }
}

TEST(Modes, ReplacementAndContentsRadiosMoveOnlyTheirOwnCheckMarks) {
    struct Click {
        int radio;
        std::vector<int> checked;  // every checked radio button afterwards
    };
    const std::vector<Click> clicks{
        {optRadio, {optRadio, setAssociativeRadio, unifiedRadio}},
        {dataRadio, {optRadio, setAssociativeRadio, dataRadio}},
        {dataRadio, {optRadio, setAssociativeRadio, dataRadio}},
        {instructionRadio, {optRadio, setAssociativeRadio, instructionRadio}},
        {lruRadio, {lruRadio, setAssociativeRadio, instructionRadio}},
        {directMappedRadio, {lruRadio, directMappedRadio, instructionRadio}},
        {unifiedRadio, {lruRadio, directMappedRadio, unifiedRadio}},
    };
    Session session;
    Mode mode = Mode::sa;
    for (const Click& click : clicks) {
        session.dialog.click(click.radio);
        if (click.radio == directMappedRadio) mode = Mode::dm;
        for (int radio = lruRadio; radio <= unifiedRadio; ++radio) {
            bool expected = std::find(click.checked.begin(), click.checked.end(), radio) != click.checked.end();
            EXPECT_EQ(session.dialog.checked(radio), expected) << "radio " << radio << " after a click on " << click.radio;
        }
        EXPECT_EQ(differencesFromMode(session.dialog, mode), "") << "after a click on " << click.radio;
    }
}

TEST(Modes, ValuesTypedIntoEditsStayWhileTheirModeIsAwayAndAfterItReturns) {
    Session session;
    // A person types into an edit while its mode enables it; the edits take any text.
    const std::array<const char*, 10> texts{"-3", "0", "x9", "2147483647", " 12 ", "",
                                            "-2147483648", "99999999999", "1.5", "8"};
    std::map<int, std::string> typed;
    for (Mode mode : modes) {
        session.dialog.click(radioOf(mode));
        for (const Setting& setting : settings) {
            if (!enabledIn(setting, mode) || typed.count(setting.edit)) continue;
            std::string text = texts[typed.size()];
            session.dialog.setText(setting.edit, text);
            typed[setting.edit] = text;
        }
    }
    ASSERT_EQ(typed.size(), settings.size());
    for (Mode mode : walk) {
        session.dialog.click(radioOf(mode));
        for (const Setting& setting : settings)
            EXPECT_EQ(session.dialog.text(setting.edit), typed[setting.edit])
                << "edit " << setting.edit << " in mode " << nameOf(mode);
        EXPECT_EQ(differencesFromMode(session.dialog, mode), "");
    }
}

TEST(Modes, ModeChangesLeaveTheRunButtonsAsALoadLeftThem) {
    Session session;
    loadTrace(session, session.box.writeFile("three.trc", "h\nh\nh\nh\nI 10\nI 20\nI 30\n"));
    ASSERT_EQ(runButtons(session.dialog), "EDD") << "Start Analysis enabled by the load";
    for (Mode mode : walk) {
        session.dialog.click(radioOf(mode));
        EXPECT_EQ(runButtons(session.dialog), "EDD") << "after the click on " << nameOf(mode);
        EXPECT_EQ(differencesFromMode(session.dialog, mode), "");
    }
    EXPECT_EQ(session.dialog.text(figureText), "3");
}

}  // namespace
}  // namespace dialog
