// Start Analysis's checks as a person meets them: each rule's message, equal
// values passing, and a refused start that creates no results file and starts
// nothing; a start that passes gives the simulator the composed command line.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "res/resource.h"
#include "run/CommandLine.h"
#include "settings/IntegerText.h"
#include "support/FrontEnd.h"
#include "support/Steps.h"

namespace {

using namespace runstest;
using namespace std::chrono_literals;

const std::string kMinLine = "Invalid Parameters: Min linesize is greater than Max linesize";
const std::string kMaxLine = "Invalid Parameters: Max linesize is greater than cache size";
const std::string kSets = "Invalid Parameters: Min number of sets is greater than Max number of sets";
const std::string kFa = "Invalid Parameters: Max cache size is less than linesize";

constexpr int kDm = IDC_DIRECT_MAPPED;
constexpr int kSa = IDC_SET_ASSOCIATIVE;
constexpr int kFaMode = IDC_FULLY_ASSOCIATIVE;

struct Case {
    const char* name;
    Steps steps;
    std::optional<std::string> message;  // nothing: the run starts
};

// Runs each case on one dialog: a refused start must leave everything as it
// was, a passing one adds one results file and one simulator with the line
// that the portable code composes from the same settings.
void runCases(const FrontEnd& app, const std::vector<Case>& cases) {
    const std::vector<std::string> traces = app.traceFiles();
    ASSERT_EQ(traces.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetToDefaults(app);
        apply(app, c.steps);
        const RunButtons before = app.buttons();
        const std::vector<std::string> results = app.resultsFiles();
        const std::size_t calls = app.standIn->calls().size();

        const std::optional<std::string> message = app.tryStart();
        EXPECT_EQ(message, c.message);
        if (message) {
            app.expectButtonsStay(before, 700ms);
            EXPECT_EQ(app.resultsFiles(), results) << "a refused start made a results file";
            EXPECT_EQ(app.standIn->calls().size(), calls) << app.standIn->log();
            continue;
        }
        app.waitForButtons(kRunEnded);
        const std::vector<std::string> newResults = added(results, app.resultsFiles());
        ASSERT_EQ(newResults.size(), 1u);
        const std::vector<StandInCall> started = app.standIn->calls();
        ASSERT_EQ(started.size(), calls + 1) << app.standIn->log();
        const common::Outcome<std::string> expected =
            run::composeCommandLine(settingsAfter(c.steps), app.tmpPath(traces[0]), app.tmpPath(newResults[0]));
        ASSERT_TRUE(expected.ok()) << expected.message();
        EXPECT_EQ(started.back().commandLine, expected.value());
        EXPECT_TRUE(started.back().showFlag && started.back().show == SW_HIDE)
            << "started with show flag " << started.back().showFlag << " and show state " << started.back().show;
    }
}

TEST(StartChecks, EachRuleInItsModeAndEqualValuesPassing) {
    FrontEnd app;
    app.loadTrace();
    runCases(app, {
        {"dm min line above max", {{kDm, {{IDC_LOG2_MIN_LINE_SIZE, "15"}}}}, kMinLine},
        {"dm cache below max line", {{kDm, {{IDC_LOG2_CACHE_SIZE, "13"}}}}, kMaxLine},
        {"dm both rules fail: the first speaks",
         {{kDm, {{IDC_LOG2_MIN_LINE_SIZE, "15"}, {IDC_LOG2_CACHE_SIZE, "13"}}}}, kMinLine},
        {"dm all three equal",
         {{kDm, {{IDC_LOG2_MIN_LINE_SIZE, "9"}, {IDC_LOG2_MAX_LINE_SIZE, "9"}, {IDC_LOG2_CACHE_SIZE, "9"}}}},
         std::nullopt},
        {"dm signed: -5 is below 3",
         {{kDm, {{IDC_LOG2_MIN_LINE_SIZE, "-5"}, {IDC_LOG2_MAX_LINE_SIZE, "3"}, {IDC_LOG2_CACHE_SIZE, "3"}}}},
         std::nullopt},
        {"sa min sets above max", {{kSa, {{IDC_LOG2_MIN_SETS, "15"}}}}, kSets},
        {"sa equal sets", {{kSa, {{IDC_LOG2_MIN_SETS, "10"}, {IDC_LOG2_MAX_SETS, "10"}}}}, std::nullopt},
        {"fa line 2^19 equals 524288", {{kFaMode, {{IDC_LOG2_LINE_SIZE, "19"}}}}, std::nullopt},
        {"fa line 2^20 above 524288", {{kFaMode, {{IDC_LOG2_LINE_SIZE, "20"}}}}, kFa},
        {"fa line 2^31 above any size",
         {{kFaMode, {{IDC_LOG2_LINE_SIZE, "31"}, {IDC_MAX_CACHE_SIZE, "2147483647"}}}}, kFa},
        {"fa line 2^40", {{kFaMode, {{IDC_LOG2_LINE_SIZE, "40"}}}}, kFa},
        {"fa ignores the dm rule", {{kDm, {{IDC_LOG2_MIN_LINE_SIZE, "15"}}}, {kFaMode, {}}}, std::nullopt},
        {"dm ignores the sa rule", {{kSa, {{IDC_LOG2_MIN_SETS, "15"}}}, {kDm, {}}}, std::nullopt},
    });
}

// The edits are read back before any check; a text that is no integer ends
// Start Analysis there, also in an edit that the mode has disabled.
TEST(StartChecks, TextThatIsNoIntegerRefusesTheStart) {
    FrontEnd app;
    app.loadTrace();
    const std::string refused = settings::parseInteger("12x").message;
    runCases(app, {
        {"enabled edit", {{kSa, {{IDC_LOG2_MAX_SETS, "12x"}}}}, refused},
        {"disabled edit", {{kDm, {{IDC_LOG2_CACHE_SIZE, "12x"}}}, {kSa, {}}}, refused},
        {"empty max trace length", {{kSa, {{IDC_MAX_TRACE_LENGTH, " "}}}}, settings::parseInteger(" ").message},
    });
}

// Each mode with each token: the line the stand-in received is the composed one.
TEST(StartChecks, SimulatorReceivesTheComposedLineForEveryModeAndToken) {
    FrontEnd app;
    app.loadTrace();
    runCases(app, {
        {"dm defaults", {{kDm, {}}}, std::nullopt},
        {"sa defaults", {{kSa, {}}}, std::nullopt},
        {"fa defaults", {{kFaMode, {}}}, std::nullopt},
        {"dm opt instruction",
         {{IDC_REPLACEMENT_OPT, {}}, {IDC_CONTENTS_INSTRUCTION, {}}, {kDm, {{IDC_LOG2_MIN_LINE_SIZE, "4"}}}},
         std::nullopt},
        {"sa opt data", {{IDC_REPLACEMENT_OPT, {}}, {IDC_CONTENTS_DATA, {}}, {kSa, {{IDC_LOG2_MAX_ASSOC, "3"}}}},
         std::nullopt},
        {"fa data, limits",
         {{IDC_CONTENTS_DATA, {}},
          {kFaMode,
           {{IDC_CACHE_SIZE_INTERVAL, "-512"}, {IDC_MAX_CACHE_SIZE, "2147483647"}, {IDC_MAX_TRACE_LENGTH, "0"}}}},
         std::nullopt},
        {"sa negative", {{kSa, {{IDC_LOG2_MIN_SETS, "-2147483648"}, {IDC_MAX_TRACE_LENGTH, "-1"}}}}, std::nullopt},
    });
}

}  // namespace

namespace {

// A temporary folder that has gone since the trace was loaded: the start is
// refused with a sentence that names the folder, and nothing is started.
TEST(StartChecks, NoResultsFileCanBeMadeRefusesTheStart) {
    FrontEnd app;
    app.loadTrace();
    std::filesystem::remove_all(app.box.tmp());
    const std::optional<std::string> message = app.tryStart();
    ASSERT_TRUE(message.has_value()) << "the start was not refused";
    EXPECT_EQ(message->rfind("No results file could be created in the temporary folder " + app.tmpPath(""), 0), 0u)
        << *message;
    EXPECT_NE(message->find("nothing was started"), std::string::npos) << *message;
    app.expectButtonsStay(kTraceLoaded, std::chrono::milliseconds(700));
    EXPECT_TRUE(app.standIn->calls().empty()) << app.standIn->log();
    EXPECT_FALSE(std::filesystem::exists(app.box.tmp()));
}

}  // namespace
