// The nodes above the blocks of an OPT stack segment (OptBlockStack), kFan of
// them at a time: which of them a reference must walk, and the bounds of a
// node from those of its children. Plain loops, and AVX2 or AVX-512 where
// the processor has it, as in OptHead.
#pragma once

#include <algorithm>
#include <cstdint>

#include "simulator/engines/OptHead.h"

namespace sim::opthead {

// Of `span` nodes (a multiple of 8, at most kFan), one bit each, those whose
// walk may change something: the ones whose earliest value is `time`, or
// whose latest is later than `carried`.
inline std::uint32_t worthPlain(const std::uint32_t* most, const std::uint32_t* least, std::uint32_t span,
                                std::uint32_t time, std::uint32_t carried) {
    std::uint32_t bits = 0;
    for (std::uint32_t j = 0; j < span; ++j) bits |= std::uint32_t{least[j] == time || most[j] > carried} << j;
    return bits;
}

// The latest of the nodes' latest values, and apart the earliest of their
// earliest (0 for none; nodes of no values hold 0 in both).
inline std::uint32_t nodesLatestPlain(const std::uint32_t* most, std::uint32_t span) {
    std::uint32_t b = 0;
    for (std::uint32_t j = 0; j < span; ++j) b = std::max(b, most[j]);
    return b;
}
inline std::uint32_t nodesEarliestPlain(const std::uint32_t* least, std::uint32_t span) {
    std::uint32_t b = 0;
    for (std::uint32_t j = 0; j < span; ++j) b = least[j] - 1 < b - 1 ? least[j] : b;
    return b;
}

#ifdef SIM_OPT_HEAD_AVX2
__attribute__((target("avx2"))) inline std::uint32_t worthWide(const std::uint32_t* most, const std::uint32_t* least,
                                                               std::uint32_t span, std::uint32_t time,
                                                               std::uint32_t carried) {
    const __m256i t = _mm256_set1_epi32(static_cast<int>(time));
    const __m256i c = _mm256_set1_epi32(static_cast<int>(carried));
    std::uint32_t bits = 0;
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < span / 8; ++k) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(most) + k);
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(least) + k);
        // Not later than `carried` just where the larger of the two is `carried`.
        const auto notLater = static_cast<std::uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_max_epu32(m, c), c))));
        const auto holds =
            static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(l, t))));
        bits |= ((~notLater & 0xFFu) | holds) << (8 * k);
    }
    return bits;
}

__attribute__((target("avx2"))) inline std::uint32_t nodesLatestWide(const std::uint32_t* most, std::uint32_t span) {
    __m256i hi = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < span / 8; ++k)
        hi = _mm256_max_epu32(hi, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(most) + k));
    return latestAcross(hi);
}
__attribute__((target("avx2"))) inline std::uint32_t nodesEarliestWide(const std::uint32_t* least, std::uint32_t span) {
    const __m256i one = _mm256_set1_epi32(1);
    __m256i lo = _mm256_set1_epi32(-1);
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < span / 8; ++k)
        lo = _mm256_min_epu32(lo,
                              _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(least) + k), one));
    return earliestAcross(lo) + 1;
}
#endif

#ifdef SIM_OPT_HEAD_AVX512
// Sixteen nodes a register, those past the span neither loaded nor counted.
__attribute__((target("avx512f"))) inline __mmask16 spanOf512(std::uint32_t span, std::uint32_t k) {
    return span - 16 * k >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << (span - 16 * k)) - 1);
}
__attribute__((target("avx512f"))) inline std::uint32_t worth512(const std::uint32_t* most, const std::uint32_t* least,
                                                                 std::uint32_t span, std::uint32_t time,
                                                                 std::uint32_t carried) {
    const __m512i t = _mm512_set1_epi32(static_cast<int>(time));
    const __m512i c = _mm512_set1_epi32(static_cast<int>(carried));
    std::uint32_t bits = 0;
    for (std::uint32_t k = 0; 16 * k < span; ++k) {
        const __mmask16 in = spanOf512(span, k);
        const __m512i m = _mm512_maskz_loadu_epi32(in, most + 16 * k);
        const __m512i l = _mm512_maskz_loadu_epi32(in, least + 16 * k);
        const __mmask16 worth = _mm512_mask_cmpgt_epu32_mask(in, m, c) | _mm512_mask_cmpeq_epi32_mask(in, l, t);
        bits |= static_cast<std::uint32_t>(worth) << (16 * k);
    }
    return bits;
}
__attribute__((target("avx512f"))) inline std::uint32_t nodesLatest512(const std::uint32_t* most, std::uint32_t span) {
    __m512i hi = _mm512_setzero_si512();
    for (std::uint32_t k = 0; 16 * k < span; ++k)
        hi = _mm512_max_epu32(hi, _mm512_maskz_loadu_epi32(spanOf512(span, k), most + 16 * k));
    return _mm512_reduce_max_epu32(hi);
}
// Nodes of no values hold 0, which less one is the latest possible.
__attribute__((target("avx512f"))) inline std::uint32_t nodesEarliest512(const std::uint32_t* least,
                                                                         std::uint32_t span) {
    const __m512i one = _mm512_set1_epi32(1);
    __m512i lo = _mm512_set1_epi32(-1);
    for (std::uint32_t k = 0; 16 * k < span; ++k)
        lo = _mm512_min_epu32(lo, _mm512_sub_epi32(_mm512_maskz_loadu_epi32(spanOf512(span, k), least + 16 * k), one));
    return _mm512_reduce_min_epu32(lo) + 1;
}
#endif

inline std::uint32_t worth(const std::uint32_t* most, const std::uint32_t* least, std::uint32_t span,
                           std::uint32_t time, std::uint32_t carried) {
#ifdef SIM_OPT_HEAD_AVX512
    if (kWide512) return worth512(most, least, span, time, carried);
#endif
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return worthWide(most, least, span, time, carried);
#endif
    return worthPlain(most, least, span, time, carried);
}

inline std::uint32_t nodesLatest(const std::uint32_t* most, std::uint32_t span) {
#ifdef SIM_OPT_HEAD_AVX512
    if (kWide512) return nodesLatest512(most, span);
#endif
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return nodesLatestWide(most, span);
#endif
    return nodesLatestPlain(most, span);
}

inline std::uint32_t nodesEarliest(const std::uint32_t* least, std::uint32_t span) {
#ifdef SIM_OPT_HEAD_AVX512
    if (kWide512) return nodesEarliest512(least, span);
#endif
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return nodesEarliestWide(least, span);
#endif
    return nodesEarliestPlain(least, span);
}

}  // namespace sim::opthead
