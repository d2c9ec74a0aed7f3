// trccapture's parts: its command line, and running the program under valgrind's lackey with
// its memory references streamed through a pipe into the conversion.
#pragma once

#include "trace/Kinds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct CaptureArguments {
    bool help = false;
    bool quiet = false;
    std::string output;  // the binary trace
    std::string text;    // the text trace of the dialog's format, when asked for
    std::string log;     // where valgrind's own messages go, when asked for
    std::int64_t max = -1;
    trace::KindSet kinds = trace::kAllKinds;
    std::vector<std::string> command;  // PROGRAM ARGS...
    std::string error;
};

CaptureArguments parseCaptureArguments(const std::vector<std::string>& args);
std::string captureUsageText();

// Runs the capture; returns the exit status trccapture ends with.
int runCapture(const CaptureArguments& args);

// The status trccapture ends with when it fails itself (not the program).
inline constexpr int kCaptureFailed = 125;

}  // namespace tools
