// The head of the fully associative OPT stack: a plain array of next-use
// times under the top, where most references find their line, and the blocks
// of the segments below it, which are such arrays too. Two steps, each
// without a branch that depends on the values: finding the place of the
// value `time`, and carrying a value down over the places above it (each
// place keeps the earlier of its value and the one carried, the later goes
// on); and the bounds of a block's values. step() is all of them for one
// reference at once.
//
// Where SSE2 is part of the target (x86-64), the steps run on four places at
// a time, and the whole step on eight where the processor has AVX2 (asked at
// run time, as the build assumes no more than SSE2); elsewhere, and for
// checking the vector code, plain loops do the same. The head of sets runs
// in AVX-512 registers where the processor has AVX-512F (OptSortedHead).
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define SIM_OPT_HEAD_SSE2 1
#if defined(__GNUC__)
// GCC 12 takes the undefined registers that some AVX-512 intrinsics start
// from for values used uninitialised (its bug 105593); they are not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define SIM_OPT_HEAD_AVX2   1
#define SIM_OPT_HEAD_AVX512 1
#endif
#endif

namespace sim::opthead {

constexpr std::uint32_t kPlaces = 32;

// The first place holding `time`, or kPlaces.
inline std::uint32_t findPlain(const std::uint32_t* head, std::uint32_t time) {
    std::uint32_t found = 0;
    for (std::uint32_t j = 0; j < kPlaces; ++j) found |= std::uint32_t{head[j] == time} << j;
    return found ? static_cast<std::uint32_t>(std::countr_zero(found)) : kPlaces;
}

// Carries `carried` over places 0 .. end - 1 and returns what comes out below them.
inline std::uint32_t carryPlain(std::uint32_t* head, std::uint32_t end, std::uint32_t carried) {
    for (std::uint32_t j = 0; j < end; ++j) {
        const std::uint32_t v = head[j];
        head[j] = v < carried ? v : carried;
        carried = v < carried ? carried : v;
    }
    return carried;
}

// The latest value of the places and the earliest less one, so that places
// holding 0 (not in use) count as the latest possible there.
struct Bounds {
    std::uint32_t most, lowLess1;
};
inline Bounds boundsPlain(const std::uint32_t* places) {
    Bounds b{0, ~0u};
    for (std::uint32_t j = 0; j < kPlaces; ++j) {
        b.most = places[j] > b.most ? places[j] : b.most;
        b.lowLess1 = places[j] - 1 < b.lowLess1 ? places[j] - 1 : b.lowLess1;
    }
    return b;
}

// One reference over 32 places at once: the place of `time` (kPlaces when
// none holds it) takes the value carried over the places above it; with no
// such place the carrying goes over all of them and `out` is what comes out
// below (when the place is found, `out` is no more than some value carried).
// `bounds` are those of the places afterwards, as bounds() gives them, when
// asked for (a head has none).
struct Step {
    std::uint32_t at, out;
    Bounds bounds;
};

// The step from the separate ones, plain or four places at a time.
template <bool kBounds, typename Find, typename Carry, typename Bound>
inline Step stepOf(std::uint32_t* places, std::uint32_t time, std::uint32_t carried, Find find, Carry carry,
                   Bound bound) {
    Step s{find(places, time), 0, {}};
    s.out = carry(places, s.at, carried);
    if (s.at < kPlaces) places[s.at] = s.out;
    if constexpr (kBounds) s.bounds = bound(places);
    return s;
}
template <bool kBounds>
inline Step stepPlain(std::uint32_t* places, std::uint32_t time, std::uint32_t carried) {
    return stepOf<kBounds>(places, time, carried, findPlain, carryPlain, boundsPlain);
}

#ifdef SIM_OPT_HEAD_SSE2

inline Bounds boundsVector(const std::uint32_t* places) {
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i one = _mm_set1_epi32(1);
    const auto most = [](__m128i a, __m128i b) {
        const __m128i g = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(g, a), _mm_andnot_si128(g, b));
    };
    const auto least = [](__m128i a, __m128i b) {
        const __m128i g = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(g, b), _mm_andnot_si128(g, a));
    };
    __m128i hi = flip, lo = _mm_set1_epi32(0x7FFFFFFF);
    for (std::uint32_t k = 0; k < kPlaces / 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(places) + k);
        hi = most(hi, _mm_xor_si128(v, flip));
        lo = least(lo, _mm_xor_si128(_mm_sub_epi32(v, one), flip));
    }
    hi = most(hi, _mm_shuffle_epi32(hi, 0x4E));
    hi = most(hi, _mm_shuffle_epi32(hi, 0xB1));
    lo = least(lo, _mm_shuffle_epi32(lo, 0x4E));
    lo = least(lo, _mm_shuffle_epi32(lo, 0xB1));
    return {static_cast<std::uint32_t>(_mm_cvtsi128_si32(hi)) ^ 0x80000000u,
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(lo)) ^ 0x80000000u};
}

