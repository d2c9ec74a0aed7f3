// The head of the fully associative OPT stack as a set, kept in order: its
// kPlaces values rise, and the places not in use, at the end, hold kEmpty.
//
// Every line the head holds is used again no sooner than now, so when the
// head holds the line of the reference, that line's value (the reference's
// time) is the earliest of all and stands first: whether the line is there is
// one compare. Either way one value leaves at an end of the order: the first
// (the line's time, for its new next use) or the last (the latest value, which
// goes on down, or a place not in use while the head fills).
//
// In registers (AVX2) both outcomes are worked out from the four registers
// shifted by one lane each way and the compare picks one, so that the chain
// from one reference to the next is a shift, a min or a max and a blend, with
// no reduction over the lanes as an unordered set needs for its latest value.
#pragma once

#include <cstdint>

#include "simulator/engines/OptHead.h"

namespace sim::opthead {

// A place of the head not in use; above every value the engine puts in it.
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

// The head in its array, a value moved place by place.
class SortedHeadInPlace {
public:
    // head: kPlaces values, rising, kEmpty in the places not in use (all of
    // them before the first reference).
    explicit SortedHeadInPlace(std::uint32_t* head) : head_(head) {}

    // One reference whose line has the value `time` if the head holds it
    // (no held value is earlier) and next uses `value`: 1 when the head held
    // it; else 0, and `out` is what left, the latest value or kEmpty.
    std::uint32_t step(std::uint32_t time, std::uint32_t value, std::uint32_t& out) {
        std::uint32_t j = 0;
        if (head_[0] == time) {
            for (; j + 1 < kPlaces && head_[j + 1] < value; ++j) head_[j] = head_[j + 1];
            head_[j] = value;
            return 1;
        }
        out = head_[kPlaces - 1];
        for (j = kPlaces - 1; j > 0 && head_[j - 1] > value; --j) head_[j] = head_[j - 1];
        head_[j] = value;
        return 0;
    }

private:
    std::uint32_t* head_;
};

#ifdef SIM_OPT_HEAD_AVX2

class SortedHeadInRegisters {
public:
    // The array as for SortedHeadInPlace, read now and written back at the end.
    __attribute__((target("avx2"))) explicit SortedHeadInRegisters(std::uint32_t* head)
        : head_(head), v0_(load(head, 0)), v1_(load(head, 1)), v2_(load(head, 2)), v3_(load(head, 3)) {}
    __attribute__((target("avx2"))) ~SortedHeadInRegisters() {
        __m256i* const to = reinterpret_cast<__m256i*>(head_);
        _mm256_storeu_si256(to, v0_);
        _mm256_storeu_si256(to + 1, v1_);
        _mm256_storeu_si256(to + 2, v2_);
        _mm256_storeu_si256(to + 3, v3_);
    }
    SortedHeadInRegisters(const SortedHeadInRegisters&) = delete;
    SortedHeadInRegisters& operator=(const SortedHeadInRegisters&) = delete;

    // As SortedHeadInPlace::step.
    __attribute__((target("avx2"))) std::uint32_t step(std::uint32_t time, std::uint32_t value, std::uint32_t& out) {
        const __m256i n = _mm256_set1_epi32(static_cast<int>(value));
        const std::uint32_t first = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(v0_));
        out = static_cast<std::uint32_t>(_mm256_extract_epi32(v3_, 7));
        const __m256i found = _mm256_cmpeq_epi32(_mm256_broadcastd_epi32(_mm256_castsi256_si128(v0_)),
                                                 _mm256_set1_epi32(static_cast<int>(time)));
        // The halves next to each register: the high half of the one before
        // and the low half of its own, with 0 before the first lane (and
        // after the last, where kEmpty goes in). Made as they are needed, so
        // that few registers are live at a time.
        const __m256i lastLane = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, -1);
        const __m256i across0 = _mm256_permute2x128_si256(v0_, v0_, 0x08);
        const __m256i across1 = _mm256_permute2x128_si256(v0_, v1_, 0x21);
        const __m256i new0 = shifted(v0_, v0_, across0, _mm256_alignr_epi8(across1, v0_, 4), n, found);
        const __m256i across2 = _mm256_permute2x128_si256(v1_, v2_, 0x21);
        const __m256i new1 = shifted(v1_, v1_, across1, _mm256_alignr_epi8(across2, v1_, 4), n, found);
        const __m256i across3 = _mm256_permute2x128_si256(v2_, v3_, 0x21);
        const __m256i new2 = shifted(v2_, v2_, across2, _mm256_alignr_epi8(across3, v2_, 4), n, found);
        const __m256i across4 = _mm256_permute2x128_si256(v3_, v3_, 0x81);
        // The last place, as kEmpty, takes part in both orders.
        v3_ = shifted(v3_, _mm256_or_si256(v3_, lastLane), across3,
                      _mm256_or_si256(_mm256_alignr_epi8(across4, v3_, 4), lastLane), n, found);
        v0_ = new0;
        v1_ = new1;
        v2_ = new2;
        return static_cast<std::uint32_t>(first == time);
    }

private:
    __attribute__((target("avx2"))) static __m256i load(const std::uint32_t* head, int k) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(head) + k);
    }
    // A register of the order after the step, from `after` (each lane's
    // next value) and the halves below it. Without the first value, each place
    // takes the value after it, unless that is later than `n`; without the
    // last (`own` holds kEmpty in its place), each place takes the value
    // before it, unless that is earlier than `n`. `found` picks which.
    __attribute__((target("avx2"))) static __m256i shifted(__m256i v, __m256i own, __m256i below, __m256i after,
                                                           __m256i n, __m256i found) {
        const __m256i before = _mm256_alignr_epi8(v, below, 12);
        const __m256i firstOut = _mm256_min_epu32(after, _mm256_max_epu32(v, n));
        const __m256i lastOut = _mm256_max_epu32(before, _mm256_min_epu32(own, n));
        // Picked by each lane's sign, which the compare sets in all its bits.
        return _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(lastOut), _mm256_castsi256_ps(firstOut), _mm256_castsi256_ps(found)));
    }

    std::uint32_t* head_;
    __m256i v0_, v1_, v2_, v3_;
};

#endif

}  // namespace sim::opthead
