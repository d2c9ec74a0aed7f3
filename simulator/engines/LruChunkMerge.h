// A chunk's summary against the window of the stack as it stood before the
// chunk: the chunk's first references are resolved against that window,
// counting the lines the chunk referenced before them; then, merging in order,
// the chunk's last lines go on top.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/LruChunkSummary.h"
#include "simulator/engines/LruWindow.h"

namespace sim {

class LruChunkMerge {
public:
    explicit LruChunkMerge(std::uint32_t window) : windowSize_(window), window_(window) {}

    // Makes the window `lines` (distinct, least recent first, at most the
    // window), with room for `mostAdmitted` lines admitted before the next restart.
    void restart(const std::vector<std::uint32_t>& lines, std::uint64_t mostAdmitted = ~std::uint64_t{0});

    // Adds the stack distances of the chunk's first references to hits
    // (hits[d - 1], one per depth up to the window, or by powerOfTwoSlot); they leave the window.
    void resolveFirsts(const LruChunkSummary& summary, std::uint64_t* hits, bool byPowersOfTwo = false);

    // Adds all the chunk's stack distances to hits (the summary's counted as
    // the hits are) and brings the window up to the end of the chunk.
    void merge(const LruChunkSummary& summary, std::uint64_t* hits, bool byPowersOfTwo = false);

    // The lines in the window now.
    std::size_t lines() const { return window_.size(); }

private:
    // With kLift, the lines stay in the window's table for the tail to bring back.
    template <bool kLift>
    void resolve(const LruChunkSummary& summary, std::uint64_t* hits, bool byPowersOfTwo);

    std::uint32_t windowSize_;
    LruWindow window_;
};

}  // namespace sim
