// The grid's tables and its cut into parts.
#include "simulator/engines/LruSetGrid.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sim {
namespace {

constexpr std::size_t kCacheLineWords = 16;

// A guess at the share of references that walk on from one level to the next;
// on traces with locality about nine in ten.
constexpr double kWalkOn = 0.9;

// Nanoseconds of one step of a set, as the run's weights count them.
double stepCost(std::uint32_t ways) {
    return ways <= 2 ? 2 : ways <= 4 ? 3 : ways <= 8 ? 4 : ways <= 16 ? 5 : 12 + ways / 4.0;
}

}  // namespace

LruSetGrid::LruSetGrid(std::uint32_t lineLog2, std::uint32_t firstSetsLog2, std::uint32_t levels, std::uint32_t ways,
                       unsigned threads)
    : lineLog2_(lineLog2), firstSetsLog2_(firstSetsLog2), ways_(ways) {
    for (std::uint32_t v = 0; v < levels; ++v) {
        const std::size_t words = (std::size_t{1} << (firstSetsLog2 + v)) * ways;
        tables_.emplace_back(words + kCacheLineWords);
        std::uint32_t* const at = tables_.back().data();
        const std::size_t into = reinterpret_cast<std::uintptr_t>(at) / sizeof(std::uint32_t) % kCacheLineWords;
        words_.push_back(at + (kCacheLineWords - into) % kCacheLineWords);
        levels_.push_back(std::make_unique<SetGridLevel>(ways));
    }
    // As many parts of the fine levels as threads, in a power of two; each
    // coarse level cut into all its sets.
    const std::uint32_t finest = firstSetsLog2 + levels - 1;
    const auto partBits =
        std::min<std::uint32_t>(finest, static_cast<std::uint32_t>(std::bit_width(std::max(threads, 1u)) - 1));
    for (std::uint32_t s = firstSetsLog2; s < partBits; ++s)
        for (std::uint32_t part = 0; part < (std::uint32_t{1} << s); ++part) addPart(s, s, s, part, 1.0);
    const std::uint32_t first = std::max(firstSetsLog2, partBits);
    const double steps = (1 - std::pow(kWalkOn, finest - first + 1)) / (1 - kWalkOn);
    for (std::uint32_t part = 0; part < (std::uint32_t{1} << partBits); ++part)
        addPart(first, finest, partBits, part, steps);
}

void LruSetGrid::addPart(std::uint32_t firstLevel, std::uint32_t lastLevel, std::uint32_t partBits, std::uint32_t part,
                         double steps) {
    std::vector<SetGridPart::Level> levels;
    for (std::uint32_t s = firstLevel; s <= lastLevel; ++s) {
        const std::size_t v = s - firstSetsLog2_;
        const std::size_t partSets = std::size_t{1} << (s - partBits);
        levels.push_back(
            {words_[v] + part * partSets * ways_, static_cast<std::uint32_t>(partSets - 1), levels_[v].get()});
    }
    parts_.push_back(std::make_unique<SetGridPart>(lineLog2_, partBits, part, ways_, std::move(levels)));
    const double weight = std::ldexp(steps * stepCost(ways_), -static_cast<int>(partBits));
    jobs_.push_back({parts_.back().get(), static_cast<unsigned>(std::max(1.0, std::round(weight)))});
}

}  // namespace sim
