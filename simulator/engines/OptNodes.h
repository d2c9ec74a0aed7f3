// The nodes above the blocks of an OPT stack segment (OptBlockStack), kFan of
// them at a time: which of them a reference must walk, and the bounds of a
// node from those of its children. Plain loops, and AVX2 where the processor
// has it, as in OptHead (AVX-512 scans were no faster).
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

inline std::uint32_t worth(const std::uint32_t* most, const std::uint32_t* least, std::uint32_t span,
                           std::uint32_t time, std::uint32_t carried) {
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return worthWide(most, least, span, time, carried);
#endif
    return worthPlain(most, least, span, time, carried);
}

inline std::uint32_t nodesLatest(const std::uint32_t* most, std::uint32_t span) {
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return nodesLatestWide(most, span);
#endif
    return nodesLatestPlain(most, span);
}

inline std::uint32_t nodesEarliest(const std::uint32_t* least, std::uint32_t span) {
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return nodesEarliestWide(least, span);
#endif
    return nodesEarliestPlain(least, span);
}

}  // namespace sim::opthead
