// Per-set LRU and OPT stacks. Small numbers of ways get their own compiled loop,
// as they are what most runs ask for; any other number runs the general one.
#include "simulator/engines/SetStacks.h"

#include <algorithm>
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

SetStacks::SetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways, std::size_t wordsPerSet,
                     bool opt)
    : lineLog2_(lineLog2),
      setMask_(static_cast<std::uint32_t>((std::uint64_t{1} << setsLog2) - 1)),
      ways_(ways),
      opt_(opt),
      table_((std::size_t{1} << setsLog2) * wordsPerSet) {
    histogram_.hits.assign(ways, 0);
}

namespace {

// One reference to one LRU stack of `ways` ways (W of them when W is not 0).
template <unsigned W>
struct LruStep {
    static void apply(std::uint32_t* table, std::uint32_t mask, std::uint64_t* hits, unsigned ways,
                      std::uint32_t line, std::uint32_t) {
        const std::uint32_t set = line & mask;
        const std::uint32_t entry = line ^ ~set;
        std::uint32_t* const e = table + static_cast<std::size_t>(set) * ways;
        if constexpr (W == 1) {
            hits[0] += e[0] == entry;
        } else if constexpr (W == 2) {
            // Without branches that follow hits and misses.
            const bool atTop = e[0] == entry;
            const bool atSecond = (!atTop) & (e[1] == entry);
            hits[0] += atTop;
            hits[1] += atSecond;
            e[1] = atTop ? e[1] : e[0];
        } else {
            std::uint32_t d = 0;
            while (d < ways && e[d] != entry) ++d;
            if (d < ways)
                ++hits[d];
            else
                d = ways - 1;  // the least recent line, or an empty place, leaves
            for (std::uint32_t j = d; j > 0; --j) e[j] = e[j - 1];
        }
        e[0] = entry;
    }
};

// One reference to one OPT stack.
template <unsigned W>
struct OptStep {
    static void apply(std::uint32_t* table, std::uint32_t mask, std::uint64_t* hits, unsigned ways,
                      std::uint32_t line, std::uint32_t next) {
        const std::uint32_t set = line & mask;
        const std::uint32_t entry = line ^ ~set;
        std::uint32_t* const e = table + static_cast<std::size_t>(set) * 2 * ways;  // entry, next use, entry ...
        if constexpr (W == 1) {
            hits[0] += e[0] == entry;
        } else if constexpr (W == 2) {
            // The old top goes down on a hit below it, into an empty place, or
            // when the second is wanted later; else the second leaves.
            const bool atTop = e[0] == entry;
            const bool atSecond = (!atTop) & (e[2] == entry);
            hits[0] += atTop;
            hits[1] += atSecond;
            const bool down = (!atTop) & (atSecond | (e[2] == 0) | (e[3] > e[1]));
            e[2] = down ? e[0] : e[2];
            e[3] = down ? e[1] : e[3];
        } else {
            if (e[0] == entry) {
                ++hits[0];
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
                hits[d] += e[2 * d] == entry;
                e[2 * d] = carriedEntry;  // into the line's old place, or an empty one
                e[2 * d + 1] = carriedNext;
            }  // else the carried line leaves even the largest cache
        }
        e[0] = entry;
        e[1] = next;
    }
};

}  // namespace

void SetStacks::consumeTogether(SetStacks* const* stacks, std::size_t count, const std::uint32_t* addresses,
                                const std::uint32_t* nextUse, std::size_t references) {
    const SetStacks& first = *stacks[0];
    withWays(first.ways_, [&](auto w) {
        constexpr unsigned W = decltype(w)::value;
        if (first.opt_)
            run<OptStep<W>, W>(stacks, count, addresses, nextUse, references);
        else
            run<LruStep<W>, W>(stacks, count, addresses, nextUse, references);
    });
}

template <class Step, unsigned W>
void SetStacks::run(SetStacks* const* stacks, std::size_t count, const std::uint32_t* addresses,
                    const std::uint32_t* nextUse, std::size_t references) {
    for (std::size_t first = 0; first < count; first += kSideBySide) {
        switch (std::min(kSideBySide, count - first)) {
        case 1: runSideBySide<Step, W, 1>(stacks + first, addresses, nextUse, references); break;
        case 2: runSideBySide<Step, W, 2>(stacks + first, addresses, nextUse, references); break;
        case 3: runSideBySide<Step, W, 3>(stacks + first, addresses, nextUse, references); break;
        default: runSideBySide<Step, W, 4>(stacks + first, addresses, nextUse, references); break;
        }
    }
}

// N stacks, a number fixed at compile time, so that the loop over them unrolls.
template <class Step, unsigned W, std::size_t N>
void SetStacks::runSideBySide(SetStacks* const* stacks, const std::uint32_t* addresses, const std::uint32_t* nextUse,
                              std::size_t references) {
    std::uint32_t* tables[N];
    std::uint32_t masks[N];
    std::uint64_t* hits[N];
    for (std::size_t s = 0; s < N; ++s) {
        stacks[s]->histogram_.references += references;
        tables[s] = stacks[s]->table_.data();
        masks[s] = stacks[s]->setMask_;
        hits[s] = stacks[s]->histogram_.hits.data();
    }
    const unsigned ways = W ? W : stacks[0]->ways_;
    const unsigned lineLog2 = stacks[0]->lineLog2_;
    for (std::size_t k = 0; k < references; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2);
        const std::uint32_t next = nextUse ? nextUse[k] : 0;
        for (std::size_t s = 0; s < N; ++s) Step::apply(tables[s], masks[s], hits[s], ways, line, next);
    }
}

}  // namespace sim
