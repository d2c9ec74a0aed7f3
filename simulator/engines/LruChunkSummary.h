// One chunk of a fully associative LRU run, worked out on its own: a reference
// whose line was used before in the chunk has all it needs there, so its stack
// distance is exact; the first reference to each line is left, in order, for
// the window of the stack before the chunk (see LruChunkMerge), with the
// chunk's last lines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulator/engines/LineMap.h"
#include "simulator/engines/LruWindow.h"
#include "simulator/engines/MarkCounter.h"

namespace sim {

struct LruChunkSummary {
    std::vector<std::uint32_t> hits;  // hits[d - 1]: references at distance d within the chunk (fewer than 2^32)
    // Each line's first reference in the chunk, in order; at most the window of
    // them, since a later one comes after a window of other lines and misses.
    std::vector<std::uint32_t> firsts;
    std::vector<std::uint32_t> tail;  // the chunk's most recent lines, at most the window, least recent first
};

// Depths counted by the powers of two that bound them: depth d in slot k when
// 2^(k-1) < d <= 2^k, which tells the hits of every cache of a power-of-two
// size exactly and keeps the counts in a few cache lines.
inline std::size_t powerOfTwoSlot(std::uint32_t depth) { return static_cast<std::size_t>(std::bit_width(depth - 1)); }

// Folds counts by depth (hits[d - 1]) into counts by those slots, in place.
void foldIntoPowersOfTwo(std::vector<std::uint32_t>& hits);

// Summarises chunks one after another, keeping its tables from one to the next.
class LruChunkSummariser {
public:
    // `lines` has no line twice in a row; distances beyond `window` are not counted.
    void summarise(const std::uint32_t* lines, std::size_t count, std::uint32_t window, LruChunkSummary& summary);

    // The same for a cache of exactly `window` lines, where only its hits
    // count, all in hits[0]: just the window's lines are kept as it goes, a
    // line pushed deeper leaves it, and a reference hits when its line is
    // still there, with nothing counted.
    void summariseOneSize(const std::uint32_t* lines, std::size_t count, std::uint32_t window,
                          LruChunkSummary& summary);

private:
    LineMap lastUse_;    // line -> its last place in the chunk
    MarkCounter marks_;  // a mark at the last place of each line
    LruWindow kept_{1};  // for one size: the chunk's most recent lines
};

}  // namespace sim
