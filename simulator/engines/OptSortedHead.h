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
// The head in two AVX-512 registers (SortedRegisters512).
class SortedHeadIn512 {
public:
    __attribute__((target("avx512f"))) explicit SortedHeadIn512(std::uint32_t* head)
        : head_(head), v_(SortedRegisters512::load(head)) {}
    __attribute__((target("avx512f"))) ~SortedHeadIn512() { v_.store(head_); }
    SortedHeadIn512(const SortedHeadIn512&) = delete;
    SortedHeadIn512& operator=(const SortedHeadIn512&) = delete;

    __attribute__((target("avx512f"))) std::uint32_t step(std::uint32_t time, std::uint32_t value, std::uint32_t& out) {
        const std::uint32_t first = v_.first();
        out = v_.last();
        const __m512i n = _mm512_set1_epi32(static_cast<int>(value));
        const __mmask16 found = _mm512_cmpeq_epi32_mask(_mm512_broadcastd_epi32(_mm512_castsi512_si128(v_.v0)),
                                                        _mm512_set1_epi32(static_cast<int>(time)));
        v_ = v_.dropLast(n).pick(found, v_.dropFirst(n));
        return static_cast<std::uint32_t>(first == time);
    }

private:
    std::uint32_t* head_;
    SortedRegisters512 v_;
};
#endif

#endif

}  // namespace sim::opthead
