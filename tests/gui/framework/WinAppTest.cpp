// The application object: its name, its message boxes and the message filter
// that sees the modal loops' messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestResources.h"
#include "TestSupport.h"

namespace {

TEST(WinApp, NameIsTheExecutablesFileName) { EXPECT_STREQ(AfxGetAppName(), "framework_tests"); }

TEST(WinApp, MessageBoxesAreTitledByTheName) {
    // Has to be alive before the next line: AfxMessageBox blocks this thread until the answerer's
    // own thread presses OK.
    MessageBoxAnswerer answerer;
    EXPECT_EQ(AfxMessageBox("Hello."), IDOK);
    const auto boxes = answerer.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "framework_tests");
    EXPECT_EQ(boxes[0].text, "Hello.");
}

TEST(MessageFilter, SeesTheMessagesOfTheDialogsLoop) {
    // The list belongs to the one application object and keeps growing across tests, so entries of
    // earlier dialogs are dropped first.
    testApp().filtered.clear();
    ProbeDialog dialog(IDD_TEST_CENTRED);
    // Posted messages are retrieved in order, so WM_APP + 5 passes the filter before the cancel
    // command ends the loop.
    dialog.afterOpen = [](ProbeDialog& d) {
        d.PostMessage(WM_APP + 5);
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    };
    dialog.DoModal();
    const auto& seen = testApp().filtered;
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(static_cast<int>(MSGF_DIALOGBOX), static_cast<UINT>(WM_APP + 5))),
              seen.end());
}

// A message the filter marks as handled never reaches the dialog; any other does.
class FilterVerdict : public ::testing::TestWithParam<bool> {};

TEST_P(FilterVerdict, DecidesWhetherTheDialogGetsTheMessage) {
    const bool swallow = GetParam();
    ProbeDialog dialog(IDD_TEST_CENTRED);
    int reached = 0;
    dialog.onApp2 = [&] { ++reached; };
    dialog.afterOpen = [](ProbeDialog& d) {
        d.PostMessage(WM_APP + 2);
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    };
    testApp().swallowMessage = swallow ? WM_APP + 2 : 0;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The setting is shared by all later dialogs, so it is reset before the last check. A failed
    // EXPECT_EQ above does not leave the test, so this line is still reached.
    testApp().swallowMessage = 0;
    // With swallow true the filter returns TRUE for WM_APP + 2, onApp2 is not called and reached
    // stays 0; with false it is called once. The cancel command passes in both cases.
    EXPECT_EQ(reached, swallow ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(MessageFilter, FilterVerdict, ::testing::Bool());

}  // namespace
