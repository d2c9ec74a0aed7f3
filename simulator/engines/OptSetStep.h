// Blocks of the fully associative OPT stack taken as sets of next-use times.
//
// When every cache size that is read off the stack is a whole number of
// blocks of kPlaces places, only the block that holds a value matters, not
// its place inside the block: a cache of k blocks holds the values of the top
// k blocks in any order. A reference then changes each block as a set. The
// block that holds the line's time gives it up for the value carried in. A
// block that does not hold it, and holds a value later than the one carried,
// gives up its latest value for it (the line that OPT evicts from the cache
// that ends with this block), and the latest goes on down. That is the carry
// of OptHead over the places of the block taken together: the same values
// leave the block, only without the running maximum over its places.
//
// The head is such a block too, kept in order (OptSortedHead).
#pragma once

#include <bit>
#include <cstdint>

#include "simulator/engines/OptHead.h"

namespace sim::opthead {

// The block holds `time` (its earliest value): that place takes `carried`.
// `at` is the place; `bounds` are those of the block afterwards, of which
// only the earliest needs the places again: the latest is `latest` or `carried`.
inline Step setStepFoundPlain(std::uint32_t* places, std::uint32_t time, std::uint32_t carried, std::uint32_t latest) {
    Step s{findPlain(places, time), carried, {}};
    places[s.at] = carried;
    s.bounds = {latest > carried ? latest : carried, boundsPlain(places).lowLess1};
    return s;
}

// The block does not hold `time` and its latest value is later than
// `carried`: the first place holding `latest` takes `carried`, and `latest`
// goes on as `out`. Of the bounds afterwards only the latest needs the
// places again: the earliest is `least` (the block's, not 0) or `carried`.
inline Step setStepPassedPlain(std::uint32_t* places, std::uint32_t carried, std::uint32_t latest,
                               std::uint32_t least) {
    places[findPlain(places, latest)] = carried;
    return {kPlaces, latest, {boundsPlain(places).most, least - 1 < carried - 1 ? least - 1 : carried - 1}};
}

#ifdef SIM_OPT_HEAD_AVX2

// The lanes of four registers that equal `value`, one bit each, place 0 lowest.
__attribute__((target("avx2"))) inline std::uint32_t lanesEqual(const __m256i (&v)[kPlaces / 8], __m256i value) {
    std::uint32_t bits = 0;
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kPlaces / 8; ++k)
        bits |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v[k], value))))
                << (8 * k);
    return bits;
}

// Place `at` of four registers takes `value`.
__attribute__((target("avx2"))) inline void putLane(__m256i (&v)[kPlaces / 8], std::uint32_t at, __m256i value) {
    const __m256i atAll = _mm256_set1_epi32(static_cast<int>(at));
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kPlaces / 8; ++k) {
        const __m256i place =
            _mm256_setr_epi32(8 * k, 8 * k + 1, 8 * k + 2, 8 * k + 3, 8 * k + 4, 8 * k + 5, 8 * k + 6, 8 * k + 7);
        v[k] = _mm256_blendv_epi8(v[k], value, _mm256_cmpeq_epi32(atAll, place));
    }
}

__attribute__((target("avx2"))) inline void loadBlock(const std::uint32_t* places, __m256i (&v)[kPlaces / 8]) {
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kPlaces / 8; ++k)
        v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(places) + k);
}

__attribute__((target("avx2"))) inline Step setStepFoundWide(std::uint32_t* places, std::uint32_t time,
                                                             std::uint32_t carried, std::uint32_t latest) {
    __m256i v[kPlaces / 8];
    loadBlock(places, v);
    Step s{static_cast<std::uint32_t>(std::countr_zero(lanesEqual(v, _mm256_set1_epi32(static_cast<int>(time))))),
           carried,
           {}};
    putLane(v, s.at, _mm256_set1_epi32(static_cast<int>(carried)));
    const __m256i one = _mm256_set1_epi32(1);
    __m256i low = _mm256_set1_epi32(-1);
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kPlaces / 8; ++k) {
        low = _mm256_min_epu32(low, _mm256_sub_epi32(v[k], one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(places) + k, v[k]);
    }
    s.bounds = {latest > carried ? latest : carried, earliestAcross(low)};
    return s;
}

__attribute__((target("avx2"))) inline Step setStepPassedWide(std::uint32_t* places, std::uint32_t carried,
                                                              std::uint32_t latest, std::uint32_t least) {
    __m256i v[kPlaces / 8];
    loadBlock(places, v);
    // Several places may hold "never": the first of them takes `carried`.
    putLane(v, static_cast<std::uint32_t>(std::countr_zero(lanesEqual(v, _mm256_set1_epi32(static_cast<int>(latest))))),
            _mm256_set1_epi32(static_cast<int>(carried)));
    __m256i most = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kPlaces / 8; ++k) {
        most = _mm256_max_epu32(most, v[k]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(places) + k, v[k]);
    }
    return {kPlaces, latest, {latestAcross(most), least - 1 < carried - 1 ? least - 1 : carried - 1}};
}

#endif

inline Step setStepFound(std::uint32_t* places, std::uint32_t time, std::uint32_t carried, std::uint32_t latest) {
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return setStepFoundWide(places, time, carried, latest);
#endif
    return setStepFoundPlain(places, time, carried, latest);
}

inline Step setStepPassed(std::uint32_t* places, std::uint32_t carried, std::uint32_t latest, std::uint32_t least) {
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return setStepPassedWide(places, carried, latest, least);
#endif
    return setStepPassedPlain(places, carried, latest, least);
}

}  // namespace sim::opthead
