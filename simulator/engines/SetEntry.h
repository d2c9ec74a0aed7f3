// How a per-set stack keeps a line, and the view of one table of such stacks
// that the per-set steps work on.
//
// An entry holds its line xor the complement of the set's index. That is never
// 0 (see encodable), so the zeros of a fresh table are empty places and a set
// needs no count: a stack is just its ways' words.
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

}  // namespace sim