inline std::uint32_t findVector(const std::uint32_t* head, std::uint32_t time) {
    const __m128i t = _mm_set1_epi32(static_cast<int>(time));
    std::uint32_t found = 0;
    for (std::uint32_t k = 0; k < kPlaces / 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head) + k);
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, t))));
        found |= bits << (4 * k);
    }
    return found ? static_cast<std::uint32_t>(std::countr_zero(found)) : kPlaces;
}

// The place j takes the earlier of its value and the latest of the carried
// value and every value above it: an exclusive running maximum, worked out four
// places at a time and handed on from each four to the next. The values are
// compared as signed after flipping their top bit, which keeps their unsigned order.
inline std::uint32_t carryVector(std::uint32_t* head, std::uint32_t end, std::uint32_t carried) {
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i least = flip;  // unsigned 0 after the flip
    const __m128i lane0 = _mm_setr_epi32(static_cast<int>(0x80000000u), 0, 0, 0);
    const __m128i lanes01 = _mm_setr_epi32(static_cast<int>(0x80000000u), static_cast<int>(0x80000000u), 0, 0);
    const __m128i place = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i endAll = _mm_set1_epi32(static_cast<int>(end));
    const auto most = [](__m128i a, __m128i b) {
        const __m128i g = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(g, a), _mm_andnot_si128(g, b));
    };
    __m128i carry = _mm_set1_epi32(static_cast<int>(carried ^ 0x80000000u));
    const std::uint32_t vectors = (end + 3) / 4;
    for (std::uint32_t k = 0; k < vectors; ++k) {
        __m128i* const at = reinterpret_cast<__m128i*>(head) + k;
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(at), flip);
        const __m128i inside = _mm_cmpgt_epi32(endAll, _mm_add_epi32(place, _mm_set1_epi32(static_cast<int>(4 * k))));
        // Places past the end take part as the least value, which changes nothing.
        const __m128i x = _mm_or_si128(_mm_and_si128(inside, v), _mm_andnot_si128(inside, least));
        __m128i running = most(x, _mm_or_si128(_mm_slli_si128(x, 4), lane0));
        running = most(running, _mm_or_si128(_mm_slli_si128(running, 8), lanes01));
        const __m128i above = most(carry, _mm_or_si128(_mm_slli_si128(running, 4), lane0));
        const __m128i g = _mm_cmpgt_epi32(v, above);
        const __m128i kept = _mm_or_si128(_mm_and_si128(g, above), _mm_andnot_si128(g, v));
        const __m128i stored = _mm_or_si128(_mm_and_si128(inside, kept), _mm_andnot_si128(inside, v));
        _mm_storeu_si128(at, _mm_xor_si128(stored, flip));
        carry = most(carry, _mm_shuffle_epi32(running, 0xFF));
    }
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry)) ^ 0x80000000u;
}

#ifdef SIM_OPT_HEAD_AVX2

