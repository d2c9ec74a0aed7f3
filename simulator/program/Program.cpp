// From command line to report file, with errors as sentences rather than crashes.
#include "simulator/program/Program.h"

#include <chrono>

#include "simulator/program/CommandLine.h"
#include "simulator/run/Plan.h"
#include "simulator/platform/Platform.h"
#include "simulator/report/Report.h"
#include "simulator/report/ReportFile.h"

namespace sim {
namespace {

int refuse(const Options& options, const std::string& sentence, std::ostream& err) {
    const std::string text = sentence + "\nCommand line: " + options.commandLine + "\n";
    err << "ruravidure: " << text;
    if (options.reportPath) {
        if (const common::Status written = writeReportFile(*options.reportPath, text); !written)
            err << "ruravidure: " << written.message() << "\n";
    }
    return 1;
}

}  // namespace

int runProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Tuning& tuning) {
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
    if (!command.error.empty()) return refuse(options, command.error, err);

    auto plan = makePlan(options);
    if (!plan) return refuse(options, plan.message(), err);

    if (options.reportPath) {
        // Not written into the report file: either it is the trace, or it cannot be written.
        std::string why;
        if (platform::sameFile(*options.reportPath, options.tracePath))
            why = "The report file '" + *options.reportPath + "' is the trace file itself, which the report would "
                  "overwrite; give -o another path.";
        else
            why = checkReportFile(*options.reportPath).message();
        if (!why.empty()) {
            err << "ruravidure: " << why << "\nCommand line: " << options.commandLine << "\n";
            return 1;
        }
    }

    Tuning chosen = tuning;
    if (options.threads) chosen.threads = options.threads;
    const auto start = std::chrono::steady_clock::now();
    auto counts = simulate(options.tracePath, plan.value(), chosen);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!counts) return refuse(options, counts.message(), err);

    const Report report{options.format, plan.value(), counts.value(), elapsed.count()};
    const std::string text = formatReport(report);
    if (!options.reportPath) {
        out << text;
        out.flush();
        return out ? 0 : 1;
    }
    if (const common::Status written = writeReportFile(*options.reportPath, text); !written) {
        err << "ruravidure: " << written.message() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace sim
