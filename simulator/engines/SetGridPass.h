// The passes of a grid part over its levels, for any LRU step. Each file that
// compiles them for its own processor features (SetGridPart.cpp for the
// build's, SetGridWide.cpp for AVX2) gets copies of its own, hence the
// unnamed namespace.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "simulator/engines/SetEntry.h"
#include "simulator/engines/SetGridOneSet.h"
#include "simulator/engines/SetGridPart.h"

namespace sim {
namespace {

// Tables of at most this many bytes are stepped without reading ahead.
constexpr std::size_t kNearTableBytes = 16 * 1024;

// Steps every line through one level and keeps, in order, those not found on
// top: they walk on to the next level. Gives how many were kept.
template <class Step, class View>
std::size_t stepLevel(const View& t, unsigned ways, std::uint32_t* lines, std::size_t count) {
    std::size_t kept = 0;
    // A level of one set keeps it in registers (SetGridOneSet.h).
    if constexpr (requires(typename Step::OneSet::Ways s) { Step::OneSet::touch(s, 0u); })
        if (t.setMask == 0) return oneSetPass<typename Step::OneSet>(t, lines, count);
    // The ways fixed at compile time where the step has them, for the addresses of sets ahead.
    unsigned stride = ways;
    if constexpr (requires { Step::kWays; }) stride = Step::kWays;
    const auto step = [&](std::size_t k) {
        const std::uint32_t line = lines[k];
        lines[kept] = line;
        kept += Step::apply(t, ways, line, 0) != 0;
    };
    // A table that fits the first-level cache is there already: its sets are
    // not asked for ahead, which only costs instructions.
    if ((std::size_t{t.setMask} + 1) * stride * sizeof(*t.words) <= kNearTableBytes) {
        for (std::size_t k = 0; k < count; ++k) step(k);
        return kept;
    }
    for (std::size_t k = 0; k < count; ++k) {
#if defined(__GNUC__)
        // Past the end this reads stale lines, which still name sets of the table.
        __builtin_prefetch(t.words + static_cast<std::size_t>(lines[k + SetGridPart::kAhead] & t.setMask) * stride, 1);
#endif
        step(k);
    }
    return kept;
}

// The part's lines of one block through its levels, coarse to fine, with
// Narrow on the levels of narrow entries; `owned` counts them with their
// repeats, `count` without.
template <class Step, class Narrow>
void walkLevels(const SetGridPart::Level* levels, std::size_t levelCount, std::uint64_t* hits, unsigned ways,
                std::uint32_t* lines, std::size_t count, std::uint64_t owned) {
    for (std::size_t v = 0; v < levelCount; ++v, hits += ways) {
        // Those stopped at a coarser level, and the repeats, are on top here too.
        hits[0] += owned - count;
        const SetGridPart::Level& l = levels[v];
        if (l.narrowWords) {
            const NarrowTableView t{l.narrowWords, l.setMask, static_cast<std::uint32_t>(std::bit_width(l.setMask)),
                                    hits};
            count = stepLevel<Narrow>(t, ways, lines, count);
        } else {
            const SetTableView t{l.words, l.setMask, hits};
            count = stepLevel<Step>(t, ways, lines, count);
        }
    }
}

}  // namespace
}  // namespace sim
