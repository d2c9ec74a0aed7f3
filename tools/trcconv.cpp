// trcconv: converts a text address trace into the binary address trace that the simulator
// reads, with the same code as the dialog's Load Trace.
#include "tools/Arguments.h"
#include "tools/OutputFile.h"
#include "tools/ProgressLine.h"
#include "trace/Conversion.h"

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

    trace::OpenedSource input = trace::openTraceFile(args.input);
    if (!input.source) {
        return fail(input.message);
    }

    // A failed or interrupted run leaves at most this oddly named file, never a short OUTPUT.
    const std::string partial = tools::temporaryNameBeside(args.output);
    trace::ConversionResult result;
    {
        tools::ProgressLine progress(stderr, !args.quiet && tools::isTerminal(stderr));
        result = trace::convertToFile(*input.source, partial,
                                      [&progress](std::int64_t records) { progress.update(records); });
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
        return fail("Reading the trace \"" + args.input + "\" failed part way, so \"" + args.output +
                    "\" was not written.");
    }
    if (const common::Status moved = tools::replaceFile(partial, args.output); !moved) {
        std::remove(partial.c_str());
        return fail(moved.message());
    }
    if (!args.quiet) {
        std::printf("Wrote %lld record%s to %s.\n", static_cast<long long>(result.records),
                    result.records == 1 ? "" : "s", args.output.c_str());
    }
    return 0;
}
