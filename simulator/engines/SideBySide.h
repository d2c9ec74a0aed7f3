// Several tables of per-set stacks of one shape fed together: each reference
// is read once and its sets in all of them are looked up side by side, so that
// their memory accesses overlap. The tables go in groups of up to four, each
// group a number fixed at compile time so that the loop over it unrolls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "simulator/engines/Engine.h"
#include "simulator/engines/SetEntry.h"

namespace sim {

constexpr std::size_t kMostSideBySide = 4;  // tables fed at once; more gain little

// N tables, each reference to all of them before the next reference.
template <class Step, std::size_t N>
void feedGroup(const SetTableView* tables, unsigned ways, unsigned lineLog2, const std::uint32_t* addresses,
               const std::uint32_t* nextUse, std::size_t references) {
    SetTableView local[N];
    for (std::size_t s = 0; s < N; ++s) local[s] = tables[s];
    for (std::size_t k = 0; k < references; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2);
        const std::uint32_t next = nextUse ? nextUse[k] : 0;
        for (std::size_t s = 0; s < N; ++s) Step::apply(local[s], ways, line, next);
    }
}

// Any number of tables, in groups of up to kMostSideBySide.
template <class Step>
void feedSideBySide(const SetTableView* tables, std::size_t count, unsigned ways, unsigned lineLog2,
                    const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t references) {
    for (std::size_t first = 0; first < count; first += kMostSideBySide) {
        const SetTableView* group = tables + first;
        switch (std::min(kMostSideBySide, count - first)) {
        case 1: feedGroup<Step, 1>(group, ways, lineLog2, addresses, nextUse, references); break;
        case 2: feedGroup<Step, 2>(group, ways, lineLog2, addresses, nextUse, references); break;
        case 3: feedGroup<Step, 3>(group, ways, lineLog2, addresses, nextUse, references); break;
        default: feedGroup<Step, 4>(group, ways, lineLog2, addresses, nextUse, references); break;
        }
    }
}

}  // namespace sim
