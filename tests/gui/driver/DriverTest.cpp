// The driver's own promises, checked on the front end: a wait in vain fails in time with what
// it saw, a person's impossible act is refused, the program runs with the sandbox's TMP, and a
// program is ended when its test is done.
#include "Driver.h"

#include <gtest/gtest.h>

namespace {

using namespace driver;

Launch frontEnd() { return Launch{.program = windowsPath(ZV_FRONT_END)}; }

// Runs `act` and returns the message of the Failure it must throw.
template <class Act>
std::string failureOf(Act act) {
    try {
        act();
    } catch (const Failure& failure) {
        return failure.what();
    }
    ADD_FAILURE() << "no Failure was thrown";
    return "";
}

TEST(Driver, AWaitInVainFailsAtItsDeadlineNamingWhatItAwaitedAndTheWindowsItSaw) {
    Sandbox box;
    Program program(box, frontEnd());
    program.mainDialog();
    auto started = std::chrono::steady_clock::now();
    std::string message = failureOf([&] { program.waitForMessageBox("No Such Title", 300ms); });
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, uiTimeout) << "the wait kept to its own deadline";
    EXPECT_NE(message.find("No Such Title"), std::string::npos) << message;
    EXPECT_NE(message.find(std::string(mainCaption)), std::string::npos) << message;
    EXPECT_NE(message.find("Load Trace"), std::string::npos) << "the dialog's controls are listed: " << message;
    EXPECT_NE(message.find("DriverTest.cpp:"), std::string::npos) << "the line of the test: " << message;
}

TEST(Driver, RefusesWhatAPersonCannotDo) {
    Sandbox box;
    Program program(box, frontEnd());
    Window dialog = program.mainDialog();
    // Start Analysis is disabled in a fresh dialog.
    EXPECT_NE(failureOf([&] { dialog.click(4); }).find("disabled"), std::string::npos);
    EXPECT_NE(failureOf([&] { dialog.setText(1019, "5"); }).find("disabled"), std::string::npos);
    EXPECT_NE(failureOf([&] { dialog.text(4242); }).find("no control with id 4242"), std::string::npos);
    EXPECT_EQ(program.topWindows().size(), 1u) << program.describeWindows();

    // Behind a modal window the dialog cannot be reached.
    dialog.click(6);
    OpenDialog open = program.waitForOpenDialog();
    EXPECT_NE(failureOf([&] { dialog.click(1); }).find("modal"), std::string::npos);
    EXPECT_NE(failureOf([&] { dialog.clickCloseBox(); }).find("modal"), std::string::npos);
    open.cancel();
    dialog.click(1);
    program.waitForExit();
}

TEST(Driver, AMouseClickIsDeliveredAsAPersonsIs) {
    Sandbox box;
    Program program(box, frontEnd());
    Window dialog = program.mainDialog();
    dialog.clickWithMouse(4);  // Start Analysis, disabled: the click is lost
    dialog.clickWithMouse(1006);
    waitUntil([&] { return dialog.checked(1006); }, "Fully Associative to be checked", [&] { return dialog.describe(); });
    // Input is handled in order: the click on the disabled button has been handled already.
    EXPECT_EQ(program.topWindows().size(), 1u) << program.describeWindows();
    EXPECT_FALSE(dialog.checked(1005));
    dialog.clickWithMouse(6);
    OpenDialog open = program.waitForOpenDialog();
    EXPECT_NE(failureOf([&] { dialog.clickWithMouse(1004); }).find("covers"), std::string::npos)
        << "the Open dialog lies over the radio buttons";
    open.cancel();
}

TEST(Driver, GivesTheProgramTheSandboxAsItsTemporaryFolder) {
    Sandbox box;
    Program program(box, frontEnd());
    Window dialog = program.mainDialog();
    EXPECT_TRUE(box.tmpFiles().empty());
    dialog.click(6);  // Load Trace makes its binary trace in the temporary folder at once
    OpenDialog open = program.waitForOpenDialog();
    EXPECT_EQ(box.tmpFiles("TRC", ".TMP").size(), 1u) << "names compared without regard to case";
    open.cancel();
    EXPECT_TRUE(std::filesystem::exists(box.app() / windowsPath(ZV_FRONT_END).filename())) << "started from its copy";
}

TEST(Driver, EndsTheProgramWhenTheTestIsDone) {
    Sandbox box;
    DWORD id = 0;
    {
        Program program(box, frontEnd());
        program.mainDialog();
        id = program.id();
        EXPECT_EQ(program.processes(), std::vector<DWORD>{id});
        EXPECT_TRUE(program.running());
    }
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process) {
        EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "process " << id << " still runs";
        CloseHandle(process);
    }
}

}  // namespace
