// The window of the most recent lines of a fully associative LRU stack.
#include "simulator/engines/LruWindow.h"

#include <algorithm>

namespace sim {

// How far ahead admissions fetch the line table, whose lookups miss the cache.
constexpr std::size_t kAhead = 16;
// The room for times at the least, and at the start.
constexpr std::uint64_t kLeastRoom = 4096;
constexpr std::uint32_t kFirstRoom = 1u << 16;

// Times free after a compaction: seven for each line kept, so that
// compactions, which look up every kept line, come seldom; but past a few
// million no more than one for each, which keeps the times of a window of
// millions of lines to a few bytes a line, at a lookup for each time used.
constexpr std::uint64_t kMostFreeRoom = std::uint64_t{1} << 21;
// The kept lines from which a compaction walks the line table rather than
// looking them up: fewer fit in the cache, or leave most of the table empty.
constexpr std::size_t kLeastWalkedLines = std::size_t{1} << 18;

std::uint64_t LruWindow::roomFor(std::uint64_t lines) {
    return lines + std::max(lines, std::min(7 * lines, kMostFreeRoom));
}

// The room for times is that for the lines kept, and some thousands at
// least; but no more than the lines to come (used or admitted), which then
// never need a compaction. It starts small and grows with the lines kept (see
// compact), so that a large window that few lines reach costs only what they need.
void LruWindow::reset(std::uint32_t window, std::uint64_t mostAdmitted, std::uint32_t firstLines) {
    window_ = window;
    const std::uint64_t room = std::min(std::max(kLeastRoom, roomFor(window)), mostAdmitted);
    mostTimes_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(room, 1));
    times_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(mostTimes_, std::max<std::uint64_t>(kFirstRoom, 8 * std::uint64_t{firstLines})));
    roomForOwners();
    lastUse_.clear();
    marks_.reset(times_);
    now_ = 0;
    oldest_ = 0;
    lifted_ = 0;
}

template <bool kErase>
std::uint32_t LruWindow::takeOut(std::uint32_t line, std::uint32_t before) {
    std::uint32_t* last = lastUse_.find(line);
    if (!last) return 0;
    std::uint32_t distance = 0;
    if (before < window_) {
        const std::uint32_t since = marks_.countAfter(*last, now_, window_ - before);
        if (before + since < window_) distance = before + since + 1;
    }
    marks_.unmark(*last);
    if constexpr (kErase)
        lastUse_.erase(line);
    else
        ++lifted_;
    return distance;
}

template std::uint32_t LruWindow::takeOut<true>(std::uint32_t, std::uint32_t);
template std::uint32_t LruWindow::takeOut<false>(std::uint32_t, std::uint32_t);

void LruWindow::admit(const std::uint32_t* lines, std::size_t count) {
    const std::size_t room = count >= window_ ? 0 : window_ - count;
    // Lifted lines are in the table, not in the stack: they come back among these.
    while (lastUse_.size() - lifted_ > room) dropOldest<true>();
    lifted_ = 0;
    for (std::size_t k = count > window_ ? count - window_ : 0; k < count; ++k) {
        if (k + kAhead < count) lastUse_.prefetch(lines[k + kAhead]);
        if (now_ == times_) compact();
        bool inserted = false;
        lastUse_.at(lines[k], now_, inserted) = now_;
        marks_.mark(now_);
        owner_[now_] = lines[k];
        ++now_;
    }
}

void LruWindow::readmit(const std::uint32_t* lines, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) lastUse_.prefetch(lines[k + kAhead]);
        if (now_ == times_) compact();
        bool inserted = false;
        std::uint32_t& last = lastUse_.at(lines[k], now_, inserted);
        if (!inserted) {
            marks_.unmark(last);
            last = now_;
        }
        marks_.mark(now_);
        owner_[now_] = lines[k];
        ++now_;
    }
}

void LruWindow::appendLines(std::vector<std::uint32_t>& out) const {
    for (std::uint32_t t = marks_.nextMarked(oldest_, now_); t < now_; t = marks_.nextMarked(t + 1, now_))
        out.push_back(owner_[t]);
}

// Exactly the room for times_: a plain resize would double the room of
// millions of times it had, for a growth of a few percent.
void LruWindow::roomForOwners() {
    if (owner_.size() >= times_) return;
    owner_.reserve(times_);
    owner_.resize(times_);
}

// Renumbers the marks 0, 1, 2 ... in their order, with more room when the
// window is still filling. A window of many lines walks its table instead of
// looking each kept line up, which would miss the cache at every line: a
// kept line's new time is the count of marks before its old one, read off
// counts by word. Only lines whose time is marked are kept lines; any other
// entry is a line lifted out, whose time its admission sets again.
void LruWindow::compact() {
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(roomFor(lastUse_.size()), mostTimes_));
    if (wanted > times_) {
        times_ = wanted;
        roomForOwners();
    }
    const bool walkTable = lastUse_.size() >= kLeastWalkedLines;
    if (walkTable) {
        marks_.ranks(now_, ranks_);
        lastUse_.forEachValue([&](std::uint32_t& time) {
            if (time < now_ && marks_.marked(time)) time = marks_.rankOf(time, ranks_);
        });
    }
    std::uint32_t live = 0;
    for (std::uint32_t t = marks_.nextMarked(oldest_, now_); t < now_; t = marks_.nextMarked(t + 1, now_)) {
        const std::uint32_t line = owner_[t];
        owner_[live] = line;
        if (!walkTable) *lastUse_.find(line) = live;
        ++live;
    }
    marks_.reset(times_);
    for (std::uint32_t t = 0; t < live; ++t) marks_.mark(t);
    now_ = live;
    oldest_ = 0;
}

}  // namespace sim
