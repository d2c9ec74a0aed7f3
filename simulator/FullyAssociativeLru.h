// LRU stack distances of one fully associative stack in logarithmic time: a
// Fenwick tree marks the time of each line's last use, and the distance of a
// reference is one more than the marks after its line's previous use.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/Engine.h"
#include "simulator/LineMap.h"

namespace sim {

class FullyAssociativeLru : public Engine {
public:
    // Distances beyond mostLines are misses of every cache and are not told apart.
    // The tree starts with room for initialTimes uses and is compacted, and
    // grown with the lines, whenever it fills: its size follows the distinct
    // lines, not the trace.
    FullyAssociativeLru(std::uint32_t lineLog2, std::uint64_t mostLines, std::uint32_t initialTimes = 1u << 16);
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

    std::size_t distinctLines() const { return lines_.size(); }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    void compact();
    std::uint32_t marksUpTo(std::uint32_t time) const;  // marks at times 0..time
    void addMark(std::uint32_t time, int delta);

    unsigned lineLog2_;
    std::uint64_t mostLines_;
    LineMap lines_;                     // line -> its slot
    std::vector<std::uint32_t> lastUse_; // slot -> time of its last use
    std::vector<std::uint32_t> owner_;   // time -> slot whose last use it is, or kNone
    std::vector<std::uint32_t> tree_;    // Fenwick tree over times, 1-based
    std::uint32_t now_ = 0;              // the next time to hand out
    std::uint32_t marks_ = 0;
    std::uint32_t previousLine_ = 0;
    bool havePrevious_ = false;
};

}  // namespace sim
