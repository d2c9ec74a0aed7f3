// The converter's progress line: shown only on a terminal, rewritten in place, and only for
// inputs large enough to take a moment.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tools {

class ProgressLine {
public:
    // Draws "DOING: N records so far..." on stream when enabled; a disabled line prints nothing.
    ProgressLine(std::FILE* stream, bool enabled, const char* doing = "Converting");
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(std::int64_t records);
    // Wipes the line, so that what is printed next starts on a clean line.
    void finish();

    // Records between two redraws.
    static constexpr std::int64_t kStep = 100000;

private:
    std::FILE* stream_;
    bool enabled_;
    const char* doing_;
    std::int64_t shownStep_ = 0;
    bool shown_ = false;
};

// True when stream is a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

}  // namespace tools
