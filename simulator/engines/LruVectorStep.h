// One reference to an LRU set of 4, 8 or 16 ways with SSE2, without branches
// that follow hits and misses: all ways are compared with the line at once,
// and the shift of the lines above the one found is a blend of the set with
// itself moved one way down. Where SSE2 is not part of the build (the 32-bit
// Windows build assumes no more than a plain x86), kLruVectorSteps is false
// and LruGeneralStep does the same work.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "simulator/engines/SetEntry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sim {

#if defined(__SSE2__)

constexpr bool kLruVectorSteps = true;

// One reference to the set of a table (of either kind, SetEntry.h) for a step
// of W ways that works on a set in registers (Ways, load, touch, store): the
// set's words in and out, and the hit counted. Inlined into the step's own
// apply, whatever it is compiled for.
template <class Step, class View>
[[gnu::always_inline]] inline std::uint32_t stepInPlace(const View& t, std::uint32_t line) {
    constexpr unsigned W = Step::kWays;
    const std::uint32_t set = setOf(line, t.setMask);
    auto* const e = t.words + static_cast<std::size_t>(set) * W;
    typename Step::Ways s = Step::load(e);
    const std::uint32_t d = Step::touch(s, entryIn(t, line, set));
    Step::store(e, s);
    const std::uint32_t hit = d < W;
    t.hits[d & (0u - hit)] += hit;
    return d;
}

// Word is the entry: 32 bits, four ways to a register, or a narrow entry
// (SetEntry.h) of 16 bits, eight ways to a register.
template <unsigned W, class Word = std::uint32_t>
struct LruVectorStep {
    static constexpr unsigned kBytes = sizeof(Word), kLanes = 16 / kBytes;
    static_assert(kBytes == 4 || kBytes == 2, "entries of 32 or 16 bits");
    static_assert(W % kLanes == 0 && W / kLanes >= 1 && W / kLanes <= 4, "one to four registers of ways");
    static constexpr unsigned kWays = W, kRegisters = W / kLanes;
    // The step for a set kept in registers for a pass, and how many such sets
    // stay in registers side by side (SetGridOneSet.h, bench_one_set).
    using OneSet = LruVectorStep;
    static constexpr std::size_t kSegments = kRegisters >= 2 ? 2 : 4;

    // A set's ways in registers, way 0 in the lowest lane of the first.
    struct Ways {
        __m128i r[kRegisters];
    };
    static Ways load(const Word* e) {
        Ways s;
        for (unsigned k = 0; k < kRegisters; ++k) s.r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e) + k);
        return s;
    }
    static void store(Word* e, const Ways& s) {
        for (unsigned k = 0; k < kRegisters; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(e) + k, s.r[k]);
    }

    // Moves the entry to the top; gives the depth it was found at, from 0, or W.
    // The new ways follow from the comparisons alone: every way past the one
    // found keeps its word, the others take the word of the way above (way 0
    // the entry), so a miss drops the last way. The depth is worked out beside
    // that, off the path from one reference of a set to the next.
    static std::uint32_t touch(Ways& s, Word entry) {
        const __m128i wanted = broadcast(entry);
        __m128i carried = _mm_cvtsi32_si128(static_cast<int>(entry));
        __m128i foundBefore = _mm_setzero_si128();                  // all ones once an earlier register had it
        std::uint64_t found = std::uint64_t{1} << (kMaskBits * W);  // the bits past the last way: not found
        for (unsigned k = 0; k < kRegisters; ++k) {
            const __m128i v = s.r[k];
            const __m128i equal = equalLanes(v, wanted);
            found |= std::uint64_t{laneMask(equal)} << (kMaskBits * kLanes * k);
            __m128i upTo = _mm_or_si128(equal, _mm_slli_si128(equal, kBytes));
            upTo = _mm_or_si128(upTo, _mm_slli_si128(upTo, 2 * kBytes));
            if constexpr (kLanes == 8) upTo = _mm_or_si128(upTo, _mm_slli_si128(upTo, 8));
            // upTo, lane j: found at j or before
            const __m128i keep = _mm_or_si128(_mm_slli_si128(upTo, kBytes), foundBefore);
            foundBefore = _mm_or_si128(foundBefore, lastLane(upTo));
            const __m128i moved = _mm_or_si128(_mm_slli_si128(v, kBytes), carried);
            carried = _mm_srli_si128(v, 16 - kBytes);
            s.r[k] = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, moved));
        }
        return static_cast<std::uint32_t>(std::countr_zero(found)) / kMaskBits;
    }

    // Gives the depth found, from 0, or W when the line was not there.
    template <class View>
    static std::uint32_t apply(const View& t, unsigned, std::uint32_t line, std::uint32_t) {
        return stepInPlace<LruVectorStep>(t, line);
    }

private:
    // Bits of laneMask per way: the 16-bit lanes have only a byte mask.
    static constexpr unsigned kMaskBits = kBytes == 4 ? 1 : 2;
    static __m128i broadcast(Word entry) {
        if constexpr (kBytes == 4)
            return _mm_set1_epi32(static_cast<int>(entry));
        else
            return _mm_set1_epi16(static_cast<short>(entry));
    }
    static __m128i equalLanes(__m128i v, __m128i wanted) {
        if constexpr (kBytes == 4)
            return _mm_cmpeq_epi32(v, wanted);
        else
            return _mm_cmpeq_epi16(v, wanted);
    }
    static unsigned laneMask(__m128i equal) {
        if constexpr (kBytes == 4)
            return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(equal)));
        else
            return static_cast<unsigned>(_mm_movemask_epi8(equal));
    }
    // The highest lane in every lane.
    static __m128i lastLane(__m128i x) {
        if constexpr (kBytes == 4)
            return _mm_shuffle_epi32(x, 0xFF);
        else
            return _mm_shuffle_epi32(_mm_shufflehi_epi16(x, 0xFF), 0xFF);
    }
};

// The step for 8 or 16 narrow entries: a set of 16 ways is half a cache line,
// and the tables with the most sets take half the memory traffic.
template <unsigned W>
using LruNarrowVectorStep = LruVectorStep<W, std::uint16_t>;

#else

constexpr bool kLruVectorSteps = false;

#endif

}  // namespace sim
