// A chunk's first references against the window before it, then its own last
// lines on top.
#include "simulator/engines/LruChunkMerge.h"

namespace sim {

// How far ahead the window's line table is fetched: its lookups miss the cache.
constexpr std::size_t kAhead = 16;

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
        if (distance) ++hits[byPowersOfTwo ? powerOfTwoSlot(distance) : distance - 1];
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

}  // namespace sim
