// Writing the report file whole: the text goes to a file beside it, which then
// replaces the report in one step, so a killed run leaves the old or the new one.
#pragma once

#include <string>

#include "common/Outcome.h"

namespace sim {

// LF line ends become CR LF when crlf is set (the Windows build's files).
std::string withLineEnds(const std::string& text, bool crlf);

// Fails with one sentence.
common::Status writeReportFile(const std::string& path, const std::string& text);

// Whether a report could be written there, tried before a long run.
common::Status checkReportFile(const std::string& path);

}  // namespace sim
