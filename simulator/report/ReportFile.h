// The report file, opened before the run and written whole at its end through the shared output
// file (files/OutputFile.h): a file there is replaced in one step, a device or FIFO is written
// straight, and until then nothing at the path has changed.
#pragma once

#include <string>

#include "common/Outcome.h"
#include "files/OutputFile.h"

namespace sim {

// LF line ends become CR LF when crlf is set (the Windows build's files).
std::string withLineEnds(const std::string& text, bool crlf);

class ReportFile {
public:
    // Refuses, with a sentence, a report file that is the trace (by any name) and one that
    // cannot be made there.
    common::Status open(const std::string& path, const std::string& tracePath);
    // Writes text as the whole report and puts it in place; fails with a sentence.
    common::Status finish(const std::string& text);

private:
    std::string path_;
    files::OutputFile file_;
};

}  // namespace sim
