// One reference to a two-way OPT set (Belady's MIN, no bypass), without
// branches that follow hits and misses. A set is two (line, next use) pairs.
// The old top goes down into the second place on a hit there, into an empty
// place, or when the second line is wanted later than the top; else the second
// line leaves. The new line always goes on top.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/engines/SetEntry.h"

namespace sim {

struct OptTwoWayStep {
    static void apply(const SetTableView& t, unsigned, std::uint32_t line, std::uint32_t next) {
        const std::uint32_t set = setOf(line, t.setMask);
        const std::uint32_t entry = entryOf(line, set);
        std::uint32_t* const e = t.words + static_cast<std::size_t>(set) * 4;  // entry, next use, entry, next use
        const bool atTop = e[0] == entry;
        const bool atSecond = (!atTop) & (e[2] == entry);
        t.hits[0] += atTop;
        t.hits[1] += atSecond;
        const bool down = (!atTop) & (atSecond | (e[2] == 0) | (e[3] > e[1]));
        e[2] = down ? e[0] : e[2];
        e[3] = down ? e[1] : e[3];
        e[0] = entry;
        e[1] = next;
    }
};

}  // namespace sim
