// The window of the most recent lines of a fully associative LRU stack: its
// lines, each with the time of its last use, marked in a counter, so that the
// lines used since a line's last use are counted in a few steps.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/LineMap.h"
#include "simulator/engines/MarkCounter.h"

namespace sim {

class LruWindow {
public:
    explicit LruWindow(std::uint32_t window) { reset(window); }

    // Empties it for a window of `window` lines, to which at most `mostAdmitted`
    // lines will be used or admitted before the next reset, `firstLines` of them at once.
    void reset(std::uint32_t window, std::uint64_t mostAdmitted = ~std::uint64_t{0}, std::uint32_t firstLines = 0);

    // A reference to `line`, which then is the most recent line: 1 when it was
    // in the window, else 0. Its marks are not counted, so the window may not
    // be asked for distances (take) until the next reset.
    std::uint32_t use(std::uint32_t line) {
        if (now_ == times_) compact();
        std::uint32_t found = 0;
        if (std::uint32_t* last = lastUse_.find(line)) {
            found = 1;
            marks_.unmarkUncounted(*last);
            *last = now_;
        } else {
            if (lastUse_.size() == window_) dropOldest<false>();
            bool inserted = false;
            lastUse_.at(line, now_, inserted);
        }
        marks_.markUncounted(now_);
        owner_[now_] = line;
        ++now_;
        return found;
    }

    // Starts fetching what a use, take or admission of `line` a few steps later looks up.
    void prefetch(std::uint32_t line) const { lastUse_.prefetch(line); }

    std::size_t size() const { return lastUse_.size(); }
    // Its lines, least recent first, appended to `out`.
    void appendLines(std::vector<std::uint32_t>& out) const;

    // The stack distance of `line` for a reference that comes after `before`
    // other distinct lines, all used since the window was last brought up to
    // date; 0 when beyond the window. The line leaves the window: it comes back
    // with admit().
    std::uint32_t take(std::uint32_t line, std::uint32_t before) { return takeOut<true>(line, before); }

    // The same for a line that admit() brings back next: it leaves the stack,
    // but keeps its entry in the line table for admit to find and set again,
    // which spares the table an erasure and an insertion.
    std::uint32_t lift(std::uint32_t line, std::uint32_t before) { return takeOut<false>(line, before); }

    // For lookups side by side, the window left as it is: the time of the last
    // use of `line`, kNotKept when it is not in the window; and the marks after
    // that time (the lines used since), counted up to at least `enough`.
    static constexpr std::uint32_t kNotKept = LineMap::kFree;
    std::uint32_t lastUseOf(std::uint32_t line) const {
        const std::uint32_t* last = lastUse_.find(line);
        return last ? *last : kNotKept;
    }
    std::uint32_t usedSince(std::uint32_t time, std::uint32_t enough) const {
        return marks_.countAfter(time, now_, enough);
    }
    // Lifts `line`, when in the window, without counting its distance.
    void liftUncounted(std::uint32_t line) {
        if (const std::uint32_t* last = lastUse_.find(line)) {
            marks_.unmark(*last);
            ++lifted_;
        }
    }

    // The same as lifting those of `lines` that are in the window and admitting
    // them all, one lookup a line, when no line has to leave the window for them.
    void readmit(const std::uint32_t* lines, std::size_t count);

    // Makes `lines` (distinct, none in the window but those lifted since the
    // last admission, all of which they hold, least recent first) the most
    // recent lines, and lets the oldest go beyond the window.
    void admit(const std::uint32_t* lines, std::size_t count);

private:
    template <bool kCounted>
    void dropOldest() {
        oldest_ = marks_.nextMarked(oldest_, now_);
        if constexpr (kCounted)
            marks_.unmark(oldest_);
        else
            marks_.unmarkUncounted(oldest_);
        lastUse_.erase(owner_[oldest_]);
    }
    template <bool kErase>
    std::uint32_t takeOut(std::uint32_t line, std::uint32_t before);
    void compact();
    void roomForOwners();
    static std::uint64_t roomFor(std::uint64_t lines);  // room for times wanted with `lines` kept

    std::uint32_t window_ = 0;
    std::uint32_t times_ = 0;           // room for times before a compaction
    std::uint32_t mostTimes_ = 0;       // the most room it grows to
    LineMap lastUse_{12, true};         // kept line -> the time of its last use; its millions of lines kept dense
    std::vector<std::uint32_t> owner_;  // time -> the line last used then
    DeepMarkCounter marks_;             // the last-use times of kept lines
    std::vector<std::uint32_t> ranks_;  // for compact: the marks before each word of times
    std::uint32_t now_ = 0;             // the next time to hand out
    std::uint32_t oldest_ = 0;          // no mark lies before it
    std::uint32_t lifted_ = 0;          // lines lifted out and not yet admitted again, unmarked in the table
};

}  // namespace sim
