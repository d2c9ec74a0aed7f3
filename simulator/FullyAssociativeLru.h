// LRU stack distances of one fully associative stack. Only the lines within
// reach of the largest cache are kept (a line deeper than that is a miss of
// every cache of the run), each with the time of its last use; the distance of
// a reference is one more than the number of kept lines used since its line's
// last use, which a counter over marked times gives in a few steps.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/Engine.h"
#include "simulator/LineMap.h"
#include "simulator/MarkCounter.h"

namespace sim {

class FullyAssociativeLru : public Engine {
public:
    FullyAssociativeLru(std::uint32_t lineLog2, std::uint64_t mostLines);
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

private:
    void compact();

    unsigned lineLog2_;
    std::uint32_t window_;              // lines kept: those of the largest cache
    std::uint32_t times_;               // room for times before a compaction
    LineMap lastUse_;                   // kept line -> the time of its last use
    std::vector<std::uint32_t> owner_;  // time -> the line last used then
    MarkCounter marks_;                 // the last-use times of kept lines
    std::uint32_t now_ = 0;             // the next time to hand out
    std::uint32_t oldest_ = 0;          // no mark lies before it
    std::uint32_t previousLine_ = 0;
    bool havePrevious_ = false;
};

}  // namespace sim
