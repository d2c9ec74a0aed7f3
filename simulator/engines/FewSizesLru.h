// Fully associative LRU at a few cache sizes only, as the split of a run's
// misses into capacity and conflict misses needs (the fully associative cache
// of each size of a set-associative or direct-mapped run). The stack is one
// list of the lines within reach of the largest size, cut into segments at the
// sizes; each line knows its segment. A reference moves its line to the top,
// and the line at the bottom of each segment above its own one segment down:
// a few steps per reference, and no count of the lines above it.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/FewSizes.h"

namespace sim {

struct FewSizesLruNode {
    std::uint32_t line = 0;
    std::uint32_t up = kNoNode, down = kNoNode;  // towards the top, towards the bottom
    std::uint32_t segment = 0;
};

class FewSizesLru : public FewSizesStack<FewSizesLruNode> {
public:
    // sizes: in lines, rising, none 0.
    FewSizesLru(std::uint32_t lineLog2, std::vector<std::uint64_t> sizes);
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

private:
    // The full step for a line not among the few on top; returns its node.
    std::uint32_t reference(std::uint32_t line);
    void shiftFront(std::size_t i, std::uint32_t line, std::uint32_t node);
    void unlink(std::uint32_t n);
    void pushTop(std::uint32_t n);

    std::vector<std::uint32_t> bottoms_;  // the node at the deepest place of each segment, once filled
    LineMap where_;                       // resident line -> its node
    std::uint32_t top_ = kNoNode, bottom_ = kNoNode;
    std::uint64_t held_ = 0;
    // The lines of the top places, at most the first size, and their nodes.
    static constexpr std::size_t kFront = 8;
    std::uint32_t frontLines_[kFront] = {}, frontNodes_[kFront] = {};
    std::size_t frontHeld_ = 0, frontMost_;
};

}  // namespace sim
