// The progress line and the terminal test behind it.
#include "tools/ProgressLine.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tools {

ProgressLine::ProgressLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::update(std::int64_t records) {
    if (!enabled_ || records == 0 || records % kStep != 0) {
        return;
    }
    std::fprintf(stream_, "\rConverting: %lld records so far...", static_cast<long long>(records));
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
