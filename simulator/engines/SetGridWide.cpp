// The grid's passes compiled for AVX2: only the steps and passes here carry
// that target, and they run only once the processor has said it has AVX2.
#include "simulator/engines/SetGridWide.h"

#include "simulator/engines/LruNarrowWideStep.h"
#include "simulator/engines/LruWideStep.h"

#include <bit>

#if defined(SIM_LRU_WIDE_STEPS)
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#include "simulator/engines/SetGridPass.h"

namespace sim {
namespace {

// For each mask of eight lanes, the lanes it holds, lowest first: what
// gathers the lanes of a mask to the front of a register.
struct PackTable {
    alignas(32) std::uint32_t lanes[256][8] = {};
};
constexpr PackTable makePackTable() {
    PackTable t;
    for (unsigned m = 0; m < 256; ++m)
        for (unsigned i = 0, j = 0; i < 8; ++i)
            if (m >> i & 1) t.lanes[m][j++] = i;
    return t;
}
constexpr PackTable kPack = makePackTable();

__m256i packed(__m256i v, unsigned mask) {
    return _mm256_permutevar8x32_epi32(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPack.lanes[mask])));
}

// Eight references at a time: the lines of the part packed to the front, then
// those equal to the line before them (the last of the eight before, for the
// first) taken out. One at a time until the part's first line is seen, and
// for the few left at the end.
std::size_t gatherEights(SetGridPart::Gathering& g, const std::uint32_t* addresses, std::size_t count,
                         std::uint32_t* out, std::size_t& owned) {
    std::size_t k = 0, lines = 0, mine = 0;
    while (k < count && !g.seen) {
        std::size_t one = 0;
        lines += SetGridPart::gather(g, addresses + k, 1, out + lines, one);
        mine += one;
        ++k;
    }
    const __m128i lineShift = _mm_cvtsi32_si128(static_cast<int>(g.lineLog2));
    const __m128i partShift = _mm_cvtsi32_si128(static_cast<int>(g.partBits));
    const __m256i partMask = _mm256_set1_epi32(static_cast<int>(g.partMask));
    const __m256i part = _mm256_set1_epi32(static_cast<int>(g.part));
    const __m256i before = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
    std::uint32_t last = g.last;
    for (; k + 8 <= count; k += 8) {
        // A shift by 32 or more gives 0, as lineOf does for lines of 2^32 bytes.
        const __m256i line =
            _mm256_srl_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(addresses + k)), lineShift);
        const __m256i own = _mm256_cmpeq_epi32(_mm256_and_si256(line, partMask), part);
        const auto ownMask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(own)));
        const __m256i local = packed(_mm256_srl_epi32(line, partShift), ownMask);
        const auto n = static_cast<unsigned>(std::popcount(ownMask));
        const __m256i previous = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(local, before),
                                                    _mm256_set1_epi32(static_cast<int>(last)), 0x01);
        const auto repeats =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(local, previous))));
        const unsigned fresh = ~repeats & ((1u << n) - 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + lines), packed(local, fresh));
        lines += static_cast<unsigned>(std::popcount(fresh));
        const auto lastLane = _mm256_set1_epi32(static_cast<int>(n ? n - 1 : 0));
        const auto newest =
            static_cast<std::uint32_t>(_mm256_cvtsi256_si32(_mm256_permutevar8x32_epi32(local, lastLane)));
        last = n ? newest : last;
        mine += n;
    }
    g.last = last;
    std::size_t rest = 0;
    lines += SetGridPart::gather(g, addresses + k, count - k, out + lines, rest);
    owned = mine + rest;
    return lines;
}

}  // namespace
}  // namespace sim

#pragma GCC pop_options
#endif

namespace sim {

SetGridPart::Gather wideGather() {
#if defined(SIM_LRU_WIDE_STEPS)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return &gatherEights;
#endif
    return nullptr;
}

SetGridPart::Walk wideWalk(unsigned ways) {
#if defined(SIM_LRU_WIDE_STEPS)
    if (__builtin_cpu_supports("avx2")) {
        if (ways == 8) return &walkLevels<LruWideStep<8>, LruNarrowVectorStep<8>>;
        if (ways == 16) return &walkLevels<LruWideStep<16>, LruNarrowWideStep>;
    }
#endif
    (void)ways;
    return nullptr;
}

}  // namespace sim
