// The segmented LRU stack: moves at the segment bottoms above the hit.
#include "simulator/engines/FewSizesLru.h"

namespace sim {

FewSizesLru::FewSizesLru(std::uint32_t lineLog2, std::vector<std::uint64_t> sizes)
    : FewSizesStack<FewSizesLruNode>(lineLog2, std::move(sizes)), bottoms_(sizes_.size(), kNoNode) {}

void FewSizesLru::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    histogram_.references += count;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        // The line on top stays there.
        if (top_ != kNoNode && nodes_[top_].line == line) {
            ++segmentHits_[0];
            continue;
        }
        reference(line);
    }
}

void FewSizesLru::reference(std::uint32_t line) {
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
