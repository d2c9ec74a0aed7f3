// Counting the distinct lines a run references, which are its compulsory misses:
// one set of the lines at the smallest line size gives every larger size too.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/Engine.h"
#include "simulator/LineMap.h"

namespace sim {

class DistinctLines : public StreamConsumer {
public:
    explicit DistinctLines(std::uint32_t smallestLineLog2) : lineLog2_(smallestLineLog2) {}
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

    // The number of distinct lines at each of the given line sizes, none smaller
    // than the one this counter was made for.
    std::vector<std::uint64_t> countsFor(const std::vector<std::uint32_t>& lineLog2s) const;

private:
    std::uint32_t lineLog2_;
    LineMap seen_;
    std::uint32_t previous_ = 0;
    bool havePrevious_ = false;
};

}  // namespace sim
