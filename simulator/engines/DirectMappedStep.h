// One reference to a stack of one way: a direct-mapped set. With one way there
// is no choice of line to replace, so LRU and OPT take this one step, and a
// set is one word. Gives the depth, from 0, at which the line was found: 1,
// the number of ways, when it was not.
#pragma once

#include <cstdint>

#include "simulator/engines/SetEntry.h"

namespace sim {

struct DirectMappedStep {
    static std::uint32_t apply(const SetTableView& t, unsigned, std::uint32_t line, std::uint32_t) {
        const std::uint32_t set = setOf(line, t.setMask);
        const std::uint32_t entry = entryOf(line, set);
        std::uint32_t* const e = t.words + set;
        const bool hit = e[0] == entry;
        t.hits[0] += hit;
        e[0] = entry;
        return hit ? 0 : 1;
    }
};

}  // namespace sim
