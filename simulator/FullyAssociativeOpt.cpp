// Fully associative OPT stack: the chain of ever later next uses above the
// referenced line shifts down one link, found link by link in a max tree.
#include "simulator/FullyAssociativeOpt.h"

#include <algorithm>

namespace sim {

FullyAssociativeOpt::FullyAssociativeOpt(std::uint32_t lineLog2, std::uint64_t mostLines)
    : lineLog2_(lineLog2), capacity_(static_cast<std::size_t>(mostLines)), leaves_(1) {
    while (leaves_ < capacity_) leaves_ *= 2;
    slotAt_ = ZeroedTable<std::uint32_t>(capacity_);
    tree_ = ZeroedTable<std::uint32_t>(2 * leaves_);
    histogram_.hits.assign(capacity_, 0);
}

void FullyAssociativeOpt::setNext(std::size_t at, std::uint32_t next) {
    std::size_t i = leaves_ + at;
    tree_[i] = next;
    for (i /= 2; i >= 1; i /= 2) {
        const std::uint32_t m = std::max(tree_[2 * i], tree_[2 * i + 1]);
        if (tree_[i] == m) break;
        tree_[i] = m;
    }
}

std::size_t FullyAssociativeOpt::firstLaterThan(std::size_t from, std::uint32_t next) const {
    if (from >= leaves_) return leaves_;
    std::size_t i = leaves_ + from;
    // Climb to the first subtree to the right of `from` that holds a later use.
    while (tree_[i] <= next) {
        while (i & 1) i /= 2;  // a right child: its parent is done with
        if (i == 0) return leaves_;
        ++i;
    }
    while (i < leaves_) {
        i *= 2;
        if (tree_[i] <= next) ++i;
    }
    return i - leaves_;
}

void FullyAssociativeOpt::place(std::size_t at, std::uint32_t slot, std::uint32_t next) {
    slotAt_[at] = slot;
    placeOf_[slot] = static_cast<std::uint32_t>(at);
    setNext(at, next);
}

void FullyAssociativeOpt::consume(const std::uint32_t* addresses, const std::uint32_t* nextUse,
                                  std::size_t count) {
    histogram_.references += count;
    std::uint64_t* const hits = histogram_.hits.data();
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        const std::uint32_t next = nextUse[k];
        bool inserted = false;
        const std::uint32_t slot = lines_.at(line, static_cast<std::uint32_t>(placeOf_.size()), inserted);
        if (inserted) placeOf_.push_back(kNowhere);
        const std::uint32_t was = placeOf_[slot];
        if (was == 0) {
            ++hits[0];
            setNext(0, next);
            continue;
        }
        if (filled_ == 0) {
            place(0, slot, next);
            filled_ = 1;
            continue;
        }
        // The line's old place, or one past the bottom when it is not in the stack.
        const std::size_t end = was == kNowhere ? filled_ : was;
        std::uint32_t carriedSlot = slotAt_[0];
        std::uint32_t carriedNext = tree_[leaves_];
        place(0, slot, next);
        std::size_t at = 0;
        while (carriedNext != kNever) {
            const std::size_t later = firstLaterThan(at + 1, carriedNext);
            if (later >= end) break;
            const std::uint32_t s = slotAt_[later];
            const std::uint32_t n = tree_[leaves_ + later];
            place(later, carriedSlot, carriedNext);
            carriedSlot = s;
            carriedNext = n;
            at = later;
        }
        if (was != kNowhere) {
            ++hits[was];
        } else if (filled_ < capacity_) {
            ++filled_;
        } else {
            placeOf_[carriedSlot] = kNowhere;  // carried below the largest cache
            continue;
        }
        place(end, carriedSlot, carriedNext);
    }
}

}  // namespace sim
