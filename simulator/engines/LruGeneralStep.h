// One reference to an LRU set of any number of ways: the set's stack is its
// lines from most to least recently used; the line found moves to the top and
// those above it one down. W is the number of ways when it is fixed at compile
// time (4, 8, 16, for an unrolled search), 0 when it is read at run time.
// Gives the depth found, from 0, or the number of ways when the line was not there.
// It works on either kind of table (SetEntry.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/engines/SetEntry.h"

namespace sim {

template <unsigned W>
struct LruGeneralStep {
    template <class View>
    static std::uint32_t apply(const View& t, unsigned runTimeWays, std::uint32_t line, std::uint32_t) {
        const unsigned ways = W ? W : runTimeWays;
        const std::uint32_t set = setOf(line, t.setMask);
        const auto entry = entryIn(t, line, set);
        auto* const e = t.words + static_cast<std::size_t>(set) * ways;
        std::uint32_t d = 0;
        while (d < ways && e[d] != entry) ++d;
        const std::uint32_t found = d;
        if (d < ways)
            ++t.hits[d];
        else
            d = ways - 1;  // the least recent line, or an empty place, leaves
        for (std::uint32_t j = d; j > 0; --j) e[j] = e[j - 1];
        e[0] = entry;
        return found;
    }
};

}  // namespace sim
