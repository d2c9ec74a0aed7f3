// How a per-set stack keeps a line, and the views of one table of such stacks
// that the per-set steps work on.
//
// An entry holds its line xor the complement of the set's index. That is never
// 0 (see encodable), so the zeros of a fresh table are empty places and a set
// needs no count: a stack is just its ways' words.
//
// A narrow entry, of 16 bits, holds only the complement of the line's tag (the
// bits above the set index). Where the tag has at most 15 bits, the top bit of
// the entry is always set, so it is never 0 either; it halves the memory of the
// tables with the most sets, whose tags are shortest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// With one set of 1-byte lines every 32-bit value is a line, and one of them
// would be encoded as 0; such a cache is fully associative anyway.
inline bool setEntriesEncodable(std::uint32_t lineLog2, std::uint32_t setsLog2) { return lineLog2 > 0 || setsLog2 > 0; }

inline std::uint32_t setOf(std::uint32_t line, std::uint32_t setMask) { return line & setMask; }
inline std::uint32_t entryOf(std::uint32_t line, std::uint32_t set) { return line ^ ~set; }

// One table of per-set stacks as a step sees it: the stacks one after the
// other, the mask of the set index, and the histogram of hits by depth.
struct SetTableView {
    std::uint32_t* words;
    std::uint32_t setMask;
    std::uint64_t* hits;
};

// Whether every line of 2^lineLog2 bytes of a 32-bit address has a tag of at
// most 15 bits at 2^setsLog2 sets.
inline bool narrowEntriesFit(std::uint32_t lineLog2, std::uint32_t setsLog2) { return lineLog2 + setsLog2 >= 32 - 15; }

// A table of narrow entries: setBits is the width of its set index.
struct NarrowTableView {
    std::uint16_t* words;
    std::uint32_t setMask;
    std::uint32_t setBits;
    std::uint64_t* hits;
};

// A line's entry in its set of either kind of table.
inline std::uint32_t entryIn(const SetTableView&, std::uint32_t line, std::uint32_t set) { return entryOf(line, set); }
inline std::uint16_t entryIn(const NarrowTableView& t, std::uint32_t line, std::uint32_t) {
    return static_cast<std::uint16_t>(~(line >> t.setBits));
}

}  // namespace sim
