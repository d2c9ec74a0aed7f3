// One reference to an OPT set of any number of ways (Belady's MIN, no bypass).
// A set's stack orders its lines so that for every A the top A are what MIN
// keeps in an A-way set. On a reference the new line goes on top, and the
// lines above its old place move down in the chain of ever later next uses,
// each into the place of the next one in that chain. Entries are (line, next
// use) pairs. W as for LruGeneralStep: fixed ways, or 0 for run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "simulator/engines/SetEntry.h"

namespace sim {

template <unsigned W>
struct OptGeneralStep {
    static void apply(const SetTableView& t, unsigned runTimeWays, std::uint32_t line, std::uint32_t next) {
        const unsigned ways = W ? W : runTimeWays;
        const std::uint32_t set = setOf(line, t.setMask);
        const std::uint32_t entry = entryOf(line, set);
        std::uint32_t* const e = t.words + static_cast<std::size_t>(set) * 2 * ways;
        if (e[0] == entry) {
            ++t.hits[0];
            e[1] = next;
            return;
        }
        // Down to the line, or to the first empty place, or to the bottom.
        std::uint32_t d = 1;
        while (d < ways && e[2 * d] != entry && e[2 * d] != 0) ++d;
        // Carry the old top down: wherever an entry is wanted later than the
        // one carried, the carried one takes its place and that one is carried on.
        std::uint32_t carriedEntry = e[0], carriedNext = e[1];
        for (std::uint32_t j = 1; j < d; ++j) {
            if (e[2 * j + 1] > carriedNext) {
                std::swap(carriedEntry, e[2 * j]);
                std::swap(carriedNext, e[2 * j + 1]);
            }
        }
        if (d < ways) {
            t.hits[d] += e[2 * d] == entry;
            e[2 * d] = carriedEntry;  // into the line's old place, or an empty one
            e[2 * d + 1] = carriedNext;
        }  // else the carried line leaves even the largest cache
        e[0] = entry;
        e[1] = next;
    }
};

}  // namespace sim
