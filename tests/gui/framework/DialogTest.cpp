// Modal dialogs end to end inside the test program: opening, centring, data
// exchange at Exit, cancel, default processing and contained exceptions.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <stdexcept>

#include "TestResources.h"
#include "TestSupport.h"

namespace {

// Opens modal dialogs and drives them from within, because DoModal() does not return until the
// dialog ends. Where a test needs an open window, its afterOpen callback fills the edits or
// records positions, focus and visibility in captured locals, then brings about the end of the
// dialog. Expectations on those locals follow once DoModal() has returned. Tests concerned with
// message boxes create a MessageBoxAnswerer before the dialog and read the boxes it collected at
// the end.
POINT centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

RECT workArea() {
    // The work area is the primary monitor without the taskbar, so its centre can differ from the
    // centre of the screen.
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

int focusedId(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info);
    // Gives 0 when no window of the dialog's thread has the focus.
    return info.hwndFocus != nullptr ? ::GetDlgCtrlID(info.hwndFocus) : 0;
}

TEST(DoModal, MissingTemplateGivesMinusOne) {
    // No window comes into being for this id, so no callback is set and the return value is all
    // there is to check.
    ProbeDialog dialog(9999);
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST(DoModal, TemplateAtOriginIsCentredOnTheWorkArea) {
    ProbeDialog dialog(IDD_TEST_CENTRED);
    RECT opened{};
    dialog.afterOpen = [&](ProbeDialog& d) {
        opened = windowRect(d.m_hWnd);
        d.EndWith(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Stops here on a timeout, since the rectangle may not have been filled in and the comparisons
    // below would mislead.
    ASSERT_FALSE(dialog.timedOut);
    const POINT expected = centre(workArea());
    const POINT actual = centre(opened);
    // Whole-number halving can shift a centre by one pixel. In a height of 1040 the centre is 520,
    // but a window 301 high placed from 369 to 670 has its centre at 519.
    EXPECT_NEAR(actual.x, expected.x, 1);
    EXPECT_NEAR(actual.y, expected.y, 1);
}

TEST(DoModal, PlacedTemplateIsNotMoved) {
    ProbeDialog dialog(IDD_TEST_PLACED);
    RECT opened{};
    // The client area's own origin, turned into screen coordinates once the dialog is open.
    POINT client{0, 0};
    // These are dialog units, whose size in pixels depends on the dialog's font, so the open
    // dialog converts them. Only left and top are used.
    RECT asked{40, 40, 0, 0};  // the template's position, far enough in to need no clamping
    dialog.afterOpen = [&](ProbeDialog& d) {
        opened = windowRect(d.m_hWnd);
        ::ClientToScreen(d.m_hWnd, &client);
        ::MapDialogRect(d.m_hWnd, &asked);
        d.EndWith(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_FALSE(dialog.timedOut);
    const POINT centred = centre(workArea());
    EXPECT_NE(centre(opened).x, centred.x);
    // The system puts the client area where the template asks.
    EXPECT_EQ(client.x, asked.left);
    EXPECT_EQ(client.y, asked.top);
}

TEST(DoModal, DialogWithoutParentIsCentredOverTheMainWindow) {
    ProbeDialog outer(IDD_TEST_CENTRED);
    ProbeDialog inner(IDD_TEST_SMALL);
    RECT outerRect{};
    RECT innerRect{};
    HWND innerOwner = nullptr;
    HWND outerWindow = nullptr;
    inner.afterOpen = [&](ProbeDialog& d) {
        innerRect = windowRect(d.m_hWnd);
        innerOwner = ::GetWindow(d.m_hWnd, GW_OWNER);
        d.EndWith(IDOK);
    };
    outer.afterOpen = [&](ProbeDialog& d) {
        // Off centre, so that centring over it differs from centring on the screen.
        ::SetWindowPos(d.m_hWnd, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        outerWindow = d.m_hWnd;
        // Read after the move, because this is the position the inner dialog has to be centred
        // over.
        outerRect = windowRect(d.m_hWnd);
        // Runs a second modal loop inside the outer dialog's callback, so the outer window is
        // still open while the inner one looks for an owner.
        inner.DoModal();
        d.EndWith(IDOK);
    };
    // Set before the outer dialog opens, so that it is in place when the inner one starts.
    testApp().m_pMainWnd = &outer;
    outer.DoModal();
    // The pointer refers to a local of this test and must not outlive it, or later tests would use
    // a destroyed dialog as the main window.
    testApp().m_pMainWnd = nullptr;
    ASSERT_FALSE(outer.timedOut || inner.timedOut);
    EXPECT_EQ(innerOwner, outerWindow);
    EXPECT_NEAR(centre(innerRect).x, centre(outerRect).x, 1);
    EXPECT_NEAR(centre(innerRect).y, centre(outerRect).y, 1);
}

TEST(DataExchange, ExitReadsEveryEditAndEnds) {
    MessageBoxAnswerer answerer;
    ProbeDialog dialog(IDD_TEST_CENTRED);
    dialog.afterOpen = [](ProbeDialog& d) {
        d.SetEditText(IDC_TEST_FIRST, "5");
        // Blanks around a number and a leading plus sign are accepted: " -7 " reads as -7 and
        // "+12" as 12.
        d.SetEditText(IDC_TEST_SECOND, " -7 ");
        d.SetEditText(IDC_TEST_THIRD, "+12");
        // Has the form of a button click, with the id in the low word and the notification code in
        // the high word.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_FALSE(dialog.timedOut);
    EXPECT_EQ(dialog.first, 5);
    EXPECT_EQ(dialog.second, -7);
    EXPECT_EQ(dialog.third, 12);
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST(DataExchange, FieldsToEditsAsDecimal) {
    ProbeDialog dialog(IDD_TEST_CENTRED);
    // The two ends of the int range. INT_MIN has no positive counterpart, so a conversion that
    // negates first would go wrong on it, and its text is the longest at 11 characters.
    dialog.first = INT_MIN;
    dialog.second = 0;
    dialog.third = INT_MAX;
    std::string texts[3];
    dialog.afterOpen = [&](ProbeDialog& d) {
        d.Transfer(FALSE);
        texts[0] = d.EditText(IDC_TEST_FIRST);
        texts[1] = d.EditText(IDC_TEST_SECOND);
        texts[2] = d.EditText(IDC_TEST_THIRD);
        d.EndWith(IDOK);
    };
    dialog.DoModal();
    EXPECT_EQ(texts[0], "-2147483648");
    EXPECT_EQ(texts[1], "0");
    EXPECT_EQ(texts[2], "2147483647");
}

struct Refusal {
    bool disableRefused;
    const char* text;
};

// GoogleTest finds this function by the argument's namespace, so it must stay beside Refusal;
// without it a failure would show the parameter as raw bytes.
void PrintTo(const Refusal& r, std::ostream* out) {
    *out << '"' << r.text << '"' << (r.disableRefused ? " in a disabled edit" : "");
}

class RefusedEdit : public ::testing::TestWithParam<Refusal> {};

// A refused text: the message, the dialog stays open, the fields before it are
// read, the refused one and those after it keep their values, and an enabled
// edit gets the focus with its text selected.
TEST_P(RefusedEdit, KeepsTheDialogOpen) {
    MessageBoxAnswerer answerer;
    ProbeDialog dialog(IDD_TEST_CENTRED);
    // Both differ from what is typed into the edits, so a field that was overwritten despite the
    // refusal shows up.
    dialog.second = 99;
    dialog.third = 42;
    bool stillShown = false;
    int focus = 0;
    DWORD selection = 0;
    dialog.afterOpen = [&](ProbeDialog& d) {
        d.SetEditText(IDC_TEST_FIRST, "1");
        d.SetEditText(IDC_TEST_SECOND, GetParam().text);
        d.SetEditText(IDC_TEST_THIRD, "3");
        if (GetParam().disableRefused) ::EnableWindow(::GetDlgItem(d.m_hWnd, IDC_TEST_SECOND), FALSE);
        // Sent, not posted: the handler and its message box are over when this returns, so the
        // next lines see the state after the refusal.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
        // A dialog that ends is hidden at once.
        stillShown = ::IsWindowVisible(d.m_hWnd) != FALSE;
        focus = focusedId(d.m_hWnd);
        // The answer packs the start of the selection into the low word and the end into the high
        // word.
        selection = static_cast<DWORD>(::SendDlgItemMessageA(d.m_hWnd, IDC_TEST_SECOND, EM_GETSEL, 0, 0));
        // The refused dialog is still running, so it needs an explicit cancel to let DoModal()
        // return; everything to be checked is recorded before this.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_FALSE(dialog.timedOut);
    EXPECT_EQ(dialog.okCalls, 1);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(dialog.first, 1);
    EXPECT_EQ(dialog.second, 99);
    EXPECT_EQ(dialog.third, 42);
    const auto boxes = answerer.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter an integer.");
    EXPECT_EQ(boxes[0].title, "framework_tests");
    // A disabled edit cannot take the focus, so focus and selection are checked only for the
    // enabled cases.
    if (!GetParam().disableRefused) {
        EXPECT_EQ(focus, IDC_TEST_SECOND);
        EXPECT_EQ(LOWORD(selection), 0);
        // The selection ends at the text's length: 2 for "x1", and 0 for the empty text, where
        // start and end coincide.
        EXPECT_EQ(HIWORD(selection), std::string(GetParam().text).size());
    }
}

// The cases are a wrong first character, no text, one more than INT_MAX, and digits followed by a
// letter in a disabled edit.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedEdit, ::testing::Values(
    Refusal{false, "x1"},
    Refusal{false, ""},
    Refusal{false, "2147483648"},
    Refusal{true, "12x"}));

TEST(Cancel, ReadsNoEdit) {
    MessageBoxAnswerer answerer;
    ProbeDialog dialog(IDD_TEST_CENTRED);
    dialog.first = 8;
    dialog.afterOpen = [](ProbeDialog& d) {
        // A text that would be refused if it were read, so the unchanged field and the missing
        // message box both show that cancel skips the edits.
        d.SetEditText(IDC_TEST_FIRST, "junk");
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.cancelCalls, 1);
    EXPECT_EQ(dialog.okCalls, 0);
    EXPECT_EQ(dialog.first, 8);
    EXPECT_TRUE(answerer.boxes().empty());
}

// The handler takes the message and hands it on with Default(): the system
// closes the window, which arrives as cancel.
TEST(Default, CarriesOutTheSystemsClose) {
    ProbeDialog dialog(IDD_TEST_CENTRED);
    dialog.afterOpen = [](ProbeDialog& d) { d.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_FALSE(dialog.timedOut);
    // A lower bound, since the system may send other system commands to the dialog as well.
    EXPECT_GE(dialog.sysCommands, 1);
    EXPECT_EQ(dialog.cancelCalls, 1);
}

TEST(Containment, AnExceptionInAHandlerStopsThereAndIsReported) {
    MessageBoxAnswerer answerer;
    ProbeDialog dialog(IDD_TEST_CENTRED);
    dialog.onApp2 = [] { throw std::runtime_error("handler failed"); };
    bool stillShown = false;
    dialog.afterOpen = [&](ProbeDialog& d) {
        // Being sent, the message runs its handler inside this call; reaching the next line shows
        // that the exception did not come through.
        d.SendMessage(WM_APP + 2);
        stillShown = ::IsWindowVisible(d.m_hWnd) != FALSE;
        d.EndWith(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stillShown);
    const auto boxes = answerer.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "An unexpected error stopped the last action; nothing further was done.");
}

TEST(Routing, CommandsTheDialogDoesNotHandleReachTheApplication) {
    ProbeDialog dialog(IDD_TEST_CENTRED);
    // The application object is shared between tests, so the count is compared with its value
    // beforehand and not with zero.
    const int before = testApp().helpCommands;
    dialog.afterOpen = [](ProbeDialog& d) {
        d.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
        d.EndWith(IDOK);
    };
    dialog.DoModal();
    EXPECT_EQ(testApp().helpCommands, before + 1);
}

}  // namespace
