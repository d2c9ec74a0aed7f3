// The OPT stack segment in blocks of fixed places, walked on their bounds.
#include "simulator/engines/OptBlockStack.h"

#include <algorithm>

namespace sim {

OptBlockStack::OptBlockStack(std::uint64_t room) : room_(room) {}

std::uint64_t OptBlockStack::bytes() const {
    return (places_.capacity() + 2 * blockMost_.capacity() + 2 * groupMost_.capacity()) * sizeof(std::uint32_t);
}

void OptBlockStack::boundBlock(std::size_t block, opthead::Bounds b) {
    blockMost_[block] = b.most;
    blockLeast_[block] = b.lowLess1 + 1;
}

void OptBlockStack::boundGroup(std::size_t group) {
    // The group's blocks stand together, as many as the head's steps take.
    groupMost_[group] = opthead::bounds(blockMost_.data() + group * kGroup).most;
    groupLow_[group] = opthead::bounds(blockLeast_.data() + group * kGroup).lowLess1;
    stale_ = true;
}

std::uint64_t OptBlockStack::reference(std::uint32_t time, std::uint32_t carried, std::uint32_t& spill, bool& spilled) {
    if (stale_) {
        most_ = *std::max_element(groupMost_.begin(), groupMost_.end());
        low_ = *std::min_element(groupLow_.begin(), groupLow_.end());
        stale_ = false;
    }
    // Every value here is a next use not before `time`, so the earliest less
    // one is time - 1 just where the line is here.
    const std::uint32_t lineLow = time - 1;
    spilled = false;
    if (low_ != lineLow && most_ <= carried) {
        // Nothing moves, and what comes down goes on as it came.
        if (size_ == room_) {
            spill = carried;
            spilled = true;
            return kAbsent;
        }
    } else {
        for (std::size_t g = 0; g < groupMost_.size(); ++g) {
            if (groupLow_[g] != lineLow && groupMost_[g] <= carried) continue;
            const std::size_t to = std::min(places_.size() / kBlock, (g + 1) * kGroup);
            for (std::size_t b = g * kGroup; b < to; ++b) {
                std::uint32_t* const places = places_.data() + b * kBlock;
                // The line is here just where the block's earliest value is its time.
                if (blockLeast_[b] == time) {
                    const opthead::Step step = opthead::step<true>(places, time, carried);
                    boundBlock(b, step.bounds);
                    boundGroup(g);
                    return b * kBlock + step.at;
                }
                if (blockMost_[b] > carried) {
                    const opthead::Step step = opthead::step<true, false>(places, time, carried);
                    carried = step.out;
                    boundBlock(b, step.bounds);
                }
            }
            boundGroup(g);
        }
        if (size_ == room_) {
            spill = carried;
            spilled = true;
            return kAbsent;
        }
    }
    // The line is not here and there is room: what is carried takes the next
    // place, in a new block when the last is full; so memory follows the lines held.
    const std::size_t at = static_cast<std::size_t>(size_++);
    if (at == places_.size()) {
        places_.resize(places_.size() + kBlock, 0);
        if (places_.size() > groupMost_.size() * kGroup * kBlock) {
            blockMost_.resize(blockMost_.size() + kGroup, 0);
            blockLeast_.resize(blockLeast_.size() + kGroup, 0);
            groupMost_.push_back(0);
            groupLow_.push_back(~0u);
        }
    }
    places_[at] = carried;
    blockMost_[at / kBlock] = std::max(blockMost_[at / kBlock], carried);
    if (carried - 1 < blockLeast_[at / kBlock] - 1) blockLeast_[at / kBlock] = carried;
    boundGroup(at / kBlock / kGroup);
    return kAbsent;
}

}  // namespace sim
