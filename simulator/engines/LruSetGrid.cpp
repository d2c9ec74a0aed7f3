// The grid's tables and its cut into parts.
#include "simulator/engines/LruSetGrid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "simulator/engines/SetEntry.h"
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sim {
namespace {

// Guesses for sharing the parts out, in nanoseconds per reference of the
// trace, as the run's weights count: the share of references that walk on
// from one level to the next (on traces with locality about nine in ten),
// the pass of every part over every block, and one step of a set.
constexpr double kWalkOn = 0.92;
constexpr double kGatherCost = 1.5;

double stepCost(std::uint32_t ways) {
    return ways <= 2 ? 2 : ways <= 4 ? 3 : ways <= 8 ? 4 : ways <= 16 ? 5 : 12 + ways / 4.0;
}

// The sets of the large levels are reached at random: on Linux their pages
// are best large ones, which spare the walks of the page tables. Only pages
// wholly inside the table are named; where the system has none, nothing changes.
void adviseLargePages([[maybe_unused]] void* table, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kLarge = std::size_t{1} << 22;  // tables of 4 MiB and more
    constexpr std::uintptr_t kPage = 4096;
    if (bytes < kLarge) return;
    const auto from = (reinterpret_cast<std::uintptr_t>(table) + kPage - 1) & ~(kPage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(table) + bytes) & ~(kPage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

// A part of the levels first..last cut by partBits bits.
struct Cut {
    std::uint32_t first, last, partBits;
    double weight;
};

// The parts when the fine levels are cut by partBits bits: each coarse level
// cut into all its sets, the fine levels into 2^partBits parts.
std::vector<Cut> cutBy(std::uint32_t firstSetsLog2, std::uint32_t finest, std::uint32_t partBits, std::uint32_t ways) {
    std::vector<Cut> cuts;
    for (std::uint32_t s = firstSetsLog2; s < partBits; ++s)
        for (std::uint32_t part = 0; part < (std::uint32_t{1} << s); ++part)
            cuts.push_back({s, s, s, kGatherCost + std::ldexp(stepCost(ways), -static_cast<int>(s))});
    const std::uint32_t first = std::max(firstSetsLog2, partBits);
    const double steps = (1 - std::pow(kWalkOn, finest - first + 1)) / (1 - kWalkOn);
    for (std::uint32_t part = 0; part < (std::uint32_t{1} << partBits); ++part)
        cuts.push_back(
            {first, finest, partBits, kGatherCost + std::ldexp(steps * stepCost(ways), -static_cast<int>(partBits))});
    return cuts;
}

// The time the slowest of `threads` threads takes, each part going to the least loaded.
double makespan(std::vector<Cut> cuts, unsigned threads) {
    std::sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) { return x.weight > y.weight; });
    std::vector<double> loads(threads, 0.0);
    for (const Cut& c : cuts) *std::min_element(loads.begin(), loads.end()) += c.weight;
    return *std::max_element(loads.begin(), loads.end());
}

}  // namespace

LruSetGrid::LruSetGrid(std::uint32_t lineLog2, std::uint32_t firstSetsLog2, std::uint32_t levels, std::uint32_t ways,
                       unsigned threads)
    : lineLog2_(lineLog2), firstSetsLog2_(firstSetsLog2), ways_(ways) {
    for (std::uint32_t v = 0; v < levels; ++v) {
        const std::size_t words = (std::size_t{1} << (firstSetsLog2 + v)) * ways;
        // Narrow entries where their tags fit; with fewer than 8 ways the
        // sets are small beside a cache line, and the tables with them.
        if (ways >= 8 && narrowEntriesFit(lineLog2, firstSetsLog2 + v)) {
            narrowTables_.emplace_back(words);
            words_.push_back(nullptr);
            narrowWords_.push_back(narrowTables_.back().data());
            adviseLargePages(narrowTables_.back().data(), words * sizeof(std::uint16_t));
        } else {
            tables_.emplace_back(words);
            words_.push_back(tables_.back().data());
            narrowWords_.push_back(nullptr);
            adviseLargePages(tables_.back().data(), words * sizeof(std::uint32_t));
        }
        levels_.push_back(std::make_unique<SetGridLevel>(ways));
    }
    // The cut whose slowest thread is done first, of those with at most twice
    // as many fine parts as threads.
    threads = std::max(threads, 1u);
    const std::uint32_t finest = firstSetsLog2 + levels - 1;
    const auto most = std::min<std::uint32_t>(finest, static_cast<std::uint32_t>(std::bit_width(threads)));
    std::vector<Cut> best = cutBy(firstSetsLog2, finest, 0, ways);
    for (std::uint32_t bits = 1; bits <= most; ++bits) {
        std::vector<Cut> cuts = cutBy(firstSetsLog2, finest, bits, ways);
        if (makespan(cuts, threads) < makespan(best, threads)) best = std::move(cuts);
    }
    std::uint32_t part = 0;
    for (std::size_t k = 0; k < best.size(); ++k) {
        part = k > 0 && best[k].first == best[k - 1].first ? part + 1 : 0;
        addPart(best[k].first, best[k].last, best[k].partBits, part, best[k].weight);
    }
}

void LruSetGrid::addPart(std::uint32_t firstLevel, std::uint32_t lastLevel, std::uint32_t partBits, std::uint32_t part,
                         double weight) {
    std::vector<SetGridPart::Level> levels;
    for (std::uint32_t s = firstLevel; s <= lastLevel; ++s) {
        const std::size_t v = s - firstSetsLog2_;
        const std::size_t partSets = std::size_t{1} << (s - partBits);
        const std::size_t from = part * partSets * ways_;
        levels.push_back({words_[v] ? words_[v] + from : nullptr, static_cast<std::uint32_t>(partSets - 1),
                          levels_[v].get(), narrowWords_[v] ? narrowWords_[v] + from : nullptr});
    }
    parts_.push_back(std::make_unique<SetGridPart>(lineLog2_, partBits, part, ways_, std::move(levels)));
    jobs_.push_back({parts_.back().get(), static_cast<unsigned>(std::max(1.0, std::round(weight)))});
}

}  // namespace sim
