// One reference to a two-way LRU set, without branches that follow hits and
// misses: the line found at the top stays, anything else pushes the top down
// into the second place, and the new line goes on top. Gives the depth found,
// as DirectMappedStep does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/engines/SetEntry.h"

namespace sim {

struct LruTwoWayStep {
    static std::uint32_t apply(const SetTableView& t, unsigned, std::uint32_t line, std::uint32_t) {
        const std::uint32_t set = setOf(line, t.setMask);
        const std::uint32_t entry = entryOf(line, set);
        std::uint32_t* const e = t.words + static_cast<std::size_t>(set) * 2;
        const bool atTop = e[0] == entry;
        const bool atSecond = (!atTop) & (e[1] == entry);
        t.hits[0] += atTop;
        t.hits[1] += atSecond;
        e[1] = atTop ? e[1] : e[0];
        e[0] = entry;
        return atTop ? 0 : atSecond ? 1 : 2;
    }
};

}  // namespace sim
