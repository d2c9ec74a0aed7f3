// One reference to an LRU set of 16 narrow entries (SetEntry.h) with AVX2:
// the whole set in one register. As LruWideStep, the depth is found first and
// the ways up to it take the word of the way above, here a shift of the
// register by one way across its two halves.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "simulator/engines/LruVectorStep.h"
#include "simulator/engines/LruWideStep.h"
#include "simulator/engines/SetEntry.h"

namespace sim {

#if defined(SIM_LRU_WIDE_STEPS)

struct LruNarrowWideStep {
    static constexpr unsigned kWays = 16;

    struct Ways {
        __m256i r;
    };
    [[gnu::target("avx2")]] static Ways load(const std::uint16_t* e) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(e))};
    }
    [[gnu::target("avx2")]] static void store(std::uint16_t* e, const Ways& s) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(e), s.r);
    }

    // Moves the entry to the top; gives the depth it was found at, from 0, or 16.
    [[gnu::target("avx2")]] static std::uint32_t touch(Ways& s, std::uint16_t entry) {
        const __m256i v = s.r;
        const __m256i equal = _mm256_cmpeq_epi16(v, _mm256_set1_epi16(static_cast<short>(entry)));
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(equal));  // two bits a way
        const auto d = static_cast<std::uint32_t>(std::countr_zero(std::uint64_t{mask} | std::uint64_t{1} << 32)) / 2;
        // Ways 0..last take the word of the way above (way 0 the entry); a miss drops the last way.
        const __m256i last = _mm256_set1_epi16(static_cast<short>(d < kWays ? d : kWays - 1));
        const __m256i lowHalfUp = _mm256_permute2x128_si256(v, v, 0x08);  // (0, low half)
        const __m256i moved =
            _mm256_or_si256(_mm256_alignr_epi8(v, lowHalfUp, 14), _mm256_zextsi128_si256(_mm_cvtsi32_si128(entry)));
        const __m256i keep =
            _mm256_cmpgt_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), last);
        s.r = _mm256_blendv_epi8(moved, v, keep);
        return d;
    }

    [[gnu::target("avx2")]] static std::uint32_t apply(const NarrowTableView& t, unsigned, std::uint32_t line,
                                                       std::uint32_t) {
        return stepInPlace<LruNarrowWideStep>(t, line);
    }
};

#endif

}  // namespace sim
