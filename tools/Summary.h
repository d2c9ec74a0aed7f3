// What the tools print when a conversion has ended: the summary line and the warnings about the
// lines that were skipped.
#pragma once

#include "trace/Conversion.h"

#include <cstdio>
#include <string>

namespace tools {

// "Wrote N records to OUTPUT." and, when they are not zero, the references left out, the lines
// skipped and the addresses that lost bits, with the lines that thereby became one.
std::string summaryLine(const trace::ConversionResult& result, const std::string& output);

// One warning on stream per skipped line that the result names, prefixed with `tool: `.
void warnSkipped(std::FILE* stream, const char* tool, const trace::ConversionResult& result, trace::Format format);

// The sentence that names the input and its format: "IN: din (recognised from its first lines)."
std::string formatLine(const std::string& input, trace::Format format, bool recognised, bool gzip);

}  // namespace tools
