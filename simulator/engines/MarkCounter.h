// A set of marked times with counts kept at three levels (words of 64 times,
// blocks of 16 words, groups of 16 blocks), and with kRegions at a fourth
// (regions of 16 groups): marking, unmarking and counting the marks after a
// time cost a few steps when that time is recent, and a few dozen when it is
// far back; without regions, one more per 16384 times beyond the time's group.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace sim {

// Bit counting without the POPCNT instruction, which neither build may assume:
// the library's fallback is a call, this is a dozen inline operations.
inline std::uint32_t bitsSet(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::uint32_t>((x * 0x0101010101010101ull) >> 56);
}

template <bool kRegions>
class MarkCounterOf {
public:
    explicit MarkCounterOf(std::uint32_t times = 0) { reset(times); }

    void reset(std::uint32_t times) {
        const std::uint32_t words = (times + 63) / 64;
        bits_.assign(words + 1, 0);
        blocks_.assign(words / 16 + 1, 0);
        groups_.assign(words / 256 + 1, 0);
        if constexpr (kRegions) regions_.assign(words / 4096 + 1, 0);
    }

    void mark(std::uint32_t t) {
        bits_[t >> 6] |= std::uint64_t{1} << (t & 63);
        ++blocks_[t >> 10];
        ++groups_[t >> 14];
        if constexpr (kRegions) ++regions_[t >> 18];
    }

    void unmark(std::uint32_t t) {
        bits_[t >> 6] &= ~(std::uint64_t{1} << (t & 63));
        --blocks_[t >> 10];
        --groups_[t >> 14];
        if constexpr (kRegions) --regions_[t >> 18];
    }

    // Marks whose counts are left as they are: for a set that is only walked
    // with nextMarked, never counted, until the next reset.
    void markUncounted(std::uint32_t t) { bits_[t >> 6] |= std::uint64_t{1} << (t & 63); }
    void unmarkUncounted(std::uint32_t t) { bits_[t >> 6] &= ~(std::uint64_t{1} << (t & 63)); }

    bool marked(std::uint32_t t) const { return (bits_[t >> 6] >> (t & 63)) & 1; }

    // Marks at times after t and before `end`, where no mark lies at end or
    // later; counting may stop at any value of at least `enough`.
    std::uint32_t countAfter(std::uint32_t t, std::uint32_t end, std::uint32_t enough = ~0u) const {
        const std::uint32_t w = t >> 6;
        const std::uint32_t n = bitsSet(bits_[w] & (~std::uint64_t{1} << (t & 63)));
        // Most reuse is recent: within one word the answer is already there.
        if (w == (end - 1) >> 6) return n;
        return countBeyondWord(w, end - 1, n, enough);
    }

    // ranks[w]: the marks before word w, for each word that holds a time before
    // `end`; with them, rankOf tells the marks before any such time in a step.
    void ranks(std::uint32_t end, std::vector<std::uint32_t>& ranks) const {
        const std::uint32_t words = (end + 63) / 64;
        ranks.resize(words);
        std::uint32_t before = 0;
        for (std::uint32_t w = 0; w < words; ++w) {
            ranks[w] = before;
            before += bitsSet(bits_[w]);
        }
    }
    std::uint32_t rankOf(std::uint32_t t, const std::vector<std::uint32_t>& ranks) const {
        return ranks[t >> 6] + bitsSet(bits_[t >> 6] & ~(~std::uint64_t{0} << (t & 63)));
    }

    // The first marked time at or after t, or `end` when there is none before it.
    std::uint32_t nextMarked(std::uint32_t t, std::uint32_t end) const {
        std::uint32_t w = t >> 6;
        std::uint64_t bits = bits_[w] & (~std::uint64_t{0} << (t & 63));
        while (bits == 0) {
            if (++w > (end >> 6)) return end;
            bits = bits_[w];
        }
        return (w << 6) | static_cast<std::uint32_t>(std::countr_zero(bits));
    }

private:
    // The marks after word w up to time `last`: the rest of w's block word by
    // word, then of its group block by block, then whole groups (with regions:
    // the rest of its region group by group, then whole regions).
    std::uint32_t countBeyondWord(std::uint32_t w, std::uint32_t last, std::uint32_t n, std::uint32_t enough) const {
        const std::uint32_t wordEnd = std::min((w | 15) + 1, (last >> 6) + 1);
        for (++w; w < wordEnd; ++w) n += bitsSet(bits_[w]);
        if (w > (last >> 6)) return n;
        std::uint32_t b = w >> 4;
        const std::uint32_t blockEnd = std::min((b | 15) + 1, (last >> 10) + 1);
        for (; b < blockEnd; ++b) n += blocks_[b];
        if (b > (last >> 10) || n >= enough) return n;
        std::uint32_t g = b >> 4;
        if constexpr (kRegions) {
            const std::uint32_t groupEnd = std::min((g | 15) + 1, (last >> 14) + 1);
            for (; g < groupEnd && n < enough; ++g) n += groups_[g];
            if (g > (last >> 14) || n >= enough) return n;
            for (std::uint32_t r = g >> 4; r <= (last >> 18) && n < enough; ++r) n += regions_[r];
            return n;
        }
        for (; g <= (last >> 14) && n < enough; ++g) n += groups_[g];
        return n;
    }

    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> blocks_;   // marks per 1024 times
    std::vector<std::uint32_t> groups_;   // marks per 16384 times
    std::vector<std::uint32_t> regions_;  // marks per 262144 times, with kRegions
};

// For a chunk's own times, counted mostly from nearby.
using MarkCounter = MarkCounterOf<false>;
// For a window's times, which span millions when the window is large.
using DeepMarkCounter = MarkCounterOf<true>;

}  // namespace sim
