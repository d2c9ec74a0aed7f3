// The window of the most recent lines of a fully associative LRU stack: its
// lines, each with the time of its last use, marked in a counter, so that the
// lines used since a line's last use are counted in a few steps.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/LineMap.h"
#include "simulator/engines/MarkCounter.h"

namespace sim {

class LruWindow {
public:
    explicit LruWindow(std::uint32_t window) { reset(window); }

    // Empties it for a window of `window` lines, to which at most `mostAdmitted`
    // lines will be used or admitted before the next reset.
    void reset(std::uint32_t window, std::uint64_t mostAdmitted = ~std::uint64_t{0});

    // The stack distance of `line` for a reference that comes after `before`
    // other distinct lines, all used since the window was last brought up to
    // date; 0 when beyond the window. The line leaves the window: it comes back
    // with admit().
    std::uint32_t take(std::uint32_t line, std::uint32_t before);

    // Makes `lines` (distinct, none in the window, least recent first) the most
    // recent lines, and lets the oldest go beyond the window.
    void admit(const std::uint32_t* lines, std::size_t count);

private:
    void dropOldest();
    void compact();

    std::uint32_t window_ = 0;
    std::uint32_t times_ = 0;           // room for times before a compaction
    LineMap lastUse_;                   // kept line -> the time of its last use
    std::vector<std::uint32_t> owner_;  // time -> the line last used then
    MarkCounter marks_;                 // the last-use times of kept lines
    std::uint32_t now_ = 0;             // the next time to hand out
    std::uint32_t oldest_ = 0;          // no mark lies before it
};

}  // namespace sim
