// Wording of the tools' closing lines.
#include "tools/Summary.h"

#include "trace/WideAddresses.h"

namespace tools {

namespace {

std::string plural(std::int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string summaryLine(const trace::ConversionResult& result, const std::string& output) {
    std::string line = "Wrote " + plural(result.records, "record", "records") + " to " + output + ".";
    if (result.leftOut > 0) {
        line += " Left out " + plural(result.leftOut, "reference", "references") + " of other kinds.";
    }
    if (result.skippedLines > 0) {
        line += " Skipped " + plural(result.skippedLines, "line that fits", "lines that fit") + " no rule";
        if (!result.firstSkipped.empty()) {
            line += " (the first: line " + std::to_string(result.firstSkipped.front().line) + ")";
        }
        line += ".";
    }
    if (result.flushes > 0) {
        line += " Ignored " + plural(result.flushes, "flush record", "flush records") + ".";
    }
    if (result.wideAddresses > 0) {
        // Appended in pieces: GCC 12 warns (-Wrestrict, wrongly) of `" " + std::string&&` here.
        line += ' ';
        line += plural(result.wideAddresses, "address", "addresses") + " lost bits above 32";
        // The two figures mean something only when the merges were counted; otherwise the line
        // says so rather than print them.
        if (result.mergesCounted) {
            line += "; distinct lines that thereby became one with another: " + std::to_string(result.mergedAt1Byte) +
                    " at 1 byte, " + std::to_string(result.mergedAt16Bytes) + " at 16 bytes.";
        } else {
            line += "; the lines that thereby became one could not be counted.";
        }
    }
    return line;
}

void warnSkipped(std::FILE* stream, const char* tool, const trace::ConversionResult& result, trace::Format format) {
    for (const trace::SkippedLine& skipped : result.firstSkipped) {
        // A text of 60 bytes is shown whole; one of 61 becomes its first 57 bytes and three dots,
        // 60 again.
        std::string text = skipped.text.size() > 60 ? skipped.text.substr(0, 57) + "..." : skipped.text;
        std::fprintf(stream, "%s: line %lld fits no rule of %s and was skipped: \"%s\".\n", tool,
                     static_cast<long long>(skipped.line), trace::formatName(format), text.c_str());
    }
    // The result may name only some of the skipped lines: with 12 skipped and 5 named, this says 7
    // more. The size is cast so that the comparison and the subtraction stay signed.
    if (result.skippedLines > static_cast<std::int64_t>(result.firstSkipped.size())) {
        std::fprintf(
            stream, "%s: %lld more lines were skipped.\n", tool,
            static_cast<long long>(result.skippedLines - static_cast<std::int64_t>(result.firstSkipped.size())));
    }
}

std::string formatLine(const std::string& input, trace::Format format, bool recognised, bool gzip) {
    return (input == "-" ? std::string("standard input") : input) + ": " + (gzip ? "gzip-compressed " : "") +
           trace::formatDescription(format) + (recognised ? " (recognised from its first lines)." : ".");
}

void countMergesIn(trace::ConversionResult& result, const std::string& output) {
    try {
        // A trace that cannot be opened leaves result as it is.
        if (auto written = trace::openFileSource(output)) {
            trace::countMerges(result, *written);
        }
    } catch (const std::bad_alloc&) {
        // Memory may run out with the count half done, so the flag is cleared and summaryLine
        // prints no partial figures. The exception stops here because the trace is already in
        // place.
        result.mergesCounted = false;
    }
}

}  // namespace tools
