// A block of kPlaces next-use times kept in order, as the fully associative
// OPT stack keeps its blocks when they are sets: the values rise, and places
// not in use, at the end, hold kEmpty, which is above every value. Below the
// head kEmpty is also "never"; a block tells a place not in use from a never
// by how many values it holds.
//
// The two steps a set block takes both drop one value at an end and put a
// new one in order: the first (the line's time, as every value in the stack
// is a next use not before now) or the last (the latest, which goes on down).
// Plain, a value moves place by place; in four AVX2 registers, each place
// takes the value after it or before it, shifted by one lane, or the new one,
// with no branch and no reduction across the lanes.
#pragma once

#include <cstdint>

#include "simulator/engines/OptHead.h"

namespace sim::opthead {

constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

// Without the first value, `value` in order.
inline void dropFirstPlain(std::uint32_t* places, std::uint32_t value) {
    std::uint32_t j = 0;
    for (; j + 1 < kPlaces && places[j + 1] < value; ++j) places[j] = places[j + 1];
    places[j] = value;
}

// Without the last of the `inUse` values, `value` in order; returns the value dropped.
inline std::uint32_t dropLastPlain(std::uint32_t* places, std::uint32_t inUse, std::uint32_t value) {
    const std::uint32_t out = places[inUse - 1];
    std::uint32_t j = inUse - 1;
    for (; j > 0 && places[j - 1] > value; --j) places[j] = places[j - 1];
    places[j] = value;
    return out;
}

#ifdef SIM_OPT_HEAD_AVX2

// A whole block in four registers, lanes rising from the first of v0.
struct SortedRegisters {
    __m256i v0, v1, v2, v3;

    __attribute__((target("avx2"))) static SortedRegisters load(const std::uint32_t* places) {
        const __m256i* const from = reinterpret_cast<const __m256i*>(places);
        return {_mm256_loadu_si256(from), _mm256_loadu_si256(from + 1), _mm256_loadu_si256(from + 2),
                _mm256_loadu_si256(from + 3)};
    }
    __attribute__((target("avx2"))) void store(std::uint32_t* places) const {
        __m256i* const to = reinterpret_cast<__m256i*>(places);
        _mm256_storeu_si256(to, v0);
        _mm256_storeu_si256(to + 1, v1);
        _mm256_storeu_si256(to + 2, v2);
        _mm256_storeu_si256(to + 3, v3);
    }
    __attribute__((target("avx2"))) std::uint32_t first() const {
        return static_cast<std::uint32_t>(_mm256_cvtsi256_si32(v0));
    }
    __attribute__((target("avx2"))) std::uint32_t last() const {
        return static_cast<std::uint32_t>(_mm256_extract_epi32(v3, 7));
    }

