// The three run buttons through a person's runs with the stand-in simulator:
// each event of the button table, watched as the dialog shows it.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "support/Children.h"
#include "support/FrontEnd.h"

namespace {

using namespace runstest;

const char* const kStartFailed = "An error was encountered trying to start tolvanes processing.\n";
const char* const kSetsRule = "Invalid Parameters: Min number of sets is greater than Max number of sets";

// The simulators that the front end started and that still run.
std::size_t runningChildren(const FrontEnd& app) { return childProcesses(app.program.id()).size(); }

TEST(RunButtons, SimulatorEndingBeforeTheFirstTickNeverEnablesAbort) {
    FrontEnd app;
    EXPECT_EQ(app.buttons(), kAllDisabled) << "a fresh dialog";
    app.loadTrace();
    EXPECT_EQ(app.buttons(), kTraceLoaded);

    app.startRun();
    bool abortSeen = false;
    std::vector<RunButtons> seen;
    driver::waitUntil(
        [&] {
            const RunButtons now = app.buttons();
            if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
            abortSeen = abortSeen || now.abort;
            return now == kRunEnded;
        },
        "the run to be seen ended", [&] { return toString(app.buttons()) + "\n" + app.standIn->log(); });
    EXPECT_EQ(seen.front(), kAllDisabled) << "right after the launch";
    EXPECT_FALSE(abortSeen) << "a tick saw the simulator running: " << app.standIn->log();
    ASSERT_EQ(app.standIn->calls().size(), 1u) << app.standIn->log();
    EXPECT_TRUE(app.standIn->calls()[0].finished);
    // The timer goes on ticking after the end and keeps the state.
    app.expectButtonsStay(kRunEnded);
}

TEST(RunButtons, AbortWhileRunningStopsWatchingButTheSimulatorFinishes) {
    FrontEnd app;
    app.loadTrace();
    app.standIn->hold();
    app.startRun();
    app.waitForButtons(kWatchingRunning);

    app.abortRun();
    app.expectButtonsStay(kAborted);
    ASSERT_EQ(app.standIn->calls().size(), 1u) << app.standIn->log();
    EXPECT_FALSE(app.standIn->calls()[0].finished) << "Abort Analysis must not end the simulator";
    EXPECT_EQ(runningChildren(app), 1u);

    // A second start runs beside the first, each with its own results file.
    app.startRun();
    app.waitForButtons(kWatchingRunning);
    const std::vector<std::string> results = app.resultsFiles();
    ASSERT_EQ(results.size(), 2u);
    driver::waitUntil([&] { return app.standIn->calls().size() == 2; }, "a second simulator",
                      [&] { return app.standIn->log(); });
    EXPECT_FALSE(app.standIn->calls()[0].finished);
    EXPECT_EQ(runningChildren(app), 2u);

    app.standIn->release();
    app.waitForButtons(kRunEnded);
    driver::waitUntil(
        [&] {
            const auto calls = app.standIn->calls();
            return calls.size() == 2 && calls[0].finished && calls[1].finished;
        },
        "both simulators to finish", [&] { return app.standIn->log(); });
    for (const std::string& name : results)
        EXPECT_EQ(app.tmpFile(name).rfind("stand-in report", 0), 0u) << name << " was not written";
}

// Abort Analysis is enabled after the end only until the next tick sees the
// end, so the click is tried on a few runs until it lands in that gap. It is
// posted as a person's click is delivered: a button the tick has just
// disabled ignores it.
TEST(RunButtons, AbortAfterTheEndHidesThatRunsResults) {
    FrontEnd app;
    app.loadTrace();
    int attempts = 0;
    bool landed = false;
    while (!landed && attempts < 8) {
        ++attempts;
        app.standIn->hold();
        app.startRun();
        app.waitForButtons(kWatchingRunning);
        app.standIn->release();
        driver::waitUntil([&] { return runningChildren(app) == 0; }, "the simulator to end",
                          [&] { return app.standIn->log(); });
        PostMessageA(app.dialog.item(IDC_ABORT_ANALYSIS), BM_CLICK, 0, 0);
        driver::waitUntil([&] { return app.buttons() == kAborted || app.buttons() == kRunEnded; },
                          "Abort Analysis or the tick to act", [&] { return toString(app.buttons()); });
        landed = app.buttons() == kAborted;
    }
    ASSERT_TRUE(landed) << "no click on Abort Analysis came between the end and the tick in " << attempts << " runs";
    app.expectButtonsStay(kAborted);
    EXPECT_EQ(app.standIn->calls().size(), static_cast<std::size_t>(attempts));
}

TEST(RunButtons, LoadTraceAfterTheEndIsUndoneByTheNextTick) {
    FrontEnd app;
    app.loadTrace();
    app.startRun();
    app.waitForButtons(kRunEnded);
    const std::vector<std::string> tracesBefore = app.traceFiles();

    // The ticks go on under the Open dialog.
    app.dialog.click(IDC_LOAD_TRACE);
    const driver::OpenDialog open = app.program.waitForOpenDialog();
    app.waitForButtons(kRunEnded);
    open.cancel();
    app.waitForButtons(kRunEnded);

    // A run started now is given the new, empty trace of the abandoned load.
    const std::vector<std::string> newTrace = added(tracesBefore, app.traceFiles());
    ASSERT_EQ(newTrace.size(), 1u);
    app.startRun();
    app.waitForButtons(kRunEnded);
    ASSERT_EQ(app.standIn->calls().size(), 2u) << app.standIn->log();
    EXPECT_EQ(app.standIn->calls()[1].argv.at(2), "-f" + app.tmpPath(newTrace[0]));
    EXPECT_EQ(app.tmpFile(newTrace[0]), "");
}

TEST(RunButtons, LoadTraceWhileRunningThenAFailedCheckLeavesAbortWithoutATimer) {
    FrontEnd app;
    app.loadTrace();
    app.standIn->hold();
    app.startRun();
    app.waitForButtons(kWatchingRunning);

    app.loadTrace(20);
    EXPECT_EQ(app.buttons(), (RunButtons{true, true, false}));

    app.set({{IDC_LOG2_MIN_SETS, "15"}});
    app.dialog.click(IDC_START_ANALYSIS);
    EXPECT_EQ(app.acknowledgeMessage(), kSetsRule);
    EXPECT_EQ(app.buttons(), (RunButtons{true, true, false}));

    // The check stopped the timer: the end of the simulator is not seen.
    app.standIn->release();
    driver::waitUntil([&] { return runningChildren(app) == 0; }, "the simulator to end",
                      [&] { return app.standIn->log(); });
    app.expectButtonsStay({true, true, false});

    app.abortRun();
    app.expectButtonsStay(kAborted);
}

TEST(RunButtons, FailedCheckAfterTheEndStopsTheTicks) {
    FrontEnd app;
    app.loadTrace();
    app.startRun();
    app.waitForButtons(kRunEnded);

    app.set({{IDC_LOG2_MIN_SETS, "15"}});
    app.dialog.click(IDC_START_ANALYSIS);
    EXPECT_EQ(app.acknowledgeMessage(), kSetsRule);
    EXPECT_EQ(app.buttons(), kRunEnded);

    // With the timer stopped, nothing undoes what Load Trace disables.
    app.loadTraceCancelled();
    app.expectButtonsStay(kAllDisabled);
    EXPECT_EQ(app.resultsFiles().size(), 1u);
}

TEST(RunButtons, NoSimulatorFoundLeavesAnEmptyResultsFileAndStartDisabled) {
    FrontEndOptions noSimulator;
    noSimulator.standIn = false;
    FrontEnd app(noSimulator);
    app.loadTrace();
    app.dialog.click(IDC_START_ANALYSIS);
    EXPECT_EQ(app.acknowledgeMessage(), kStartFailed);
    app.waitForButtons(kAllDisabled);
    const std::vector<std::string> results = app.resultsFiles();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(app.tmpFile(results[0]), "");
    // No timer runs: nothing comes to enable a button.
    app.expectButtonsStay(kAllDisabled);
}

}  // namespace
