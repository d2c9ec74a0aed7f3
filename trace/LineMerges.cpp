// The open-addressing table of lines: linear probing, doubled at half full.
#include "trace/LineMerges.h"

namespace trace {

namespace {

// Each line's first high bits stay in its slot, and every further distinct high enters a set and
// adds one merge. Slots are found by masking with the size less one, so the size must stay a power
// of two.
constexpr std::size_t kFirstSlots = 1024;

std::size_t slotOf(std::uint32_t line, std::size_t mask) {
    return static_cast<std::size_t>((line * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

LineMerges::LineMerges() {
    for (Lines* lines : {&at1_, &at16_}) {
        lines->keys.assign(kFirstSlots, 0);
        lines->highs.assign(kFirstSlots, 0);
    }
}

void LineMerges::Lines::add(std::uint32_t line, std::uint32_t high) {
    const std::size_t mask = keys.size() - 1;
    const std::uint64_t key = static_cast<std::uint64_t>(line) + 1;
    for (std::size_t i = slotOf(line, mask);; i = (i + 1) & mask) {
        if (keys[i] == 0) {
            keys[i] = key;
            highs[i] = high;
            // Keeps empty slots for probes to stop at: the 513th line in 1024 slots doubles the
            // table.
            if (++used * 2 > keys.size()) {
                grow();
            }
            return;
        }
        if (keys[i] == key) {
            // Highs 0, 5, 5, 7 at one line add 2 merges.
            if (highs[i] != high && others.insert(static_cast<std::uint64_t>(high) << 32 | line).second) {
                ++merged;
            }
            return;
        }
    }
}

void LineMerges::Lines::grow() {
    std::vector<std::uint64_t> oldKeys(keys.size() * 2, 0);
    std::vector<std::uint32_t> oldHighs(keys.size() * 2, 0);
    oldKeys.swap(keys);
    oldHighs.swap(highs);
    const std::size_t mask = keys.size() - 1;
    for (std::size_t j = 0; j < oldKeys.size(); ++j) {
        if (oldKeys[j] != 0) {
            // The mask is wider now, so each key is placed afresh; keys are distinct, so any empty
            // slot will do.
            std::size_t i = slotOf(static_cast<std::uint32_t>(oldKeys[j] - 1), mask);
            while (keys[i] != 0) {
                i = (i + 1) & mask;
            }
            keys[i] = oldKeys[j];
            highs[i] = oldHighs[j];
        }
    }
}

}  // namespace trace
