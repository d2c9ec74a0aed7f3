// One reference to an LRU set of 8 or 16 ways with AVX2, for the grid of set
// counts on processors that have it (the build assumes no more than SSE2, so
// these functions are compiled for AVX2 alone and called only after asking
// the processor). As LruVectorStep, without branches: the ways are compared at
// once, and the lines above the one found move down one way as a blend of the
// set with itself rotated by a lane.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "simulator/engines/LruVectorStep.h"
#include "simulator/engines/SetEntry.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SIM_LRU_WIDE_STEPS 1
#endif

namespace sim {

#if defined(SIM_LRU_WIDE_STEPS)

template <unsigned W>
struct LruWideStep {
    static_assert(W == 8 || W == 16, "one or two registers of eight ways");
    static constexpr unsigned kWays = W, kRegisters = W / 8;
    // A set kept in registers for a pass (SetGridOneSet.h): the path from one
    // line to the next is longer than the SSE2 step's, but with that many
    // sets side by side, fewer instructions a line win (bench_one_set).
    using OneSet = LruWideStep;
    static constexpr std::size_t kSegments = W == 16 ? 3 : 4;

    struct Ways {
        __m256i r[kRegisters];
    };
    [[gnu::target("avx2")]] static Ways load(const std::uint32_t* e) {
        Ways s;
        for (unsigned k = 0; k < kRegisters; ++k) s.r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e) + k);
        return s;
    }
    [[gnu::target("avx2")]] static void store(std::uint32_t* e, const Ways& s) {
        for (unsigned k = 0; k < kRegisters; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(e) + k, s.r[k]);
    }

    // Moves the entry to the top; gives the depth it was found at, from 0, or W.
    [[gnu::target("avx2")]] static std::uint32_t touch(Ways& s, std::uint32_t entry) {
        const __m256i wanted = _mm256_set1_epi32(static_cast<int>(entry));
        unsigned found = 1u << W;  // the bit past the last way: not found
        for (unsigned k = 0; k < kRegisters; ++k) {
            const int equal = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(s.r[k], wanted)));
            found |= static_cast<unsigned>(equal) << (8 * k);
        }
        const auto d = static_cast<std::uint32_t>(std::countr_zero(found));
        // Ways 0..last take the word of the way above (way 0 the entry); a miss drops the last way.
        const __m256i last = _mm256_set1_epi32(static_cast<int>(d < W ? d : W - 1));
        const __m256i up = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
        __m256i carried = wanted;  // lane 0: what way 0 of this register takes
        for (unsigned k = 0; k < kRegisters; ++k) {
            const __m256i v = s.r[k];
            const __m256i rotated = _mm256_permutevar8x32_epi32(v, up);
            const __m256i moved = _mm256_blend_epi32(rotated, carried, 0x01);
            carried = rotated;
            const auto w = static_cast<int>(8 * k);
            const __m256i keep =
                _mm256_cmpgt_epi32(_mm256_setr_epi32(w, w + 1, w + 2, w + 3, w + 4, w + 5, w + 6, w + 7), last);
            s.r[k] = _mm256_blendv_epi8(moved, v, keep);
        }
        return d;
    }

    [[gnu::target("avx2")]] static std::uint32_t apply(const SetTableView& t, unsigned, std::uint32_t line,
                                                       std::uint32_t) {
        return stepInPlace<LruWideStep>(t, line);
    }
};

#endif

}  // namespace sim
