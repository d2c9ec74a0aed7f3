// A chunk's first references against the window before it, then its own last
// lines on top.
#include "simulator/engines/LruChunkMerge.h"

#include <algorithm>

namespace sim {

// How far ahead the window's line table is fetched: its lookups miss the cache.
constexpr std::size_t kAhead = 16;

namespace {

// A hit at stack distance `distance`, counted at its depth or by its power of two.
void countHit(std::uint64_t* hits, std::uint32_t distance, bool byPowersOfTwo) {
    ++hits[byPowersOfTwo ? powerOfTwoSlot(distance) : distance - 1];
}

}  // namespace

void LruChunkMerge::restart(const std::vector<std::uint32_t>& lines, std::uint64_t mostAdmitted) {
    window_.reset(windowSize_, mostAdmitted, static_cast<std::uint32_t>(lines.size()));
    window_.admit(lines.data(), lines.size());
}

void LruChunkMerge::resolveFirsts(const LruChunkSummary& summary, std::uint64_t* hits, bool byPowersOfTwo) {
    resolve<false>(summary, hits, byPowersOfTwo);
}

template <bool kLift>
void LruChunkMerge::resolve(const LruChunkSummary& summary, std::uint64_t* hits, bool byPowersOfTwo) {
    const std::vector<std::uint32_t>& firsts = summary.firsts;
    for (std::size_t a = 0; a < firsts.size(); ++a) {
        if (a + kAhead < firsts.size()) window_.prefetch(firsts[a + kAhead]);
        // The a lines first referenced before it in the chunk are all above it now.
        const std::uint32_t before = a < windowSize_ ? static_cast<std::uint32_t>(a) : windowSize_;
        const std::uint32_t distance = kLift ? window_.lift(firsts[a], before) : window_.take(firsts[a], before);
        if (distance) countHit(hits, distance, byPowersOfTwo);
    }
}

void LruChunkMerge::merge(const LruChunkSummary& summary, std::uint64_t* hits, bool byPowersOfTwo) {
    // A chunk of fewer lines than the window holds all of them in its tail,
    // the same lines as its first references: those go back in as they are.
    if (summary.tail.size() < windowSize_)
        resolve<true>(summary, hits, byPowersOfTwo);
    else
        resolve<false>(summary, hits, byPowersOfTwo);
    window_.admit(summary.tail.data(), summary.tail.size());
    for (std::size_t d = 0; d < summary.hits.size(); ++d) hits[d] += summary.hits[d];
}

void LruChunkMerge::startFinding(LruChunkSummary& summary, Found& found) const {
    found.usedSince.swap(summary.firsts);
    summary.firsts.clear();
    found.lines = window_.size();
}

void LruChunkMerge::find(std::size_t begin, std::size_t end, Found& found) const {
    std::uint32_t* const firsts = found.usedSince.data();  // lines until looked up
    for (std::size_t a = begin; a < end; ++a) {
        if (a + kAhead < end) window_.prefetch(firsts[a + kAhead]);
        const std::uint32_t last = window_.lastUseOf(firsts[a]);
        firsts[a] = last == LruWindow::kNotKept ? kNotFound : window_.usedSince(last, windowSize_);
    }
}

// The tail holds the lines first referenced: those in the window leave it,
// then all come back on top; in one step when none has to leave the window for them.
void LruChunkMerge::pass(const LruChunkSummary& summary, const Found& found) {
    const std::vector<std::uint32_t>& tail = summary.tail;
    const auto kept = static_cast<std::size_t>(
        std::count_if(found.usedSince.begin(), found.usedSince.end(), [](std::uint32_t n) { return n != kNotFound; }));
    if (window_.size() + (tail.size() - kept) <= windowSize_) {
        window_.readmit(tail.data(), tail.size());
        return;
    }
    for (std::size_t k = 0; k < tail.size(); ++k) {
        if (k + kAhead < tail.size()) window_.prefetch(tail[k + kAhead]);
        window_.liftUncounted(tail[k]);
    }
    window_.admit(tail.data(), tail.size());
}

// Of the lines used since a first reference's line, those first referenced
// earlier in the chunk are above it already, among the `a` before it: they
// are the earlier ones used later, that is with fewer lines used since. Each
// is marked here at the place of its count, from the end, so that those with
// fewer come after it. One with at least the window's worth is deeper than
// every cache, above no line of a cache: it is left out.
void LruChunkMerge::countFound(const Found& found, std::uint32_t window, MarkCounter& marks, std::uint64_t* hits,
                               bool byPowersOfTwo) {
    const std::uint32_t places = placesFor(found, window);
    const std::size_t count = found.usedSince.size();
    for (std::size_t a = 0; a < count; ++a) {
        const std::uint32_t since = found.usedSince[a];
        if (since >= places) continue;
        const std::uint32_t place = places - 1 - since;
        const std::uint32_t above = marks.countAfter(place, places);
        marks.mark(place);
        // At most the window of first references: a < window.
        const std::uint64_t depth = std::uint64_t{since} - above + a;
        if (depth < window) {
            countHit(hits, static_cast<std::uint32_t>(depth + 1), byPowersOfTwo);
        }
    }
    for (const std::uint32_t since : found.usedSince)
        if (since < places) marks.unmark(places - 1 - since);
}

}  // namespace sim
