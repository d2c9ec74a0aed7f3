// The progress line and the terminal test behind it.
#include "tools/ProgressLine.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tools {

ProgressLine::ProgressLine(std::FILE* stream, bool enabled, const char* doing)
    : stream_(stream), enabled_(enabled), doing_(doing) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::update(std::int64_t records) {
    // Redrawn each time the count passes a multiple of kStep (the counts come a block at a time).
    if (!enabled_ || records / kStep == shownStep_) {
        return;
    }
    shownStep_ = records / kStep;
    std::fprintf(stream_, "\r%s: %lld records so far...", doing_, static_cast<long long>(shownStep_ * kStep));
    std::fflush(stream_);
    shown_ = true;
}

void ProgressLine::finish() {
    if (shown_) {
        std::fprintf(stream_, "\r%60s\r", "");
        std::fflush(stream_);
        shown_ = false;
    }
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

}  // namespace tools
