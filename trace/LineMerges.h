// Which distinct lines became one when addresses lost their bits above 32: fed every address
// (its low 32 bits and the bits above), it counts, at lines of 1 and of 16 bytes, how many
// distinct lines of the full addresses fall onto a line that another one already holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace trace {

class LineMerges {
public:
    LineMerges();

    void add(std::uint32_t low, std::uint32_t high) {
        at1_.add(low, high);
        at16_.add(low >> 4, high);
    }

    // Distinct full lines less distinct 32-bit lines: 0 when no two lines became one.
    std::int64_t mergedAt1Byte() const { return at1_.merged; }
    std::int64_t mergedAt16Bytes() const { return at16_.merged; }

private:
    // The first bits above 32 seen at each 32-bit line, in an open-addressing table, and the
    // other full lines met there.
    struct Lines {
        std::vector<std::uint64_t> keys;  // line + 1; 0 is an empty slot
        std::vector<std::uint32_t> highs;
        std::size_t used = 0;
        std::unordered_set<std::uint64_t> others;
        std::int64_t merged = 0;

        void add(std::uint32_t line, std::uint32_t high);
        void grow();
    };

    Lines at1_;
    Lines at16_;
};

}  // namespace trace
