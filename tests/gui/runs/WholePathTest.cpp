// The whole path as a person takes it, with the real simulator beside the
// front end: load the sample trace, Start Analysis with the defaults, wait
// for View Results, open the report in Notepad; its numbers are those of the
// native simulator on the same binary trace.
#include <gtest/gtest.h>

#include <sstream>

#include "res/resource.h"
#include "support/FrontEnd.h"
#include "support/Notepad.h"

namespace {

using namespace runstest;
namespace fs = std::filesystem;

// The report's lines without those that name paths or the command line (with
// their continuation lines), or the time the run took.
std::vector<std::string> reportNumbers(const std::string& report) {
    std::vector<std::string> kept;
    std::istringstream lines(report);
    std::string line;
    bool skipping = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (skipping && !line.empty() && line.front() == ' ') continue;
        skipping = line.rfind("Command line", 0) == 0 || line.rfind("Trace file", 0) == 0;
        if (skipping || line.rfind("Simulated ", 0) == 0) continue;
        kept.push_back(line);
    }
    return kept;
}

// "Z:\work\x" as the Unix path it stands for.
std::string unixPath(const fs::path& windows) {
    std::string path = windows.string();
    if (path.rfind("Z:", 0) == 0 || path.rfind("z:", 0) == 0) path.erase(0, 2);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Runs the native (Linux) simulator, which Wine starts as a Unix program. Wine
// gives no handle to wait on for such a program, so the wait is for its
// report, which it writes whole at its end (the last line tells the time).
std::string nativeReport(const fs::path& trace, const fs::path& report) {
    std::string line = driver::windowsPath(ZV_NATIVE_SIMULATOR).string() + " -Fbasic -f" + unixPath(trace) +
                       " -Rlru -Csa -Tu -t1000000000 -o" + unixPath(report) + " -a7 -b14 -l4 -n1";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        throw driver::Failure("The native simulator could not be started: " + line, driver::Where::current());
    if (started.hThread) CloseHandle(started.hThread);
    if (started.hProcess) CloseHandle(started.hProcess);
    std::string text;
    driver::waitUntil(
        [&] {
            std::error_code ignored;
            if (!fs::exists(report, ignored)) return false;
            text = driver::readFile(report);
            return text.find("\nSimulated ") != std::string::npos;
        },
        "the native simulator's report", [&] { return "the report so far: \"" + text + "\"\n" + line; },
        driver::startTimeout);
    return text;
}

TEST(WholePath, SampleTraceDefaultsReportInNotepadMatchesTheNativeSimulator) {
    FrontEndOptions options;
    options.standIn = false;
    options.besides = {builtProgram(ZV_SIMULATOR)};
    FrontEnd app(options);

    app.loadTraceFile(driver::windowsPath(ZV_SAMPLE_TRACE), 331280);
    app.startRun();
    app.waitForButtons(kRunEnded, driver::startTimeout);

    const std::vector<std::string> traces = app.traceFiles();
    const std::vector<std::string> results = app.resultsFiles();
    ASSERT_EQ(traces.size(), 1u);
    ASSERT_EQ(results.size(), 1u);
    const std::string report = app.tmpFile(results[0]);
    ASSERT_FALSE(report.empty()) << "the simulator wrote no report";

    app.dialog.click(IDC_VIEW_RESULTS);
    std::vector<NotepadWindow> shown;
    driver::waitUntil(
        [&] {
            shown = notepadWindows(app.program);
            return shown.size() == 1 && shown[0].title == results[0] + " - Notepad" && !shown[0].text.empty();
        },
        "Notepad showing the report",
        [&] {
            std::string seen = std::to_string(shown.size()) + " Notepad window(s)";
            for (const NotepadWindow& window : shown) seen += "\n  \"" + window.title + "\"";
            return seen;
        },
        driver::startTimeout);
    EXPECT_EQ(reportNumbers(shown[0].text), reportNumbers(report)) << "Notepad shows something else than the file";

    const std::string native = nativeReport(app.box.tmp() / traces[0], app.box.root() / "native-report.txt");
    const std::vector<std::string> expected = reportNumbers(native);
    ASSERT_GT(expected.size(), 20u) << native;
    EXPECT_EQ(reportNumbers(shown[0].text), expected) << "Notepad:\n" << shown[0].text << "\nnative:\n" << native;
    closeNotepads(app.program);
}

}  // namespace
