// A copy of the front end in a sandbox of its own, with the stand-in simulator
// beside it, and what the run tests do with it as a person would: load a
// trace, set fields, press the run buttons, watch their states.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Driver.h"
#include "StandIn.h"

namespace runstest {

// The enabled states of Start Analysis, Abort Analysis and View Results.
struct RunButtons {
    bool start = false;
    bool abort = false;
    bool view = false;
    friend bool operator==(const RunButtons&, const RunButtons&) = default;
};
// "Start E, Abort D, View E".
std::string toString(const RunButtons& buttons);
inline void PrintTo(const RunButtons& buttons, std::ostream* out) { *out << toString(buttons); }

// The states the rows of the button table lead to from the runs of the tests.
inline constexpr RunButtons kAllDisabled{false, false, false};
inline constexpr RunButtons kTraceLoaded{true, false, false};        // Start only
inline constexpr RunButtons kWatchingRunning{false, true, false};    // a tick saw it running
inline constexpr RunButtons kRunEnded{true, false, true};            // a tick saw it ended
inline constexpr RunButtons kAborted{true, false, false};

// An edit's new text, by control id.
using FieldText = std::pair<int, std::string>;

struct FrontEndOptions {
    bool standIn = true;                           // the stand-in as ruravidure.exe beside it
    std::vector<std::filesystem::path> besides;    // further programs beside it
    std::optional<std::filesystem::path> sandboxBase;  // default: the driver's, named after the test
    std::string sandboxName;
    std::filesystem::path temp;                    // the front end's TMP; default: the sandbox's tmp/
};

class FrontEnd {
public:
    explicit FrontEnd(const FrontEndOptions& options = {});

    driver::Sandbox box;
    std::optional<StandIn> standIn;
    driver::Program program;
    driver::Window dialog;

    RunButtons buttons() const;
    void waitForButtons(RunButtons expected, driver::Duration timeout = driver::uiTimeout,
                        driver::Where where = driver::Where::current()) const;
    // Watches the buttons for `span` (several poll ticks) and fails at the
    // first moment they differ from `expected`.
    void expectButtonsStay(RunButtons expected, driver::Duration span = std::chrono::milliseconds(1600),
                           driver::Where where = driver::Where::current()) const;

    // Writes a text trace of `records` addresses and loads it with Load Trace,
    // waiting until the count shows it and Start Analysis is enabled (give
    // each load of a test its own count).
    void loadTrace(int records = 12, driver::Where where = driver::Where::current()) const;
    // Loads a trace file of `records` addresses in the same way.
    void loadTraceFile(const std::filesystem::path& trace, int records,
                       driver::Where where = driver::Where::current()) const;
    // Load Trace, then Cancel in the Open dialog.
    void loadTraceCancelled(driver::Where where = driver::Where::current()) const;
    // Clicks an associativity radio button and waits until its fields are enabled.
    void chooseMode(int radioId, driver::Where where = driver::Where::current()) const;
    // Types into edits, which must be enabled (as for a person).
    void set(const std::vector<FieldText>& fields, driver::Where where = driver::Where::current()) const;
    // Start Analysis, waiting until the launch disabled it.
    void startRun(driver::Where where = driver::Where::current()) const;
    // Start Analysis, when it may be refused: the text of the message box it
    // showed (after pressing OK), or nothing when the launch disabled it.
    std::optional<std::string> tryStart(driver::Where where = driver::Where::current()) const;
    // Abort Analysis, waiting for the buttons it sets.
    void abortRun(driver::Where where = driver::Where::current()) const;

    // Clicks are posted; a message sent afterwards may overtake them. So every
    // action above waits for what its handler visibly does, not for a sync.

    // The message box the last action opened: its text, after pressing OK.
    std::string acknowledgeMessage(driver::Where where = driver::Where::current()) const;

    std::vector<std::string> resultsFiles() const { return box.tmpFiles("res"); }
    std::vector<std::string> traceFiles() const { return box.tmpFiles("trc"); }
    // A file of the sandbox's TMP as the front end names it.
    std::string tmpPath(const std::string& name) const;
    std::string tmpFile(const std::string& name) const;
};

// The names in `after` that are not in `before`.
std::vector<std::string> added(const std::vector<std::string>& before, const std::vector<std::string>& after);

// The path of a program of the build, as this test program sees it.
std::filesystem::path builtProgram(const char* path);

}  // namespace runstest
