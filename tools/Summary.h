// What the tools print when a conversion has ended: the summary line and the warnings about the
// lines that were skipped.
#pragma once

#include "trace/Conversion.h"

#include <cstdio>
#include <new>
#include <string>

namespace tools {

// "Wrote N records to OUTPUT." and, when they are not zero, the references left out, the lines
// skipped and the addresses that lost bits, with the lines that thereby became one.
std::string summaryLine(const trace::ConversionResult& result, const std::string& output);

// One warning on stream per skipped line that the result names, prefixed with `tool: `.
void warnSkipped(std::FILE* stream, const char* tool, const trace::ConversionResult& result, trace::Format format);

// The sentence that names the input and its format: "IN: din (recognised from its first lines)."
std::string formatLine(const std::string& input, trace::Format format, bool recognised, bool gzip);

// Counts the distinct lines that the wide addresses of result made one, from the binary trace
// written at output. Memory that runs out leaves that figure out, as a trace that cannot be read
// again does: the trace stands whole either way.
void countMergesIn(trace::ConversionResult& result, const std::string& output);

// Runs say, which prints the closing lines of a conversion whose output stands written. Memory
// that runs out while they are made gives one short line on standard error instead, so that the
// run still ends as the success it is.
template <class Say>
void sayWritten(const char* tool, const std::string& output, Say&& say) {
    try {
        say();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: Wrote \"%s\"; memory ran out before the rest of its summary could be made.\n", tool,
                     output.c_str());
    }
}

}  // namespace tools
