// Turning a histogram of stack depths into miss counts.
#include "simulator/engines/Engine.h"

#include <algorithm>

namespace sim {

std::vector<std::uint64_t> DepthHistogram::missesFor(const std::vector<std::uint64_t>& capacities) const {
    // Entry d sums the hits at depths 1 to d; the leading 0 makes a capacity of 0 miss every
    // reference.
    std::vector<std::uint64_t> cumulative(hits.size() + 1, 0);
    for (std::size_t d = 0; d < hits.size(); ++d) cumulative[d + 1] = cumulative[d] + hits[d];
    std::vector<std::uint64_t> misses;
    misses.reserve(capacities.size());
    for (std::uint64_t c : capacities) {
        // Capacities past the last counted depth gain nothing: with hits {5, 3} and 10 references,
        // 1 misses 5, while 2 and 9 both miss 2.
        const std::uint64_t depth = std::min<std::uint64_t>(c, hits.size());
        misses.push_back(references - cumulative[depth]);
    }
    return misses;
}

}  // namespace sim
