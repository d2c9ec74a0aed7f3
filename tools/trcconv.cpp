// trcconv: converts a text address trace (the dialog's format, din, lackey or ls, plain or gzip)
// into the binary address trace that the simulator reads, with the same code as the dialog's
// Load Trace.
#include "tools/Arguments.h"
#include "tools/OutputFile.h"
#include "tools/ProgressLine.h"
#include "tools/Summary.h"
#include "trace/Conversion.h"
#include "trace/Input.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

int fail(const std::string& message) {
    std::fprintf(stderr, "trcconv: %s\n", message.c_str());
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const tools::Arguments args = tools::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!args.error.empty()) {
        std::fprintf(stderr, "trcconv: %s\nRun \"trcconv --help\" to see how to use it.\n", args.error.c_str());
        return kBadUsage;
    }
    if (args.help) {
        std::fputs(tools::usageText().c_str(), stdout);
        return 0;
    }

    trace::PreparedInput input = trace::openInput(args.input, args.from);
    if (!input.source) {
        return fail(input.message);
    }

    trace::ConversionOptions options;
    options.format = input.format;
    options.kinds = args.kinds;
    options.refuseWide = args.refuseWide;
    options.strict = args.strict;

    // A failed or interrupted run leaves at most this oddly named file, never a short OUTPUT.
    const std::string partial = tools::temporaryNameBeside(args.output);
    trace::ConversionResult result;
    {
        tools::ProgressLine progress(stderr, !args.quiet && tools::isTerminal(stderr));
        result = trace::convertToFile(
            *input.source, partial, [&progress](std::int64_t records) { progress.update(records); }, options);
    }
    if (!result.ok) {
        std::remove(partial.c_str());
        // The user named OUTPUT, not the temporary name beside it.
        std::string message = result.message;
        if (const auto at = message.find(partial); at != std::string::npos) {
            message.replace(at, partial.size(), args.output);
        }
        return fail(message);
    }
    if (result.readFailed) {
        std::remove(partial.c_str());
        const std::string why = !result.readFailure.empty()
                                    ? result.readFailure
                                    : "Reading the trace \"" + args.input + "\" failed part way.";
        return fail(why + " \"" + args.output + "\" was not written.");
    }
    const std::string moveError = tools::replaceFile(partial, args.output);
    if (!moveError.empty()) {
        std::remove(partial.c_str());
        return fail(moveError);
    }
    if (!args.quiet) {
        tools::warnSkipped(stderr, "trcconv", result, input.format);
        std::printf("%s\n%s\n", tools::formatLine(args.input, input.format, input.recognised, input.gzip).c_str(),
                    tools::summaryLine(result, args.output).c_str());
    }
    return 0;
}