// The latest of the lanes of `hi`, and the earliest of those of `lo`.
__attribute__((target("avx2"))) inline std::uint32_t latestAcross(__m256i hi) {
    __m128i h = _mm_max_epu32(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
    h = _mm_max_epu32(h, _mm_shuffle_epi32(h, 0x4E));
    h = _mm_max_epu32(h, _mm_shuffle_epi32(h, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(h));
}
__attribute__((target("avx2"))) inline std::uint32_t earliestAcross(__m256i lo) {
    __m128i l = _mm_min_epu32(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
    l = _mm_min_epu32(l, _mm_shuffle_epi32(l, 0x4E));
    l = _mm_min_epu32(l, _mm_shuffle_epi32(l, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(l));
}
__attribute__((target("avx2"))) inline Bounds boundsAcross(__m256i hi, __m256i lo) {
    return {latestAcross(hi), earliestAcross(lo)};
}

__attribute__((target("avx2"))) inline Bounds boundsWide(const std::uint32_t* places) {
    const __m256i one = _mm256_set1_epi32(1);
    __m256i hi = _mm256_setzero_si256(), lo = _mm256_set1_epi32(-1);
    for (std::uint32_t k = 0; k < kPlaces / 8; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(places) + k);
        hi = _mm256_max_epu32(hi, v);
        lo = _mm256_min_epu32(lo, _mm256_sub_epi32(v, one));
    }
    return boundsAcross(hi, lo);
}

// The step in one go on 32 places held in four registers, eight at a time:
// the running maximum of each eight first, none of them waiting for another,
// then each eight's carried value from the one above, the new places, and
// the bounds of those when asked for. Nothing is written place by place, so
// the next step takes the places as they are. kFind false: the caller knows
// that no place holds `time`, and the search is left out.
template <bool kBounds, bool kFind = true>
__attribute__((target("avx2"))) inline Step stepRegisters(__m256i (&v)[kPlaces / 8], std::uint32_t time,
                                                          std::uint32_t carried) {
    constexpr std::uint32_t kVectors = kPlaces / 8;
    const __m256i t = _mm256_set1_epi32(static_cast<int>(time));
    const __m256i last = _mm256_set1_epi32(7);
    __m256i before[kVectors], latest[kVectors];
    std::uint32_t found = 0;
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kVectors; ++k) {
        if constexpr (kFind) {
            const auto bits =
                static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v[k], t))));
            found |= bits << (8 * k);
        }
        __m256i running = _mm256_max_epu32(v[k], _mm256_slli_si256(v[k], 4));
        running = _mm256_max_epu32(running, _mm256_slli_si256(running, 8));
        const __m256i lowLatest = _mm256_shuffle_epi32(running, 0xFF);
        running = _mm256_max_epu32(running, _mm256_permute2x128_si256(lowLatest, lowLatest, 0x08));
        before[k] = _mm256_alignr_epi8(running, _mm256_permute2x128_si256(running, running, 0x08), 12);
        latest[k] = _mm256_permutevar8x32_epi32(running, last);
    }
    const std::uint32_t at = found ? static_cast<std::uint32_t>(std::countr_zero(found)) : kPlaces;
    const __m256i atAll = _mm256_set1_epi32(static_cast<int>(at));
    __m256i carry = _mm256_set1_epi32(static_cast<int>(carried));
    __m256i most = _mm256_setzero_si256(), low = _mm256_set1_epi32(-1);
    const __m256i one = _mm256_set1_epi32(1);
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kVectors; ++k) {
        const __m256i place =
            _mm256_setr_epi32(8 * k, 8 * k + 1, 8 * k + 2, 8 * k + 3, 8 * k + 4, 8 * k + 5, 8 * k + 6, 8 * k + 7);
        const __m256i above = _mm256_max_epu32(carry, before[k]);
        const __m256i inside = _mm256_cmpgt_epi32(atAll, place);  // places above the line's
        const __m256i line = _mm256_cmpeq_epi32(atAll, place);
        __m256i stored = _mm256_blendv_epi8(v[k], _mm256_min_epu32(v[k], above), inside);
        stored = _mm256_blendv_epi8(stored, above, line);
        carry = _mm256_max_epu32(carry, latest[k]);
        if constexpr (kBounds) {
            most = _mm256_max_epu32(most, stored);
            low = _mm256_min_epu32(low, _mm256_sub_epi32(stored, one));
        }
        v[k] = stored;
    }
    Step s{at, static_cast<std::uint32_t>(_mm256_cvtsi256_si32(carry)), {}};
    if constexpr (kBounds) s.bounds = boundsAcross(most, low);
    return s;
}

