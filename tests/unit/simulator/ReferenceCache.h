// A plain cache simulator for checking ruravidure: one cache at a time, the
// obvious way, LRU with a recency list per set and MIN by looking up each
// resident line's next use.
#pragma once

#include <cstdint>
#include <vector>

namespace simtest {

enum class Replacement { Lru, Min };

struct CacheShape {
    unsigned lineLog2 = 0;  // up to 32
    std::uint64_t sets = 1;
    std::uint64_t ways = 1;
};

// Misses of one cache, cold misses included, over the whole trace.
std::uint64_t referenceMisses(const std::vector<std::uint32_t>& trace, CacheShape shape, Replacement policy);

// The number of distinct lines of 2^lineLog2 bytes the trace touches.
std::uint64_t referenceDistinctLines(const std::vector<std::uint32_t>& trace, unsigned lineLog2);

}  // namespace simtest
