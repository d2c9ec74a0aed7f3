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

// One reference to the set of a table for a step of W ways that works on a
// set in registers (Ways, load, touch, store): the set's words in and out, and
// the hit counted. Inlined into the step's own apply, whatever it is compiled for.
template <class Step>
[[gnu::always_inline]] inline std::uint32_t stepInPlace(const SetTableView& t, std::uint32_t line) {
    constexpr unsigned W = Step::kWays;
    const std::uint32_t set = setOf(line, t.setMask);
    std::uint32_t* const e = t.words + static_cast<std::size_t>(set) * W;
    typename Step::Ways s = Step::load(e);
    const std::uint32_t d = Step::touch(s, entryOf(line, set));
    Step::store(e, s);
    const std::uint32_t hit = d < W;
    t.hits[d & (0u - hit)] += hit;
    return d;
}

template <unsigned W>
struct LruVectorStep {
    static_assert(W == 4 || W == 8 || W == 16, "one to four registers of four ways");
    static constexpr unsigned kWays = W, kRegisters = W / 4;
    using OneSet = LruVectorStep<W>;  // the step for a set kept in registers (SetGridPass)

    // A set's ways in registers, way 0 in the lowest lane of the first.
    struct Ways {
        __m128i r[kRegisters];
    };
    static Ways load(const std::uint32_t* e) {
        Ways s;
        for (unsigned k = 0; k < kRegisters; ++k) s.r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e) + k);
        return s;
    }
    static void store(std::uint32_t* e, const Ways& s) {
        for (unsigned k = 0; k < kRegisters; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(e) + k, s.r[k]);
    }

    // Moves the entry to the top; gives the depth it was found at, from 0, or W.
    // The new ways follow from the comparisons alone: every way past the one
    // found keeps its word, the others take the word of the way above (way 0
    // the entry), so a miss drops the last way. The depth is worked out beside
    // that, off the path from one reference of a set to the next.
    static std::uint32_t touch(Ways& s, std::uint32_t entry) {
        const __m128i wanted = _mm_set1_epi32(static_cast<int>(entry));
        __m128i carried = _mm_cvtsi32_si128(static_cast<int>(entry));
        __m128i foundBefore = _mm_setzero_si128();  // all ones once an earlier register had it
        unsigned found = 1u << W;                   // the bit past the last way: not found
        for (unsigned k = 0; k < kRegisters; ++k) {
            const __m128i v = s.r[k];
            const __m128i equal = _mm_cmpeq_epi32(v, wanted);
            found |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(equal))) << (4 * k);
            __m128i upTo = _mm_or_si128(equal, _mm_slli_si128(equal, 4));
            upTo = _mm_or_si128(upTo, _mm_slli_si128(upTo, 8));  // lane j: found at j or before
            const __m128i keep = _mm_or_si128(_mm_slli_si128(upTo, 4), foundBefore);
            foundBefore = _mm_or_si128(foundBefore, _mm_shuffle_epi32(upTo, 0xFF));
            const __m128i moved = _mm_or_si128(_mm_slli_si128(v, 4), carried);
            carried = _mm_srli_si128(v, 12);
            s.r[k] = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, moved));
        }
        return static_cast<std::uint32_t>(std::countr_zero(found));
    }

    // Gives the depth found, from 0, or W when the line was not there.
    static std::uint32_t apply(const SetTableView& t, unsigned, std::uint32_t line, std::uint32_t) {
        return stepInPlace<LruVectorStep>(t, line);
    }
};

#else

constexpr bool kLruVectorSteps = false;

#endif

}  // namespace sim