// The same on places in memory.
template <bool kBounds, bool kFind = true>
__attribute__((target("avx2"))) inline Step stepWide(std::uint32_t* places, std::uint32_t time, std::uint32_t carried) {
    __m256i v[kPlaces / 8];
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kPlaces / 8; ++k)
        v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(places) + k);
    const Step s = stepRegisters<kBounds, kFind>(v, time, carried);
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kPlaces / 8; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(places) + k, v[k]);
    return s;
}

// A head kept as four vectors over a whole block of references, for a loop
// built for AVX2 (see FullyAssociativeOpt): the head array is written back
// only at the end, or when a place not yet in use is filled.
class HeadInRegisters {
public:
    __attribute__((target("avx2"))) explicit HeadInRegisters(std::uint32_t* head) : head_(head) { load(); }
    __attribute__((target("avx2"))) ~HeadInRegisters() { store(); }
    __attribute__((target("avx2"))) Step step(std::uint32_t time, std::uint32_t carried) {
        return stepRegisters<false>(v_, time, carried);
    }
    // A new value in a place not yet in use.
    __attribute__((target("avx2"))) void fill(std::uint32_t place, std::uint32_t value) {
        store();
        head_[place] = value;
        load();
    }

private:
    __attribute__((target("avx2"))) void load() {
#pragma GCC unroll 4
        for (std::uint32_t k = 0; k < kPlaces / 8; ++k)
            v_[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(head_) + k);
    }
    __attribute__((target("avx2"))) void store() const {
#pragma GCC unroll 4
        for (std::uint32_t k = 0; k < kPlaces / 8; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(head_) + k, v_[k]);
    }
    std::uint32_t* head_;
    __m256i v_[kPlaces / 8];
};

inline bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
inline const bool kWide = processorHasAvx2();
// AVX-512 Foundation, which the head of sets also runs in when the processor has it.
inline bool processorHasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}
inline const bool kWide512 = processorHasAvx512();

#else

inline const bool kWide = false;

#endif

inline Bounds bounds(const std::uint32_t* places) { return kWide ? boundsWide(places) : boundsVector(places); }
template <bool kBounds>
inline Step stepVector(std::uint32_t* places, std::uint32_t time, std::uint32_t carried) {
    return stepOf<kBounds>(places, time, carried, findVector, carryVector, boundsVector);
}
// kFind false: no place holds `time` (which the plain steps find for themselves).
template <bool kBounds, bool kFind = true>
inline Step step(std::uint32_t* places, std::uint32_t time, std::uint32_t carried) {
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return stepWide<kBounds, kFind>(places, time, carried);
#endif
    return stepVector<kBounds>(places, time, carried);
}

#else

inline Bounds bounds(const std::uint32_t* places) { return boundsPlain(places); }
template <bool kBounds, bool kFind = true>
inline Step step(std::uint32_t* places, std::uint32_t time, std::uint32_t carried) {
    return stepPlain<kBounds>(places, time, carried);
}

#endif

// A head in memory, stepped with whatever the build and the processor have.
class HeadInPlace {
public:
    explicit HeadInPlace(std::uint32_t* head) : head_(head) {}
    Step step(std::uint32_t time, std::uint32_t carried) { return opthead::step<false>(head_, time, carried); }
    void fill(std::uint32_t place, std::uint32_t value) { head_[place] = value; }

private:
    std::uint32_t* head_;
};

}  // namespace sim::opthead
