// One reference to a stack of one way: a direct-mapped set. With one way there
// is no choice of line to replace, so LRU and OPT take this one step, and a
// set is one word.
#pragma once

#include <cstdint>

#include "simulator/engines/SetEntry.h"

namespace sim {

struct DirectMappedStep {
    static void apply(const SetTableView& t, unsigned, std::uint32_t line, std::uint32_t) {
        const std::uint32_t set = setOf(line, t.setMask);
        const std::uint32_t entry = entryOf(line, set);
        std::uint32_t* const e = t.words + set;
        t.hits[0] += e[0] == entry;
        e[0] = entry;
    }
};

}  // namespace sim
