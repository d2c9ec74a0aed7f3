// The set of lines seen, and from it the distinct lines at coarser line sizes.
#include "simulator/DistinctLines.h"

#include <algorithm>

namespace sim {

void DistinctLines::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        if (havePrevious_ && line == previous_) continue;
        havePrevious_ = true;
        previous_ = line;
        bool inserted = false;
        seen_.at(line, 0, inserted);
    }
}

std::vector<std::uint64_t> DistinctLines::countsFor(const std::vector<std::uint32_t>& lineLog2s) const {
    std::vector<std::uint32_t> lines;
    lines.reserve(seen_.size());
    seen_.forEach([&](std::uint32_t line, std::uint32_t) { lines.push_back(line); });
    std::sort(lines.begin(), lines.end());
    std::vector<std::uint64_t> counts;
    for (std::uint32_t log2 : lineLog2s) {
        // Sorted lines stay sorted when coarsened, so equal coarse lines stand together.
        const unsigned shift = log2 - lineLog2_;
        std::uint64_t distinct = 0;
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (k == 0 || lineOf(lines[k], shift) != lineOf(lines[k - 1], shift)) ++distinct;
        counts.push_back(distinct);
    }
    return counts;
}

}  // namespace sim
