// One pass over the binary trace, filtered by the pages that hold a wide address's line.
#include "trace/WideAddresses.h"

#include <memory>
#include <new>
#include <set>
#include <vector>

namespace trace {

namespace {

// What is known of one 32-bit line from the wide addresses: how many records they had there and
// how many distinct sets of bits above 32; the records read back there.
struct Line {
    std::int64_t wideRecords = 0;
    std::int64_t highs = 0;
    std::int64_t records = 0;
};

// A line of `shift` bits per line: the 1-byte lines (shift 0) and the 16-byte ones (shift 4).
class LineTable {
public:
    explicit LineTable(int shift) : shift_(shift), pages_(std::size_t{1} << 20, false) {}

    void addWide(std::uint32_t low, std::uint32_t high, std::int64_t count, std::set<std::uint64_t>& seen) {
        const std::uint32_t line = low >> shift_;
        Line& entry = lines_[line];
        entry.wideRecords += count;
        if (seen.insert(static_cast<std::uint64_t>(high) << 32 | line).second) {
            ++entry.highs;
        }
        pages_[line >> (12 - shift_)] = true;
    }

    void read(std::uint32_t low) {
        const std::uint32_t line = low >> shift_;
        if (pages_[line >> (12 - shift_)]) {
            if (const auto it = lines_.find(line); it != lines_.end()) {
                ++it->second.records;
            }
        }
    }

    std::int64_t merged() const {
        std::int64_t merged = 0;
        for (const auto& [line, entry] : lines_) {
            const bool narrowToo = entry.records > entry.wideRecords;
            merged += entry.highs + (narrowToo ? 1 : 0) - 1;
        }
        return merged;
    }

private:
    int shift_;
    std::vector<bool> pages_;  // the 4 KiB pages of 32-bit addresses that hold a wide line
    std::unordered_map<std::uint32_t, Line> lines_;
};

}  // namespace

WideAddresses::Merges WideAddresses::merges(ByteSource& binaryTrace) const {
    LineTable at1(0), at16(4);
    std::set<std::uint64_t> seen1, seen16;
    for (const auto& [address, count] : counts_) {
        const auto low = static_cast<std::uint32_t>(address);
        const auto high = static_cast<std::uint32_t>(address >> 32);
        at1.addWide(low, high, count, seen1);
        at16.addWide(low, high, count, seen16);
    }
    auto block = std::make_unique<unsigned char[]>(kReadBlockSize);
    std::size_t held = 0;
    for (;;) {
        const std::size_t got = binaryTrace.read(block.get() + held, kReadBlockSize - held);
        if (got == 0) {
            break;
        }
        held += got;
        std::size_t i = 0;
        for (; i + 4 <= held; i += 4) {
            const std::uint32_t low =
                block[i] | block[i + 1] << 8 | block[i + 2] << 16 | static_cast<std::uint32_t>(block[i + 3]) << 24;
            at1.read(low);
            at16.read(low);
        }
        std::copy(block.get() + i, block.get() + held, block.get());
        held -= i;
    }
    Merges merges;
    merges.counted = !binaryTrace.readFailed() && held == 0;
    binaryTrace.close();
    if (merges.counted) {
        merges.at1Byte = at1.merged();
        merges.at16Bytes = at16.merged();
    }
    return merges;
}

void countMerges(ConversionResult& result, ByteSource& binaryTrace) {
    if (!result.wide || result.wide->empty()) {
        return;
    }
    WideAddresses::Merges merges;
    try {
        merges = result.wide->merges(binaryTrace);
    } catch (const std::bad_alloc&) {
        // The trace is whole; only this figure is left out, as when the binary trace cannot be read.
        binaryTrace.close();
    }
    result.mergesCounted = merges.counted;
    result.mergedAt1Byte = merges.at1Byte;
    result.mergedAt16Bytes = merges.at16Bytes;
}

}  // namespace trace
