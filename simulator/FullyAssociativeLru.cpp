// Fully associative LRU stack distances with a Fenwick tree over last-use times.
#include "simulator/FullyAssociativeLru.h"

#include <algorithm>

namespace sim {

FullyAssociativeLru::FullyAssociativeLru(std::uint32_t lineLog2, std::uint64_t mostLines,
                                         std::uint32_t initialTimes)
    : lineLog2_(lineLog2), mostLines_(mostLines) {
    std::uint32_t size = 4;
    while (size < initialTimes) size *= 2;
    owner_.assign(size, kNone);
    tree_.assign(size + 1, 0);
    histogram_.hits.assign(static_cast<std::size_t>(mostLines), 0);
}

std::uint32_t FullyAssociativeLru::marksUpTo(std::uint32_t time) const {
    std::uint32_t sum = 0;
    for (std::uint32_t i = time + 1; i > 0; i &= i - 1) sum += tree_[i];
    return sum;
}

void FullyAssociativeLru::addMark(std::uint32_t time, int delta) {
    const auto n = static_cast<std::uint32_t>(tree_.size() - 1);
    for (std::uint32_t i = time + 1; i <= n; i += i & (0u - i)) tree_[i] += static_cast<std::uint32_t>(delta);
}

// Renumbers the live marks 0, 1, 2 ... in their order, and doubles the room
// when they would fill more than half of it, so that compactions stay rare.
void FullyAssociativeLru::compact() {
    std::uint32_t live = 0;
    for (std::uint32_t t = 0; t < now_; ++t) {
        const std::uint32_t slot = owner_[t];
        if (slot == kNone) continue;
        owner_[live] = slot;
        lastUse_[slot] = live;
        ++live;
    }
    std::size_t size = owner_.size();
    while (2 * std::size_t{live} > size) size *= 2;
    owner_.resize(size);
    std::fill(owner_.begin() + live, owner_.end(), kNone);
    tree_.assign(size + 1, 0);
    // A Fenwick node i covers times (i - lowbit(i), i]; the first `live` times are marked.
    for (std::size_t i = 1; i <= size; ++i) {
        const std::size_t low = i - (i & (0 - i));
        tree_[i] = static_cast<std::uint32_t>(std::min<std::size_t>(i, live) - std::min<std::size_t>(low, live));
    }
    now_ = live;
}

void FullyAssociativeLru::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    histogram_.references += count;
    std::uint64_t* const hits = histogram_.hits.data();
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        // The line just used is on top of the stack; nothing moves.
        if (havePrevious_ && line == previousLine_) {
            ++hits[0];
            continue;
        }
        havePrevious_ = true;
        previousLine_ = line;
        if (now_ == owner_.size()) compact();
        bool inserted = false;
        const std::uint32_t slot = lines_.at(line, static_cast<std::uint32_t>(lastUse_.size()), inserted);
        if (inserted) {
            lastUse_.push_back(kNone);
        } else {
            const std::uint32_t last = lastUse_[slot];
            const std::uint64_t distance = std::uint64_t{marks_} - marksUpTo(last) + 1;
            if (distance <= mostLines_) ++hits[distance - 1];
            addMark(last, -1);
            owner_[last] = kNone;
            --marks_;
        }
        addMark(now_, +1);
        owner_[now_] = slot;
        lastUse_[slot] = now_;
        ++now_;
        ++marks_;
    }
}

}  // namespace sim
