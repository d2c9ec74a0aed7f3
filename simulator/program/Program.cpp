// From command line to report file, with errors as sentences rather than crashes.
#include "simulator/program/Program.h"

#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>

#include "simulator/program/CommandLine.h"
#include "simulator/report/Report.h"
#include "simulator/report/ReportFile.h"
#include "simulator/run/BlockPipeline.h"
#include "simulator/run/Plan.h"

namespace sim {
namespace {

// The sentence and the command line on standard error and, when one is open, in the report file.
int refuse(const Options& options, ReportFile* report, const std::string& sentence, std::ostream& err) {
    const std::string commandLine = "Command line: " + options.commandLine + "\n";
    err << "ruravidure: " << sentence << "\n";
    if (report) {
        if (const common::Status written = report->finish(sentence + "\n" + commandLine); !written)
            err << "ruravidure: " << written.message() << "\n";
    }
    err << commandLine;
    return 1;
}

// The run, with its report file open: memory that runs out on the way is
// said like any other failure (the run's own tables say so in simulate).
int runOpened(const Options& options, ReportFile* report, const std::string& error, std::ostream& out,
              std::ostream& err, const Tuning& tuning) {
    try {
        if (!error.empty()) return refuse(options, report, error, err);

        auto plan = makePlan(options);
        if (!plan) return refuse(options, report, plan.message(), err);

        Tuning chosen = tuning;
        if (options.threads) chosen.threads = options.threads;
        const auto start = std::chrono::steady_clock::now();
        auto counts = simulate(options.tracePath, plan.value(), chosen);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (!counts) return refuse(options, report, counts.message(), err);

        const Report result{options.format, plan.value(), counts.value(), elapsed.count()};
        const std::string text = formatReport(result);
        if (!report) {
            out << text;
            out.flush();
            return out ? 0 : 1;
        }
        if (const common::Status written = report->finish(text); !written)
            return refuse(options, nullptr, written.message(), err);
        return 0;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return refuse(options, report, kOutOfMemory, err);
}

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Tuning& tuning) {
    const ParsedCommand command = parseCommandLine(args);
    if (command.action == ParsedCommand::Action::Help) {
        out << usageText();
        return 0;
    }
    if (command.action == ParsedCommand::Action::Version) {
        out << "ruravidure " << programVersion() << "\n";
        return 0;
    }
    const Options& options = command.options;

    // The report file before anything else, so that no sentence is ever written into the trace:
    // a report that is the trace, or one that cannot be made, is said on standard error only.
    std::optional<ReportFile> reportFile;
    if (options.reportPath) {
        reportFile.emplace();
        if (const common::Status opened = reportFile->open(*options.reportPath, options.tracePath); !opened)
            return refuse(options, nullptr, opened.message(), err);
    }
    return runOpened(options, reportFile ? &*reportFile : nullptr, command.error, out, err, tuning);
}

}  // namespace

int runProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Tuning& tuning) {
    try {
        return runCommand(args, out, err, tuning);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Before the report file was open, or while saying so in it.
    err << "ruravidure: " << kOutOfMemory << "\n";
    return 1;
}

}  // namespace sim
