// The segmented LRU stack: moves at the segment bottoms above the hit.
#include "simulator/engines/FewSizesLru.h"

#include <algorithm>
#include <bit>

namespace sim {

FewSizesLru::FewSizesLru(std::uint32_t lineLog2, std::vector<std::uint64_t> sizes)
    : FewSizesStack<FewSizesLruNode>(lineLog2, std::move(sizes)),
      bottoms_(sizes_.size(), kNoNode),
      frontMost_(static_cast<std::size_t>(std::min<std::uint64_t>(kFront, sizes_.front()))) {}

void FewSizesLru::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    histogram_.references += count;
    std::uint64_t frontHits = 0;
    std::uint32_t heldMask = (1u << frontHeld_) - 1;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        // Most references find their line among the few on top, within the first
        // segment: it moves to the top, and no segment changes.
        std::uint32_t found = 0;
        for (std::size_t i = 0; i < kFront; ++i) found |= std::uint32_t{frontLines_[i] == line} << i;
        found &= heldMask;
        if (found) {
            ++frontHits;
            const auto i = static_cast<std::size_t>(std::countr_zero(found));
            if (i == 0) continue;
            const std::uint32_t x = frontNodes_[i];
            if (bottoms_[0] == x) bottoms_[0] = nodes_[x].up;
            unlink(x);
            pushTop(x);
            shiftFront(i, line, x);
            continue;
        }
        shiftFront(frontMost_ - 1, line, reference(line));
        if (frontHeld_ < frontMost_) heldMask = (1u << ++frontHeld_) - 1;
    }
    segmentHits_[0] += frontHits;
}

// Places 1 .. i of the front take the lines of 0 .. i - 1, and place 0 takes this one.
void FewSizesLru::shiftFront(std::size_t i, std::uint32_t line, std::uint32_t node) {
    for (; i > 0; --i) {
        frontLines_[i] = frontLines_[i - 1];
        frontNodes_[i] = frontNodes_[i - 1];
    }
    frontLines_[0] = line;
    frontNodes_[0] = node;
}

std::uint32_t FewSizesLru::reference(std::uint32_t line) {
    const std::size_t segments = sizes_.size();
    std::size_t s;
    const std::uint32_t x = locate(line, s);
    if (s < segments) {
        // Its segment loses it from its bottom place: the line above takes that place.
        if (bottoms_[s] == x) bottoms_[s] = nodes_[x].up;
        unlink(x);
    } else {
        ++held_;
    }
    pushTop(x);
    nodes_[x].segment = 0;
    // Every segment above s was pushed down by one: its bottom line goes to the next.
    for (std::size_t j = 0; j < s && j < segments; ++j) {
        const std::uint32_t b = bottoms_[j];
        if (b == kNoNode) {
            // Filled just now, for the first time.
            if (held_ == sizes_[j]) bottoms_[j] = bottom_;
            break;
        }
        nodes_[b].segment = static_cast<std::uint32_t>(j + 1);
        bottoms_[j] = nodes_[b].up;
    }
    // Pushed beyond the largest size: it leaves.
    if (held_ > sizes_.back()) {
        const std::uint32_t out = bottom_;
        unlink(out);
        drop(out);
        --held_;
    }
    return x;
}

void FewSizesLru::unlink(std::uint32_t n) {
    FewSizesLruNode& node = nodes_[n];
    if (node.up != kNoNode)
        nodes_[node.up].down = node.down;
    else
        top_ = node.down;
    if (node.down != kNoNode)
        nodes_[node.down].up = node.up;
    else
        bottom_ = node.up;
    node.up = node.down = kNoNode;
}

void FewSizesLru::pushTop(std::uint32_t n) {
    nodes_[n].up = kNoNode;
    nodes_[n].down = top_;
    if (top_ != kNoNode)
        nodes_[top_].up = n;
    else
        bottom_ = n;
    top_ = n;
}

}  // namespace sim
