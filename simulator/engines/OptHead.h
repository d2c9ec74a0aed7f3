// The head of the fully associative OPT stack: a plain array of next-use
// times under the top, where most references find their line. Two steps,
// each without a branch that depends on the values: finding the place of the
// value `time`, and carrying a value down over the places above it (each
// place keeps the earlier of its value and the one carried, the later goes on).
//
// Where SSE2 is part of the target (x86-64), both steps run on four places at
// a time; elsewhere, and for checking the vector code, plain loops do the same.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define SIM_OPT_HEAD_SSE2 1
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

#ifdef SIM_OPT_HEAD_SSE2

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

inline std::uint32_t find(const std::uint32_t* head, std::uint32_t time) { return findVector(head, time); }
inline std::uint32_t carry(std::uint32_t* head, std::uint32_t end, std::uint32_t carried) {
    return carryVector(head, end, carried);
}

#else

inline std::uint32_t find(const std::uint32_t* head, std::uint32_t time) { return findPlain(head, time); }
inline std::uint32_t carry(std::uint32_t* head, std::uint32_t end, std::uint32_t carried) {
    return carryPlain(head, end, carried);
}

#endif

}  // namespace sim::opthead
