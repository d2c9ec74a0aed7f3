// Fully associative LRU stack distances over a window of the most recent lines.
#include "simulator/FullyAssociativeLru.h"

#include <algorithm>

namespace sim {

// The room for times is a multiple of the window, so that compactions, which
// look up every kept line, come seldom.
FullyAssociativeLru::FullyAssociativeLru(std::uint32_t lineLog2, std::uint64_t mostLines)
    : lineLog2_(lineLog2),
      window_(static_cast<std::uint32_t>(mostLines)),
      times_(static_cast<std::uint32_t>(std::max<std::uint64_t>(64, 8 * mostLines))),
      owner_(times_),
      marks_(times_) {
    histogram_.hits.assign(window_, 0);
}

// Renumbers the marks 0, 1, 2 ... in their order.
void FullyAssociativeLru::compact() {
    std::uint32_t live = 0;
    for (std::uint32_t t = marks_.nextMarked(oldest_, now_); t < now_; t = marks_.nextMarked(t + 1, now_)) {
        const std::uint32_t line = owner_[t];
        owner_[live] = line;
        *lastUse_.find(line) = live;
        ++live;
    }
    marks_.reset(times_);
    for (std::uint32_t t = 0; t < live; ++t) marks_.mark(t);
    now_ = live;
    oldest_ = 0;
}

void FullyAssociativeLru::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    histogram_.references += count;
    std::uint64_t* const hits = histogram_.hits.data();
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        // The line just used is on top of the stack; nothing moves.
        if (line == previousLine_ && havePrevious_) {
            ++hits[0];
            continue;
        }
        havePrevious_ = true;
        previousLine_ = line;
        if (now_ == times_) compact();
        bool fresh = false;
        std::uint32_t& last = lastUse_.at(line, now_, fresh);
        if (!fresh) {
            ++hits[marks_.countAfter(last, now_)];  // distance - 1: the kept lines used since
            marks_.unmark(last);
            last = now_;
        } else if (lastUse_.size() > window_) {
            // The least recent kept line falls out of reach of every cache.
            oldest_ = marks_.nextMarked(oldest_, now_);
            marks_.unmark(oldest_);
            lastUse_.erase(owner_[oldest_]);
        }
        marks_.mark(now_);
        owner_[now_] = line;
        ++now_;
    }
}

}  // namespace sim