    // Without the first value, `n` (the new value in every lane) in order:
    // each place takes the value after it, unless that is later than `n`.
    __attribute__((target("avx2"))) SortedRegisters dropFirst(__m256i n) const {
        const Halves h = halves();
        return {firstOut(v0, after(v0, h.a1), n), firstOut(v1, after(v1, h.a2), n), firstOut(v2, after(v2, h.a3), n),
                firstOut(v3, _mm256_or_si256(after(v3, h.a4), lastLane()), n)};
    }
    // Without the last value (kEmpty in its place), `n` in order: each place
    // takes the value before it, unless that is earlier than `n`.
    __attribute__((target("avx2"))) SortedRegisters dropLast(__m256i n) const {
        const Halves h = halves();
        return {lastOut(v0, v0, h.a0, n), lastOut(v1, v1, h.a1, n), lastOut(v2, v2, h.a2, n),
                lastOut(v3, _mm256_or_si256(v3, lastLane()), h.a3, n)};
    }
    // dropFirst where `first` is set in every lane, else dropLast.
    __attribute__((target("avx2"))) SortedRegisters dropEither(__m256i n, __m256i first) const {
        const SortedRegisters f = dropFirst(n), l = dropLast(n);
        return {pick(f.v0, l.v0, first), pick(f.v1, l.v1, first), pick(f.v2, l.v2, first), pick(f.v3, l.v3, first)};
    }

private:
    // a<k>: the high half of register k - 1 and the low half of register k,
    // with 0 before the first lane and after the last (where kEmpty goes).
    struct Halves {
        __m256i a0, a1, a2, a3, a4;
    };
    __attribute__((target("avx2"))) Halves halves() const {
        return {_mm256_permute2x128_si256(v0, v0, 0x08), _mm256_permute2x128_si256(v0, v1, 0x21),
                _mm256_permute2x128_si256(v1, v2, 0x21), _mm256_permute2x128_si256(v2, v3, 0x21),
                _mm256_permute2x128_si256(v3, v3, 0x81)};
    }
    __attribute__((target("avx2"))) static __m256i lastLane() { return _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, -1); }
    // Each lane's next value, from the halves after register v.
    __attribute__((target("avx2"))) static __m256i after(__m256i v, __m256i above) {
        return _mm256_alignr_epi8(above, v, 4);
    }
    // `next`: each lane's next value, kEmpty after the last.
    __attribute__((target("avx2"))) static __m256i firstOut(__m256i v, __m256i next, __m256i n) {
        return _mm256_min_epu32(next, _mm256_max_epu32(v, n));
    }
    // `below`: the halves before register v; `own`: v with kEmpty in a place that goes.
    __attribute__((target("avx2"))) static __m256i lastOut(__m256i v, __m256i own, __m256i below, __m256i n) {
        return _mm256_max_epu32(_mm256_alignr_epi8(v, below, 12), _mm256_min_epu32(own, n));
    }
    // Picked by each lane's sign, which a compare sets in all its bits.
    __attribute__((target("avx2"))) static __m256i pick(__m256i yes, __m256i no, __m256i mask) {
        return _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(no), _mm256_castsi256_ps(yes), _mm256_castsi256_ps(mask)));
    }
};

#ifdef SIM_OPT_HEAD_AVX512

// A whole block in two AVX-512 registers, lanes rising from the first of v0:
// the same steps as SortedRegisters, where a lane shift across the block is
// one instruction per register (in AVX2 a cross-half permute and an align
// for each of four), so a step takes under half the vector instructions.
struct SortedRegisters512 {
    __m512i v0, v1;

    __attribute__((target("avx512f"))) static SortedRegisters512 load(const std::uint32_t* places) {
        return {_mm512_loadu_si512(places), _mm512_loadu_si512(places + 16)};
    }
    __attribute__((target("avx512f"))) void store(std::uint32_t* places) const {
        _mm512_storeu_si512(places, v0);
        _mm512_storeu_si512(places + 16, v1);
    }
    __attribute__((target("avx512f"))) std::uint32_t first() const {
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(v0)));
    }
    __attribute__((target("avx512f"))) std::uint32_t last() const {
        return static_cast<std::uint32_t>(_mm_extract_epi32(_mm512_extracti32x4_epi32(v1, 3), 3));
    }

    // Without the first value, `n` (the new value in every lane) in order:
    // each place takes the value after it, unless that is later than `n`.
    __attribute__((target("avx512f"))) SortedRegisters512 dropFirst(__m512i n) const {
        const __m512i empty = _mm512_set1_epi32(-1);
        return {_mm512_min_epu32(_mm512_alignr_epi32(v1, v0, 1), _mm512_max_epu32(v0, n)),
                _mm512_min_epu32(_mm512_alignr_epi32(empty, v1, 1), _mm512_max_epu32(v1, n))};
    }
    // Without the last value (kEmpty in its place), `n` in order: each place
    // takes the value before it, unless that is earlier than `n`.
    __attribute__((target("avx512f"))) SortedRegisters512 dropLast(__m512i n) const {
        const __m512i own1 = _mm512_mask_mov_epi32(v1, 0x8000, _mm512_set1_epi32(-1));
        return {_mm512_max_epu32(_mm512_alignr_epi32(v0, _mm512_setzero_si512(), 15), _mm512_min_epu32(v0, n)),
                _mm512_max_epu32(_mm512_alignr_epi32(v1, v0, 15), _mm512_min_epu32(own1, n))};
    }
    // `yes` in the lanes of `mask` (all of them or none), else this block.
    __attribute__((target("avx512f"))) SortedRegisters512 pick(__mmask16 mask, const SortedRegisters512& yes) const {
        return {_mm512_mask_blend_epi32(mask, v0, yes.v0), _mm512_mask_blend_epi32(mask, v1, yes.v1)};
    }
};

#endif

#endif

}  // namespace sim::opthead
