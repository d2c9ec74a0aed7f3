// Per-set LRU and OPT stacks. Small numbers of ways get their own compiled loop,
// as they are what most runs ask for; any other number runs the general one.
#include "simulator/SetStacks.h"

#include <utility>

namespace sim {
namespace {

// Calls f with the number of ways as a compile-time constant where it is a
// common small one, and 0 (read it at run time) otherwise.
template <class F>
void withWays(unsigned ways, F&& f) {
    switch (ways) {
    case 1: f(std::integral_constant<unsigned, 1>{}); break;
    case 2: f(std::integral_constant<unsigned, 2>{}); break;
    case 4: f(std::integral_constant<unsigned, 4>{}); break;
    case 8: f(std::integral_constant<unsigned, 8>{}); break;
    case 16: f(std::integral_constant<unsigned, 16>{}); break;
    default: f(std::integral_constant<unsigned, 0>{}); break;
    }
}

}  // namespace

SetStacks::SetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways, std::size_t entryWords)
    : lineLog2_(lineLog2),
      setMask_((std::uint64_t{1} << setsLog2) - 1),
      ways_(ways),
      table_((std::size_t{1} << setsLog2) * (1 + entryWords * ways)) {
    histogram_.hits.assign(ways, 0);
}

void LruSetStacks::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    histogram_.references += count;
    withWays(ways_, [&](auto w) { run<decltype(w)::value>(addresses, count, ways_); });
}

template <unsigned W>
void LruSetStacks::run(const std::uint32_t* addresses, std::size_t count, unsigned runtimeWays) {
    const unsigned ways = W ? W : runtimeWays;
    const std::size_t stride = std::size_t{ways} + 1;
    std::uint32_t* const table = table_.data();
    std::uint64_t* const hits = histogram_.hits.data();
    if constexpr (W == 1 || W == 2) {
        // One and two ways, the front end's defaults, without branches that
        // depend on hits and misses.
        std::uint64_t top = 0, second = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t line = lineOf(addresses[k], lineLog2_);
            std::uint32_t* const set = table + static_cast<std::size_t>(line & setMask_) * stride;
            const std::uint32_t filled = set[0];
            const bool atTop = (set[1] == line) & (filled >= 1);
            top += atTop;
            if constexpr (W == 1) {
                set[0] = 1;
            } else {
                const bool atSecond = !atTop & (set[2] == line) & (filled >= 2);
                second += atSecond;
                set[2] = atTop ? set[2] : set[1];
                set[0] = filled + ((filled < 2) & !(atTop | atSecond));
            }
            set[1] = line;
        }
        hits[0] += top;
        if constexpr (W == 2) hits[1] += second;
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        std::uint32_t* const set = table + static_cast<std::size_t>(line & setMask_) * stride;
        const std::uint32_t filled = set[0];
        std::uint32_t* const e = set + 1;
        std::uint32_t d = 0;
        while (d < filled && e[d] != line) ++d;
        if (d < filled)
            ++hits[d];
        else if (filled < ways)
            set[0] = filled + 1;
        else
            d = ways - 1;  // the least recent line leaves
        for (std::uint32_t j = d; j > 0; --j) e[j] = e[j - 1];
        e[0] = line;
    }
}

void OptSetStacks::consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) {
    histogram_.references += count;
    withWays(ways_, [&](auto w) { run<decltype(w)::value>(addresses, nextUse, count, ways_); });
}

template <unsigned W>
void OptSetStacks::run(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count,
                       unsigned runtimeWays) {
    const unsigned ways = W ? W : runtimeWays;
    const std::size_t stride = 1 + 2 * std::size_t{ways};
    std::uint32_t* const table = table_.data();
    std::uint64_t* const hits = histogram_.hits.data();
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        const std::uint32_t next = nextUse[k];
        std::uint32_t* const set = table + static_cast<std::size_t>(line & setMask_) * stride;
        const std::uint32_t filled = set[0];
        std::uint32_t* const e = set + 1;  // e[2j] line, e[2j + 1] its next use
        if (filled == 0) {
            set[0] = 1;
            e[0] = line;
            e[1] = next;
            continue;
        }
        if (e[0] == line) {
            ++hits[0];
            e[1] = next;
            continue;
        }
        std::uint32_t d = 1;
        while (d < filled && e[2 * d] != line) ++d;
        // Carry the old top down: wherever an entry is wanted later than the one
        // carried, the carried one takes its place and that entry is carried on.
        std::uint32_t carriedLine = e[0], carriedNext = e[1];
        e[0] = line;
        e[1] = next;
        for (std::uint32_t j = 1; j < d; ++j) {
            if (e[2 * j + 1] > carriedNext) {
                std::swap(carriedLine, e[2 * j]);
                std::swap(carriedNext, e[2 * j + 1]);
            }
        }
        if (d < filled) {
            ++hits[d];
        } else if (filled < ways) {
            set[0] = filled + 1;
        } else {
            continue;  // the carried line leaves even the largest cache
        }
        e[2 * d] = carriedLine;
        e[2 * d + 1] = carriedNext;
    }
}

}  // namespace sim
