// Stack distances within one chunk, and what the chunk leaves for the window.
#include "simulator/engines/LruChunkSummary.h"

#include <algorithm>

namespace sim {

// How far ahead the line table is fetched: its lookups miss the cache, and
// the references' lines are known long before.
constexpr std::uint32_t kAhead = 16;
// The depths counted at the start of a chunk.
constexpr std::size_t kFirstDepths = 4096;

// In place, so that the vector keeps its room for the next chunk: depth d + 1
// goes to a slot at or before d, which from depth 4 on is a place already read.
void foldIntoPowersOfTwo(std::vector<std::uint32_t>& hits) {
    if (hits.empty()) return;
    const std::size_t slots = powerOfTwoSlot(static_cast<std::uint32_t>(hits.size())) + 1;
    for (std::size_t d = 0; d < hits.size(); ++d) {
        const std::size_t slot = powerOfTwoSlot(static_cast<std::uint32_t>(d + 1));
        if (slot == d) continue;
        const std::uint32_t count = hits[d];
        hits[d] = 0;
        hits[slot] += count;
    }
    hits.resize(slots);
}

void LruChunkSummariser::summarise(const std::uint32_t* lines, std::size_t count, std::uint32_t window,
                                   LruChunkSummary& summary) {
    // No distance within it is longer than the chunk or the window; the counts
    // grow to the deepest distance met, which the chunk's lines bound far below that.
    const std::size_t deepest = std::min<std::size_t>(window, count);
    summary.hits.assign(std::min<std::size_t>(deepest, kFirstDepths), 0);
    summary.firsts.clear();
    summary.tail.clear();
    lastUse_.clear();
    const auto n = static_cast<std::uint32_t>(count);
    marks_.reset(n);
    // Times are places in the chunk; a mark stands at the last use of each line.
    for (std::uint32_t t = 0; t < n; ++t) {
        if (t + kAhead < n) lastUse_.prefetch(lines[t + kAhead]);
        bool fresh = false;
        std::uint32_t& last = lastUse_.at(lines[t], t, fresh);
        if (fresh) {
            if (summary.firsts.size() < window) summary.firsts.push_back(lines[t]);
        } else {
            const std::uint32_t since = marks_.countAfter(last, t, window);
            if (since >= summary.hits.size() && since < deepest)
                summary.hits.resize(std::min<std::size_t>(deepest, 2 * std::size_t{since} + 1), 0);
            if (since < window) ++summary.hits[since];  // since < count
            marks_.unmark(last);
            last = t;
        }
        marks_.mark(t);
    }
    // The last marks, newest first, then turned round.
    for (std::uint32_t t = n; t > 0 && summary.tail.size() < window;) {
        --t;
        if (marks_.marked(t)) summary.tail.push_back(lines[t]);
    }
    std::reverse(summary.tail.begin(), summary.tail.end());
}

void LruChunkSummariser::summariseOneSize(const std::uint32_t* lines, std::size_t count, std::uint32_t window,
                                          LruChunkSummary& summary) {
    summary.firsts.clear();
    summary.tail.clear();
    kept_.reset(window, count);
    std::uint64_t hits = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (kept_.use(lines[k]))
            ++hits;
        else if (summary.firsts.size() < window)
            // Until a window's worth of lines came, none left: a line not kept is new to the chunk.
            summary.firsts.push_back(lines[k]);
    }
    summary.hits.assign(1, static_cast<std::uint32_t>(hits));
    summary.tail.reserve(kept_.size());
    kept_.appendLines(summary.tail);
}

}  // namespace sim
