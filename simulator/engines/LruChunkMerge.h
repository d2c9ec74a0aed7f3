// The in-order half of fully associative LRU: each chunk's summary is merged
// into the window of the stack as it stood before the chunk. The chunk's first
// references are resolved against that window, counting the lines the chunk
// referenced before them; then the chunk's last lines go on top.
#pragma once

#include <cstdint>

#include "simulator/engines/LruChunkSummary.h"
#include "simulator/engines/LruWindow.h"

namespace sim {

class LruChunkMerge {
public:
    explicit LruChunkMerge(std::uint32_t window) : windowSize_(window), window_(window) {}

    // Adds the chunk's stack distances to hits (hits[d - 1], one per depth up
    // to the window) and brings the window up to the end of the chunk.
    void merge(const LruChunkSummary& summary, std::uint64_t* hits);

private:
    std::uint32_t windowSize_;
    LruWindow window_;
};

}  // namespace sim
