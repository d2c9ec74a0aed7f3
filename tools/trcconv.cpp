// trcconv: converts a text address trace (the dialog's format, din, lackey or ls, plain or gzip)
// into the binary address trace that the simulator reads, with the same code as the dialog's
// Load Trace.
#include "tools/Arguments.h"
#include "tools/MemoryGuard.h"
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

int convertTrace(int argc, char** argv) {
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
    if (args.input != "-" && files::sameFile(args.input, args.output)) {
        return fail(tools::outputIsInput(args.output));
    }
    trace::PreparedInput input = trace::openInput(args.input, args.from);
    if (!input.source) {
        return fail(input.message);
    }

    // Until commit, OUTPUT is as it was; a failed or killed run leaves nothing new beside it.
    files::OutputFile output;
    if (const files::Problem opened = output.open(args.output); !opened.ok()) {
        return fail(tools::cannotOpen(args.output, opened));
    }
    trace::ConversionOptions options;
    options.format = input.format;
    options.kinds = args.kinds;
    options.refuseWide = args.refuseWide;
    options.strict = args.strict;
    tools::OutputSink sink(output);
    trace::ConversionResult result;
    {
        tools::ProgressLine progress(stderr, !args.quiet && tools::isTerminal(stderr));
        result = trace::convert(
            *input.source, sink, [&progress](std::int64_t records) { progress.update(records); }, options);
    }
    if (!result.ok) {
        return fail(sink.problem().ok() ? result.message : tools::cannotWrite(args.output, sink.problem()));
    }
    if (result.readFailed) {
        const std::string why = !result.readFailure.empty()
                                    ? result.readFailure
                                    : "Reading the trace \"" + args.input + "\" failed part way.";
        return fail(why + " \"" + args.output +
                    "\" was not written; check that the trace can be read whole, or copy it to a local disk first.");
    }
    if (const files::Problem committed = output.commit(); !committed.ok()) {
        return fail(tools::cannotReplace(args.output, committed));
    }
    // The lines that lost bits are counted from the binary trace as it now stands.
    if (result.wide && !output.writesThrough()) tools::countMergesIn(result, args.output);
    if (!args.quiet) {
        tools::sayWritten("trcconv", args.output, [&] {
            tools::warnSkipped(stderr, "trcconv", result, input.format);
            std::printf("%s\n%s\n", tools::formatLine(args.input, input.format, input.recognised, input.gzip).c_str(),
                        tools::summaryLine(result, args.output).c_str());
        });
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return tools::guardMemory("trcconv", [&] { return convertTrace(argc, argv); });
}
