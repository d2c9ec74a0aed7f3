// The addresses that lost their bits above 32, and how many distinct lines thereby became one.
// During a conversion only the wide addresses are kept (with how often each came); whether a
// narrow address shares a line with them is read afterwards from the binary trace itself, which
// holds every record: a line with more records than its wide ones had a narrow one too.
#pragma once

#include "trace/Conversion.h"

#include <cstdint>
#include <unordered_map>

namespace trace {

class WideAddresses {
public:
    void add(std::uint32_t low, std::uint32_t high) { ++counts_[static_cast<std::uint64_t>(high) << 32 | low]; }
    bool empty() const { return counts_.empty(); }

    struct Merges {
        std::int64_t at1Byte = 0;  // distinct full lines less distinct 32-bit lines, at 1 byte
        std::int64_t at16Bytes = 0;
        bool counted = false;  // false when the binary trace could not be read whole, or memory ran out
    };
    // Reads the binary trace that the conversion wrote.
    Merges merges(ByteSource& binaryTrace) const;

private:
    std::unordered_map<std::uint64_t, std::int64_t> counts_;
};

// Counts the lines that became one for a result with wide addresses, reading its binary trace
// from binaryTrace; sets the result's merge fields.
void countMerges(ConversionResult& result, ByteSource& binaryTrace);

}  // namespace trace
