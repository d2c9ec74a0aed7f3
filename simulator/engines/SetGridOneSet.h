// A pass of the grid over a level of one set (all there is at 2^0 sets, or a
// coarse level's part): the set stays in registers for the whole pass, with
// the step whose path from one line to the next is shortest (the level step's
// OneSet). That path is still all such a pass waits on, so a long pass is cut
// into segments stepped side by side, the first from the set as it stands, the
// others each from an empty set of its own; as many as the step's kSegments.
//
// In a later segment, a line found in the segment's own stack is found at the
// same depth as in the real one: the lines above it came after its last use,
// all of them in the segment. Once that stack holds all its ways, a line not in
// it is a miss. Only the lines not found while it fills, the segment's first
// distinct lines, wait for the set the segments before it leave: below the j
// lines of the segment before such a line, the real stack goes on as that set,
// without those j lines. The same makes the set after the segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simulator/engines/SetEntry.h"

namespace sim {
namespace {

// Steps lines[0, count) through one set in C segments and keeps, in order,
// those not found on top. Gives how many were kept.
template <class One, std::size_t C = One::kSegments, class View>
std::size_t oneSetPass(const View& t, std::uint32_t* lines, std::size_t count) {
    constexpr unsigned W = One::kWays;
    using Word = decltype(entryIn(t, 0u, 0u));
    const auto countDepth = [&](std::uint32_t d) {
        const std::uint32_t hit = d < W;
        t.hits[d & (0u - hit)] += hit;
    };
    // Too short to pay for putting the segments together.
    if (C == 1 || count < C * 16 * W) {
        typename One::Ways s = One::load(t.words);
        std::size_t kept = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t line = lines[k];
            const std::uint32_t d = One::touch(s, entryIn(t, line, 0));
            countDepth(d);
            lines[kept] = line;
            kept += d != 0;
        }
        One::store(t.words, s);
        return kept;
    }

    // Segment c is lines[c * length, ...), the last one to the end; each keeps
    // its lines from its own start.
    const std::size_t length = count / C;
    struct Segment {
        std::size_t start, kept;
        Word waiting[W];  // the lines not found while its stack filled, in order
        unsigned filled;
    };
    Segment segments[C];
    typename One::Ways sets[C];
    alignas(16) Word empty[W] = {};
    for (std::size_t c = 0; c < C; ++c) {
        segments[c].start = segments[c].kept = c * length;
        segments[c].filled = 0;
        sets[c] = One::load(c == 0 ? t.words : empty);
    }
    const auto step = [&](std::size_t c, std::size_t k) {
        Segment& g = segments[c];
        const std::uint32_t line = lines[k];
        const Word e = entryIn(t, line, 0);
        const std::uint32_t d = One::touch(sets[c], e);
        // Asked first, so that the branch follows how full the stack is, not the line.
        if (c > 0 && g.filled < W) [[unlikely]] {
            if (d == W)
                g.waiting[g.filled++] = e;  // its depth follows once the set before is known
            else
                countDepth(d);
        } else {
            countDepth(d);
        }
        lines[g.kept] = line;
        g.kept += d != 0;
    };
    for (std::size_t k = 0; k < length; ++k)
        for (std::size_t c = 0; c < C; ++c) step(c, c * length + k);
    for (std::size_t k = C * length; k < count; ++k) step(C - 1, k);

    alignas(16) Word set[W];  // the set as the segments so far leave it
    One::store(set, sets[0]);
    std::size_t kept = segments[0].kept;
    for (std::size_t c = 1; c < C; ++c) {
        Segment& g = segments[c];
        // For each way of the set, the first line waiting that it holds, or W.
        unsigned waitingAt[W];
        for (unsigned p = 0; p < W; ++p) {
            waitingAt[p] = W;
            for (unsigned j = g.filled; j-- > 0;)
                if (set[p] == g.waiting[j]) waitingAt[p] = j;
        }
        std::size_t from = g.start;
        for (unsigned j = 0; j < g.filled; ++j) {
            // Below the j lines before it, the ways of the set that hold none of them.
            std::uint32_t d = j;
            unsigned p = 0;
            for (; p < W && waitingAt[p] != j; ++p) d += waitingAt[p] > j;
            countDepth(p < W && d < W ? d : W);
            if (p < W && d == 0) ++from;  // the segment's first line, on top: it stays here
        }
        alignas(16) Word after[W];
        One::store(after, sets[c]);
        for (unsigned p = 0, n = g.filled; p < W && n < W; ++p)
            if (waitingAt[p] == W) after[n++] = set[p];
        std::memcpy(set, after, sizeof set);
        std::memmove(lines + kept, lines + from, (g.kept - from) * sizeof(std::uint32_t));
        kept += g.kept - from;
    }
    One::store(t.words, One::load(set));
    return kept;
}

}  // namespace
}  // namespace sim
