// View Results as a person uses it: Notepad on the newest watched run's
// results file, once per click, whatever the path holds; and the message
// when Notepad cannot be started.
#include <gtest/gtest.h>

#include <cstdlib>

#include "res/resource.h"
#include "run/CommandLine.h"
#include "support/FrontEnd.h"
#include "support/Notepad.h"
#include "support/Steps.h"

namespace {

using namespace runstest;
namespace fs = std::filesystem;

std::string notepadTitle(const std::string& fileName) { return fileName + " - Notepad"; }

// Waits until `count` Notepad windows show the file, and returns them.
std::vector<NotepadWindow> waitForNotepadsOn(const FrontEnd& app, std::size_t count, const std::string& fileName,
                                             driver::Where where = driver::Where::current()) {
    const std::string content = app.tmpFile(fileName);
    std::vector<NotepadWindow> windows;
    driver::waitUntil(
        [&] {
            windows = notepadWindows(app.program);
            if (windows.size() != count) return false;
            for (const NotepadWindow& window : windows)
                if (window.title != notepadTitle(fileName) || window.text != content) return false;
            return true;
        },
        std::to_string(count) + " Notepad window(s) showing " + fileName,
        [&] {
            std::string seen = std::to_string(windows.size()) + " Notepad window(s):";
            for (const NotepadWindow& window : windows) seen += "\n  \"" + window.title + "\": \"" + window.text + "\"";
            return seen + "\nthe file holds \"" + content + "\"";
        },
        driver::startTimeout, where);
    return windows;
}

class ViewResults : public ::testing::Test {
protected:
    void TearDown() override { closeNotepads(app.program); }
    FrontEnd app;
};

TEST_F(ViewResults, ThreeClicksOpenThreeNotepadsOnTheResultsFile) {
    app.loadTrace();
    app.startRun();
    app.waitForButtons(kRunEnded);
    const std::vector<std::string> results = app.resultsFiles();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(app.tmpFile(results[0]).rfind("stand-in report", 0), 0u);

    for (int click = 1; click <= 3; ++click) {
        app.dialog.click(IDC_VIEW_RESULTS);
        waitForNotepadsOn(app, click, results[0]);
        EXPECT_EQ(app.buttons(), kRunEnded) << "View Results changed the buttons";
    }
}

TEST_F(ViewResults, OpensTheNewestWatchedRunAlsoAfterALoadTrace) {
    app.loadTrace();
    app.startRun();
    app.waitForButtons(kRunEnded);
    const std::vector<std::string> first = app.resultsFiles();
    app.startRun();
    app.waitForButtons(kRunEnded);
    const std::vector<std::string> second = added(first, app.resultsFiles());
    ASSERT_EQ(second.size(), 1u);

    // The load disables View Results; the next tick of the ended run enables it again.
    app.loadTrace(30);
    app.waitForButtons(kRunEnded);
    app.dialog.click(IDC_VIEW_RESULTS);
    waitForNotepadsOn(app, 1, second[0]);
}

TEST_F(ViewResults, EmptyResultsFileIsOpenedAllTheSame) {
    app.standIn->writeNoReport();
    app.loadTrace();
    app.startRun();
    app.waitForButtons(kRunEnded);
    const std::vector<std::string> results = app.resultsFiles();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(app.tmpFile(results[0]), "");
    app.dialog.click(IDC_VIEW_RESULTS);
    waitForNotepadsOn(app, 1, results[0]);
}

// CreateProcess looks for "notepad" in the front end's own folder first, so a
// file there that is no program stands for a Notepad that cannot be started.
// (Taking the system folder out of PATH would not do: the system folder is
// searched whatever PATH says.)
TEST_F(ViewResults, NotepadThatCannotStartGivesItsMessageAndViewStaysEnabled) {
    app.box.writeFile("app/notepad.exe", "this is no program\r\n");
    app.loadTrace();
    app.startRun();
    app.waitForButtons(kRunEnded);
    app.dialog.click(IDC_VIEW_RESULTS);
    EXPECT_EQ(app.acknowledgeMessage(), "An error was encountered trying to start notepad.\n");
    EXPECT_EQ(app.buttons(), kRunEnded);
    EXPECT_TRUE(notepadWindows(app.program).empty());
}

// A temporary folder whose path holds spaces: the simulator still receives
// both paths whole, writes its report, and Notepad opens it.
TEST(SpacedTemporaryFolder, SimulatorAndNotepadGetWholePaths) {
    const char* root = std::getenv("ZV_SANDBOX_ROOT");
    FrontEndOptions options;
    options.sandboxBase = (root ? driver::windowsPath(root) : fs::temp_directory_path()) / "Ann Lee";
    options.sandboxName = "Local Temp";
    FrontEnd app(options);
    ASSERT_NE(app.tmpPath("").find(' '), std::string::npos) << app.tmpPath("");

    app.loadTrace();
    app.startRun();
    app.waitForButtons(kRunEnded);
    const std::vector<std::string> traces = app.traceFiles();
    const std::vector<std::string> results = app.resultsFiles();
    ASSERT_EQ(traces.size(), 1u);
    ASSERT_EQ(results.size(), 1u);
    const std::vector<StandInCall> calls = app.standIn->calls();
    ASSERT_EQ(calls.size(), 1u) << app.standIn->log();
    ASSERT_GE(calls[0].argv.size(), 8u) << app.standIn->log();
    EXPECT_EQ(calls[0].argv[2], "-f" + app.tmpPath(traces[0]));
    EXPECT_EQ(calls[0].argv[7], "-o" + app.tmpPath(results[0]));
    EXPECT_EQ(calls[0].commandLine,
              run::composeCommandLine(settingsAfter({}), app.tmpPath(traces[0]), app.tmpPath(results[0])).value());
    EXPECT_EQ(app.tmpFile(results[0]).rfind("stand-in report", 0), 0u) << "the report did not reach its file";

    app.dialog.click(IDC_VIEW_RESULTS);
    waitForNotepadsOn(app, 1, results[0]);
    closeNotepads(app.program);
}

}  // namespace
