// A segment of the fully associative OPT stack as fixed places in blocks of
// 32, each block with the latest and the earliest value it holds, and groups
// of 32 blocks with the same for all of theirs.
//
// A reference at time t carries a value down: each place keeps the earlier of
// its value and the one carried, the later goes on, until the line's place
// (the value t) takes what is carried. Nothing moves in a block whose values
// are all no later than the one carried and which does not hold t, so the walk
// passes over such groups and blocks on their bounds alone and works through
// only the blocks where the carried value meets a later one, each with the
// head's steps on 32 places at once.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/OptHead.h"

namespace sim {

class OptBlockStack {
public:
    // Keeps at most `room` values; a value carried below them is dropped.
    explicit OptBlockStack(std::uint64_t room);

    // Carries `carried` down from above to the place of the value `time`,
    // which takes it. Returns that place (0 for the first), or kAbsent: then
    // the carried value fills the next free place, or when there is none it
    // is carried out into `spill` and `spilled` set, for whatever lies below.
    std::uint64_t reference(std::uint32_t time, std::uint32_t carried, std::uint32_t& spill, bool& spilled);
    static constexpr std::uint64_t kAbsent = ~std::uint64_t{0};

    std::uint64_t size() const { return size_; }
    // Bytes held by the places and bounds, for the engine's memory checks.
    std::uint64_t bytes() const;

private:
    static constexpr std::uint32_t kBlock = opthead::kPlaces;
    static constexpr std::uint32_t kGroup = opthead::kPlaces;  // blocks, as many as the head's steps take

    void boundBlock(std::size_t block, opthead::Bounds bounds);
    void boundGroup(std::size_t group);

    std::uint64_t room_;
    std::uint64_t size_ = 0;
    std::vector<std::uint32_t> places_;  // 0 where not in use
    // Of each block: the latest value and the earliest (0 for none), in whole
    // groups of blocks, 0 past the last; of each group: the latest and the
    // earliest less one (places not in use count as the latest possible there).
    std::vector<std::uint32_t> blockMost_, blockLeast_, groupMost_, groupLow_;
    std::uint32_t most_ = 0, low_ = ~0u;  // of all, unless stale_
    bool stale_ = false;
};

}  // namespace sim
