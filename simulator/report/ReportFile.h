// Writing the report file whole: the text goes to a file beside it, which then
// replaces the report in one step, so a killed run leaves the old or the new one.
#pragma once

#include <string>

namespace sim {

// LF line ends become CR LF when crlf is set (the Windows build's files).
std::string withLineEnds(const std::string& text, bool crlf);

// Empty on success, else one sentence.
std::string writeReportFile(const std::string& path, const std::string& text);

// Whether a report could be written there, tried before a long run; empty when it can.
std::string checkReportFile(const std::string& path);

}  // namespace sim
