// The Win32 run layer on its own under Wine: hidden starts,
// the zero time-out test, handle bookkeeping and RunProcess.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "Driver.h"
#include "run/Quoting.h"
#include "run/win32/Process.h"
#include "support/StandIn.h"

namespace {

using namespace runstest;
namespace fs = std::filesystem;

class StartedStandIn : public ::testing::Test {
protected:
    driver::Sandbox box;
    StandIn standIn{box.app()};
    std::string output = (box.root() / "out.txt").string();
    std::string line = run::quoteArgument((box.app() / "ruravidure.exe").string()) + " -Fbasic -o" + output + " -t5";

    bool ended(HANDLE process) const { return run::win32::hasEnded(process); }
};

TEST_F(StartedStandIn, RunsHiddenUntilReleasedAndIsSeenEndedWithoutWaiting) {
    standIn.hold();
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(run::win32::startHidden(line, started)) << line;
    driver::waitUntil([&] { return !standIn.calls().empty(); }, "the stand-in to start",
                      [&] { return standIn.log(); });
    EXPECT_FALSE(ended(started.hProcess)) << standIn.log();

    standIn.release();
    driver::waitUntil([&] { return ended(started.hProcess); }, "the stand-in to end", [&] { return standIn.log(); });
    const std::vector<StandInCall> calls = standIn.calls();
    ASSERT_EQ(calls.size(), 1u) << standIn.log();
    EXPECT_EQ(calls[0].commandLine, line);
    // SW_HIDE is 0, which a show state that was never set would also be, so the flag is checked
    // along with the value.
    EXPECT_TRUE(calls[0].showFlag);
    EXPECT_EQ(calls[0].show, SW_HIDE);
    EXPECT_TRUE(calls[0].finished) << standIn.log();
    EXPECT_EQ(driver::readFile(output).rfind("stand-in report", 0), 0u);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

TEST_F(StartedStandIn, AdoptingKeepsOnlyTheNewestProcessHandle) {
    PROCESS_INFORMATION watched{};
    PROCESS_INFORMATION first{};
    ASSERT_TRUE(run::win32::startHidden(line, first));
    // watched is still all zero here, so this first adoption has no earlier process handle to
    // replace.
    run::win32::adoptStarted(watched, first);
    DWORD flags = 0;
    EXPECT_EQ(watched.hProcess, first.hProcess);
    EXPECT_EQ(watched.hThread, nullptr);
    // GetHandleInformation fails on a closed handle, so FALSE shows that adopting closed the
    // thread handle, while the process handle must still be open.
    EXPECT_FALSE(GetHandleInformation(first.hThread, &flags)) << "the thread handle is still open";
    EXPECT_TRUE(GetHandleInformation(first.hProcess, &flags));

    PROCESS_INFORMATION second{};
    ASSERT_TRUE(run::win32::startHidden(line, second));
    run::win32::adoptStarted(watched, second);
    // The second process was started while first.hProcess was still open, so its handles cannot
    // have reused that value and made a closed handle look open.
    EXPECT_FALSE(GetHandleInformation(first.hProcess, &flags)) << "the replaced process handle is still open";
    EXPECT_EQ(watched.hProcess, second.hProcess);
    driver::waitUntil([&] { return ended(watched.hProcess); }, "the second stand-in to end",
                      [&] { return standIn.log(); });
    CloseHandle(watched.hProcess);
}

TEST(StartHidden, ProgramThatIsNowhereIsNotStarted) {
    PROCESS_INFORMATION started{};
    EXPECT_FALSE(run::win32::startHidden("zz-no-such-program-anywhere -Fbasic", started));
}

TEST(RunProcess, WaitsForTheExitCodeOnlyWhenAsked) {
    struct Case {
        const char* line;
        bool wait;
        bool started;
        DWORD exitCode;
    };
    // Rows one and three run the same command: waited for it gives 7, not waited for it gives
    // kNoExitCode although it started. Row two shows that 0 is reported as a real exit code. In
    // the last row nothing starts, so asking to wait still gives kNoExitCode.
    const Case cases[] = {
        {"cmd /c exit 7", true, true, 7},
        {"cmd /c exit 0", true, true, 0},
        {"cmd /c exit 7", false, true, run::win32::kNoExitCode},
        {"zz-no-such-program-anywhere", true, false, run::win32::kNoExitCode},
    };
    for (const Case& c : cases) {
        const run::win32::RunOutcome outcome = run::win32::runProcess(c.line, c.wait);
        EXPECT_EQ(outcome.started, c.started) << c.line;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.line << (c.wait ? " waited" : "");
    }
}

}  // namespace
