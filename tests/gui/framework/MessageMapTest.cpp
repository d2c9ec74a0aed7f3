// Dispatch through message tables: which entry runs, and what it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Afx.h"

namespace {

// Calls DispatchMessageMap() directly on objects that have no window, so the lookup is tested
// without a message loop. Each class hands out its own table through GetMessageMap(), and each
// table links to the one of its base: Derived to Base, Base to CCmdTarget. The handlers leave a
// trace in calls or in fields, which the tests compare with the expected route and arguments. A
// dialog class at the end shows that commands handled by a base table still arrive at virtual
// overrides.
class Base : public CCmdTarget {
public:
    std::vector<std::string> calls;
    void OnShared() { calls.push_back("base shared"); }
    void OnBaseOnly() { calls.push_back("base only"); }

protected:
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageEntry messageEntries[];
    static const MessageMap messageMap;
};

const MessageEntry Base::messageEntries[] = {
    OnMessage(WM_APP, &Base::OnShared),
    OnMessage(WM_APP + 1, &Base::OnBaseOnly),
};
const MessageMap Base::messageMap{&CCmdTarget::messageMap, messageEntries};

class Derived : public Base {
public:
    UINT sysId = 0;
    LPARAM sysParam = 0;
    UINT_PTR timerId = 0;
    void OnDerivedShared() { calls.push_back("derived shared"); }
    void OnFirstOfTwo() { calls.push_back("first of two"); }
    void OnSecondOfTwo() { calls.push_back("second of two"); }
    void OnButton() { calls.push_back("button 5"); }
    void OnSys(UINT id, LPARAM lParam) { sysId = id; sysParam = lParam; }
    void OnTick(UINT_PTR id) { timerId = id; }
    // A made-up value that is only compared and never used as a cursor.
    HCURSOR OnDrag() { return reinterpret_cast<HCURSOR>(0x1234); }

protected:
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageEntry messageEntries[];
    static const MessageMap messageMap;
};

// The order of the entries matters: WM_APP + 3 is listed twice on purpose, and swapping the two
// would change which handler is expected to run.
const MessageEntry Derived::messageEntries[] = {
    OnMessage(WM_APP, &Derived::OnDerivedShared),
    OnMessage(WM_APP + 3, &Derived::OnFirstOfTwo),
    OnMessage(WM_APP + 3, &Derived::OnSecondOfTwo),
    OnClicked(5, &Derived::OnButton),
    OnMessage(WM_SYSCOMMAND, &Derived::OnSys),
    OnMessage(WM_TIMER, &Derived::OnTick),
    OnMessage(WM_QUERYDRAGICON, &Derived::OnDrag),
};
// The first member names the table to search when this one has no match; without that link, WM_APP
// + 1 would go unhandled here.
const MessageMap Derived::messageMap{&Base::messageMap, messageEntries};

struct Routed {
    UINT message;
    const char* expected;  // the one call it makes, or nullptr for none
};

class Routing : public ::testing::TestWithParam<Routed> {};

TEST_P(Routing, RunsTheFirstMatchingEntryFromTheMostDerivedTable) {
    Derived target;
    // A value no handler here returns, so that a write to the result by an unhandled message is
    // noticed.
    LRESULT result = 77;
    const bool handled = target.DispatchMessageMap(GetParam().message, 0, 0, result);
    if (GetParam().expected == nullptr) {
        EXPECT_FALSE(handled);
        EXPECT_EQ(result, 77) << "an unhandled message leaves the result alone";
        EXPECT_TRUE(target.calls.empty());
    } else {
        EXPECT_TRUE(handled);
        // Comparing the whole list also proves that no second handler ran, such as the base's
        // entry for WM_APP.
        EXPECT_EQ(target.calls, std::vector<std::string>{GetParam().expected});
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, Routing, ::testing::Values(
    Routed{WM_APP, "derived shared"},        // the derived entry hides the base's
    Routed{WM_APP + 1, "base only"},         // the base's table serves the derived class
    Routed{WM_APP + 3, "first of two"},      // table order decides within one table
    Routed{WM_APP + 9, nullptr}));

struct Command {
    WORD id;
    WORD code;
    bool handled;
};

class Commands : public ::testing::TestWithParam<Command> {};

TEST_P(Commands, ClickEntriesMatchIdAndNotificationCode) {
    Derived target;
    LRESULT result = 0;
    // The control id is in the low word of wParam and the notification code in the high word, and
    // both have to match.
    EXPECT_EQ(target.DispatchMessageMap(WM_COMMAND, MAKEWPARAM(GetParam().id, GetParam().code), 0, result),
              GetParam().handled);
    EXPECT_EQ(target.calls.size(), GetParam().handled ? 1u : 0u);
}

// One full match, then the right id with two wrong codes, then a wrong id with the right code.
INSTANTIATE_TEST_SUITE_P(Clicks, Commands, ::testing::Values(
    Command{5, BN_CLICKED, true},
    Command{5, EN_CHANGE, false},
    Command{5, BN_DOUBLECLICKED, false},
    Command{6, BN_CLICKED, false}));

TEST(HandlerShapes, SystemCommandGetsIdAndSecondParameter) {
    Derived target;
    LRESULT result = 0;
    // Both halves of the second parameter are non-zero, so a handler given only one 16-bit part of
    // it would be caught.
    ASSERT_TRUE(target.DispatchMessageMap(WM_SYSCOMMAND, 0x1F, 0x00120034, result));
    EXPECT_EQ(target.sysId, 0x1Fu);
    EXPECT_EQ(target.sysParam, 0x00120034);
}

TEST(HandlerShapes, TimerGetsItsId) {
    Derived target;
    LRESULT result = 0;
    // The timer's id travels in wParam.
    ASSERT_TRUE(target.DispatchMessageMap(WM_TIMER, 7, 0, result));
    EXPECT_EQ(target.timerId, 7u);
}

TEST(HandlerShapes, ReturnedHandleIsTheResult) {
    Derived target;
    LRESULT result = 0;
    ASSERT_TRUE(target.DispatchMessageMap(WM_QUERYDRAGICON, 0, 0, result));
    // The handler's return value has to come back through result, since the call itself returns
    // only whether the message was handled.
    EXPECT_EQ(result, 0x1234);
}

// Exit and cancel reach the dialog's own overrides through the base's table.
class EndingDialog : public CDialog {
public:
    // The template id plays no part here, because the dialog is never opened.
    EndingDialog() : CDialog(1) {}
    int ok = 0;
    int cancel = 0;

protected:
    // Both overrides only count and do not call the base, as there is no open dialog to end.
    void OnOK() override { ++ok; }
    void OnCancel() override { ++cancel; }
};

TEST(DialogCommands, OkAndCancelReachTheOverrides) {
    EndingDialog dialog;
    LRESULT result = 0;
    EXPECT_TRUE(dialog.DispatchMessageMap(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, result));
    EXPECT_TRUE(dialog.DispatchMessageMap(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0, result));
    // Cancel is sent twice so that the expected counts differ, and an exchange of the two routes
    // would show.
    EXPECT_TRUE(dialog.DispatchMessageMap(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0, result));
    EXPECT_EQ(dialog.ok, 1);
    EXPECT_EQ(dialog.cancel, 2);
}

}  // namespace
