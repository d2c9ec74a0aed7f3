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
// In registers (AVX2) both outcomes are worked out (OptSortedBlock) and the
// compare picks one, so that the chain from one reference to the next is a
// shift, a min or a max and a blend, with no reduction over the lanes as an
// unordered set needs for its latest value.
#pragma once

#include <cstdint>

#include "simulator/engines/OptSortedBlock.h"

namespace sim::opthead {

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
        if (head_[0] == time) {
            dropFirstPlain(head_, value);
            return 1;
        }
        out = dropLastPlain(head_, kPlaces, value);
        return 0;
    }

private:
    std::uint32_t* head_;
};

#ifdef SIM_OPT_HEAD_AVX2

// The head in registers over a whole block of references.
class SortedHeadInRegisters {
public:
    // The array as for SortedHeadInPlace, read now and written back at the end.
    __attribute__((target("avx2"))) explicit SortedHeadInRegisters(std::uint32_t* head)
        : head_(head), v_(SortedRegisters::load(head)) {}
    __attribute__((target("avx2"))) ~SortedHeadInRegisters() { v_.store(head_); }
    SortedHeadInRegisters(const SortedHeadInRegisters&) = delete;
    SortedHeadInRegisters& operator=(const SortedHeadInRegisters&) = delete;

    // As SortedHeadInPlace::step, both outcomes worked out and one picked.
    __attribute__((target("avx2"))) std::uint32_t step(std::uint32_t time, std::uint32_t value, std::uint32_t& out) {
        const std::uint32_t first = v_.first();
        out = v_.last();
        const __m256i found = _mm256_cmpeq_epi32(_mm256_broadcastd_epi32(_mm256_castsi256_si128(v_.v0)),
                                                 _mm256_set1_epi32(static_cast<int>(time)));
        v_ = v_.dropEither(_mm256_set1_epi32(static_cast<int>(value)), found);
        return static_cast<std::uint32_t>(first == time);
    }

private:
    std::uint32_t* head_;
    SortedRegisters v_;
};

#ifdef SIM_OPT_HEAD_AVX512
// The head in two AVX-512 registers: the same steps as in four AVX2 ones,
// where a lane shift across the whole head is one instruction per register
// (the AVX2 steps need a cross-half permute and an align for each), so a
// reference takes under half the vector instructions.
class SortedHeadIn512 {
public:
    __attribute__((target("avx512f"))) explicit SortedHeadIn512(std::uint32_t* head)
        : head_(head), v0_(_mm512_loadu_si512(head)), v1_(_mm512_loadu_si512(head + 16)) {}
    __attribute__((target("avx512f"))) ~SortedHeadIn512() {
        _mm512_storeu_si512(head_, v0_);
        _mm512_storeu_si512(head_ + 16, v1_);
    }
    SortedHeadIn512(const SortedHeadIn512&) = delete;
    SortedHeadIn512& operator=(const SortedHeadIn512&) = delete;

    __attribute__((target("avx512f"))) std::uint32_t step(std::uint32_t time, std::uint32_t value, std::uint32_t& out) {
        const std::uint32_t first = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(v0_)));
        out = static_cast<std::uint32_t>(_mm_extract_epi32(_mm512_extracti32x4_epi32(v1_, 3), 3));
        const __m512i n = _mm512_set1_epi32(static_cast<int>(value));
        const __mmask16 found = _mm512_cmpeq_epi32_mask(_mm512_broadcastd_epi32(_mm512_castsi512_si128(v0_)),
                                                        _mm512_set1_epi32(static_cast<int>(time)));
        // Found: each place takes the value after it unless that is later than n.
        const __m512i after0 = _mm512_alignr_epi32(v1_, v0_, 1);
        const __m512i after1 = _mm512_alignr_epi32(_mm512_set1_epi32(-1), v1_, 1);
        const __m512i f0 = _mm512_min_epu32(after0, _mm512_max_epu32(v0_, n));
        const __m512i f1 = _mm512_min_epu32(after1, _mm512_max_epu32(v1_, n));
        // Else the last goes: each place takes the value before it unless that is earlier than n.
        const __m512i before0 = _mm512_alignr_epi32(v0_, _mm512_setzero_si512(), 15);
        const __m512i before1 = _mm512_alignr_epi32(v1_, v0_, 15);
        const __m512i own1 = _mm512_mask_mov_epi32(v1_, 0x8000, _mm512_set1_epi32(-1));
        const __m512i l0 = _mm512_max_epu32(before0, _mm512_min_epu32(v0_, n));
        const __m512i l1 = _mm512_max_epu32(before1, _mm512_min_epu32(own1, n));
        v0_ = _mm512_mask_blend_epi32(found, l0, f0);
        v1_ = _mm512_mask_blend_epi32(found, l1, f1);
        return static_cast<std::uint32_t>(first == time);
    }

private:
    std::uint32_t* head_;
    __m512i v0_, v1_;
};
#endif

#endif

}  // namespace sim::opthead
