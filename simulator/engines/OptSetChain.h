// The first blocks of the fully associative OPT stack below its head, when
// blocks are sets (OptSetStep): a few sorted blocks of kPlaces values, walked
// one after the other for every reference that went past the head, with no
// tree of bounds. At the top of the stack nearly every reference changes
// every block, so bounds would spare no work and only cost their upkeep.
//
// A block that holds the line's time (its first value) gives it up for the
// value carried in, and the reference goes no further; a block whose latest
// value (its last) is later than the one carried gives up that one for it,
// and the latest goes on. Places not in use hold kEmpty, as does a line used
// no more below the head: both are the latest possible value, so a value
// carried in takes such a place first, and neither is ever found. Telling
// them apart changes no count: a line used no more is never hit, and it sinks
// below every line that is, to where nothing is counted.
//
// Where the processor has AVX-512 the blocks stay in registers (two a block)
// over a whole run of references, and each block's step is worked out both
// ways without a branch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/engines/OptSortedBlock.h"

namespace sim {

class OptSetChain {
public:
    static constexpr std::uint32_t kBlocks = 4;
    static constexpr std::uint32_t kPlaces = kBlocks * opthead::kPlaces;

    OptSetChain() {
        for (std::uint32_t& p : places_) p = opthead::kEmpty;
    }

    // One reference at `time`, carrying `carried` in from above: the block
    // that held the line, or kBlocks when none did and `carried` is what
    // goes on below (kEmpty when only a place not in use or a line used no
    // more came out).
    std::uint32_t pass(std::uint32_t time, std::uint32_t& carried) {
        for (std::uint32_t b = 0; b < kBlocks; ++b) {
            std::uint32_t* const block = places_ + b * opthead::kPlaces;
            if (block[0] == time) {
                opthead::dropFirstPlain(block, carried);
                return b;
            }
            if (carried < block[opthead::kPlaces - 1])
                carried = opthead::dropLastPlain(block, opthead::kPlaces, carried);
        }
        return kBlocks;
    }

    // The references of `passes` (each with .time and .carried) in order:
    // those that go on below stay at the front in order, carrying what comes
    // out; returns how many. hits[b] counts the lines found in block b.
    template <typename P>
    std::size_t run(P* passes, std::size_t count, std::uint64_t* hits) {
#ifdef SIM_OPT_HEAD_AVX512
        if (opthead::kWide512) return run512(passes, count, hits);
#endif
        return runPlain(passes, count, hits);
    }
    // The same one reference at a time.
    template <typename P>
    std::size_t runPlain(P* passes, std::size_t count, std::uint64_t* hits) {
        std::size_t onward = 0;
        for (std::size_t k = 0; k < count; ++k) {
            P p = passes[k];
            const std::uint32_t found = pass(p.time, p.carried);
            if (found < kBlocks) {
                ++hits[found];
            } else {
                passes[onward++] = p;
            }
        }
        return onward;
    }

private:
#ifdef SIM_OPT_HEAD_AVX512
    template <typename P>
    __attribute__((target("avx512f"))) std::size_t run512(P* passes, std::size_t count, std::uint64_t* hits) {
        opthead::SortedRegisters512 blocks[kBlocks];
        for (std::uint32_t b = 0; b < kBlocks; ++b)
            blocks[b] = opthead::SortedRegisters512::load(places_ + b * opthead::kPlaces);
        std::uint64_t found[kBlocks] = {};
        std::size_t onward = 0;
        for (std::size_t k = 0; k < count; ++k) {
            P p = passes[k];
            const std::uint32_t time = p.time;
            std::uint32_t carried = p.carried;
            std::uint32_t any = 0;
#pragma GCC unroll 4
            for (std::uint32_t b = 0; b < kBlocks; ++b) {
                const opthead::SortedRegisters512 v = blocks[b];
                const std::uint32_t last = v.last();
                // Once found, kEmpty is carried on: it is later than no value, and no block holds it.
                const std::uint32_t here = v.first() == time, later = carried < last;
                const __m512i n = _mm512_set1_epi32(static_cast<int>(carried));
                blocks[b] =
                    v.pick(_cvtu32_mask16(0u - later), v.dropLast(n)).pick(_cvtu32_mask16(0u - here), v.dropFirst(n));
                found[b] += here;
                any |= here;
                carried = here ? opthead::kEmpty : later ? last : carried;
            }
            p.carried = carried;
            passes[onward] = p;
            onward += 1 - any;
        }
        for (std::uint32_t b = 0; b < kBlocks; ++b) {
            blocks[b].store(places_ + b * opthead::kPlaces);
            hits[b] += found[b];
        }
        return onward;
    }
#endif

    alignas(64) std::uint32_t places_[kPlaces];
};

}  // namespace sim
