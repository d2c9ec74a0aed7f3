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
// The head is such a block too, on the thread that feeds the stack: the
// line's new next use goes in, and when its time is not there the head's
// latest value goes out. Kept in registers where the processor has AVX2.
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

// A head block in memory. Places not yet in use hold 0, which is no time of
// a reference that reaches the head's search (the first reference fills).
class SetHeadInPlace {
public:
    explicit SetHeadInPlace(std::uint32_t* head, std::uint32_t latest) : head_(head), latest_(latest) {}
    // The place holding `time` takes `value`; false when none holds it.
    bool replace(std::uint32_t time, std::uint32_t value) {
        const std::uint32_t at = findPlain(head_, time);
        if (at == kPlaces) return false;
        head_[at] = value;
        // `time` is the earliest value of all, so unless it was alone the
        // latest stays or is the new value.
        latest_ = value > latest_ ? value : latest_;
        return true;
    }
    // `value` in place of the latest value (the first place of it), which is returned.
    std::uint32_t evict(std::uint32_t value) {
        const std::uint32_t out = latest_;
        head_[findPlain(head_, out)] = value;
        latest_ = boundsPlain(head_).most;
        return out;
    }
    // Both at once on a full head: 1 when `time` was found, else 0 with the latest in `out`.
    std::uint32_t step(std::uint32_t time, std::uint32_t value, std::uint32_t& out) {
        if (replace(time, value)) return 1;
        out = evict(value);
        return 0;
    }
    // A new value in a place not yet in use.
    void fill(std::uint32_t place, std::uint32_t value) {
        head_[place] = value;
        latest_ = value > latest_ ? value : latest_;
    }
    std::uint32_t latest() const { return latest_; }

private:
    std::uint32_t* head_;
    std::uint32_t latest_;
};

#ifdef SIM_OPT_HEAD_AVX2

// The same head as four vectors over a whole block of references, for a
// loop built for AVX2: the array is read at the start and written at the
// end, and the latest value is kept in every lane of a vector. Its values
// must differ (the engine makes each "never" a value of its own), so that
// the latest stands in one place.
class SetHeadInRegisters {
public:
    __attribute__((target("avx2"))) SetHeadInRegisters(std::uint32_t* head, std::uint32_t latest)
        : head_(head), latest_(_mm256_set1_epi32(static_cast<int>(latest))) {
#pragma GCC unroll 4
        for (std::uint32_t k = 0; k < kPlaces / 8; ++k)
            v_[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(head_) + k);
    }
    __attribute__((target("avx2"))) ~SetHeadInRegisters() {
#pragma GCC unroll 4
        for (std::uint32_t k = 0; k < kPlaces / 8; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(head_) + k, v_[k]);
    }
    __attribute__((target("avx2"))) bool replace(std::uint32_t time, std::uint32_t value) {
        __m256i eq[kPlaces / 8];
        const __m256i any = holding(time, eq);
        if (_mm256_testz_si256(any, any)) return false;
        const __m256i n = _mm256_set1_epi32(static_cast<int>(value));
#pragma GCC unroll 4
        for (std::uint32_t k = 0; k < kPlaces / 8; ++k) v_[k] = _mm256_blendv_epi8(v_[k], n, eq[k]);
        latest_ = _mm256_max_epu32(latest_, n);
        return true;
    }
    // A step of a full head without a branch: the place of `time` takes
    // `value`, or when no place holds it (the found mask clear in every
    // lane), that of the latest, which goes into `out`; 1 when found.
    __attribute__((target("avx2"))) std::uint32_t step(std::uint32_t time, std::uint32_t value, std::uint32_t& out) {
        const __m256i n = _mm256_set1_epi32(static_cast<int>(value));
        __m256i eq[kPlaces / 8];
        const __m256i any = holding(time, eq);
        __m256i found = _mm256_or_si256(any, _mm256_permute2x128_si256(any, any, 0x01));
        found = _mm256_or_si256(found, _mm256_shuffle_epi32(found, 0x4E));
        found = _mm256_or_si256(found, _mm256_shuffle_epi32(found, 0xB1));
        out = latest();
        __m256i most = _mm256_setzero_si256();
#pragma GCC unroll 4
        for (std::uint32_t k = 0; k < kPlaces / 8; ++k) {
            const __m256i at = _mm256_or_si256(eq[k], _mm256_andnot_si256(found, _mm256_cmpeq_epi32(v_[k], latest_)));
            v_[k] = _mm256_blendv_epi8(v_[k], n, at);
            most = _mm256_max_epu32(most, v_[k]);
        }
        latest_ = spread(most);
        return static_cast<std::uint32_t>(!_mm256_testz_si256(any, any));
    }
    __attribute__((target("avx2"))) void fill(std::uint32_t place, std::uint32_t value) {
        const __m256i n = _mm256_set1_epi32(static_cast<int>(value));
        putLane(v_, place, n);
        latest_ = _mm256_max_epu32(latest_, n);
    }
    __attribute__((target("avx2"))) std::uint32_t latest() const {
        return static_cast<std::uint32_t>(_mm256_cvtsi256_si32(latest_));
    }

private:
    // The places holding `time` as a mask in `eq`, and all of them or'ed together.
    __attribute__((target("avx2"))) __m256i holding(std::uint32_t time, __m256i (&eq)[kPlaces / 8]) const {
        const __m256i t = _mm256_set1_epi32(static_cast<int>(time));
        __m256i any = _mm256_setzero_si256();
#pragma GCC unroll 4
        for (std::uint32_t k = 0; k < kPlaces / 8; ++k) {
            eq[k] = _mm256_cmpeq_epi32(v_[k], t);
            any = _mm256_or_si256(any, eq[k]);
        }
        return any;
    }
    // The latest of all lanes, in every lane.
    __attribute__((target("avx2"))) static __m256i spread(__m256i most) {
        most = _mm256_max_epu32(most, _mm256_permute2x128_si256(most, most, 0x01));
        most = _mm256_max_epu32(most, _mm256_shuffle_epi32(most, 0x4E));
        return _mm256_max_epu32(most, _mm256_shuffle_epi32(most, 0xB1));
    }

    std::uint32_t* head_;
    __m256i latest_;
    __m256i v_[kPlaces / 8];
};

#endif

}  // namespace sim::opthead
