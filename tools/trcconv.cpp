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

    // Decided before anything is written: the output must not be the input by any name.
    if (files::sameFile(args.input, args.output)) {
        return fail(tools::outputIsInput(args.output));
    }
    trace::OpenedSource input = trace::openTraceFile(args.input);
    if (!input.source) {
        return fail(input.message);
    }

    // Until commit, OUTPUT is as it was; a failed or killed run leaves nothing new beside it.
    files::OutputFile output;
    if (const files::Problem opened = output.open(args.output); !opened.ok()) {
        return fail(tools::cannotOpen(args.output, opened));
    }
    tools::OutputSink sink(output);
    trace::ConversionResult result;
    {
        tools::ProgressLine progress(stderr, !args.quiet && tools::isTerminal(stderr));
        result = trace::convert(*input.source, sink, [&progress](std::int64_t records) { progress.update(records); });
    }
    if (!result.ok) {
        return fail(tools::cannotWrite(args.output, sink.problem()));
    }
    if (result.readFailed) {
        return fail("Reading the trace \"" + args.input + "\" failed part way, so \"" + args.output +
                    "\" was not written; check that the trace can be read whole, or copy it to a local disk first.");
    }
    if (const files::Problem committed = output.commit(); !committed.ok()) {
        return fail(tools::cannotReplace(args.output, committed));
    }
    if (!args.quiet) {
        std::printf("Wrote %lld record%s to %s.\n", static_cast<long long>(result.records),
                    result.records == 1 ? "" : "s", args.output.c_str());
    }
    return 0;
}
