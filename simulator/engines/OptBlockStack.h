// A segment of the fully associative OPT stack as fixed places in blocks of
// 32, under a tree of bounds: each block keeps the latest and the earliest
// value it holds, each node above the same for its 32 nodes below, up to a
// top level of at most 32 nodes.
//
// A reference at time t carries a value down: each place keeps the earlier of
// its value and the one carried, the later goes on, until the line's place
// (the value t) takes what is carried. Nothing moves in a block whose values
// are all no later than the one carried and which does not hold t, so the walk
// passes over such nodes and blocks on their bounds alone and works through
// only the blocks where the carried value meets a later one, each with the
// head's steps on 32 places at once. With the tree, what a reference costs
// follows the blocks it changes and the levels, not how deep the stack is.
// As sets (OptSetStep), a block takes the carried value in place of its
// latest one, and a line found counts at its block's last place.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/OptHead.h"

namespace sim {

class OptBlockStack {
public:
    // Keeps at most `room` values; a value carried below them is dropped.
    // asSets: blocks are sets, places within them not told apart.
    explicit OptBlockStack(std::uint64_t room, bool asSets = false);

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
    static constexpr std::uint32_t kFan = opthead::kPlaces;  // places a block, nodes a node: what a step takes

    // Bounds of the nodes of one level (level 0: the blocks), in whole runs of
    // kFan, 0 past the last: the latest value, and the earliest (0 for none).
    // The head's bounds of kFan of them give the node above: its latest, and
    // its earliest less one, in which a node of no values counts as the latest
    // possible.
    struct Level {
        std::vector<std::uint32_t> most, least;
    };

    // Walks node `node` of level `level` with what is carried; true when the
    // line was found there (`at` its place), which ends the walk.
    bool walk(std::size_t level, std::size_t node, std::uint32_t time, std::uint32_t& carried, std::uint64_t& at);
    // Walks the nodes first .. first + span - 1 of `level` that are worth it, in order.
    bool walkNodes(std::size_t level, const Level& nodes, std::size_t first, std::uint32_t span, std::uint32_t time,
                   std::uint32_t& carried, std::uint64_t& at);
    // The bounds of node `node` of level `level` (above 0) from those below it.
    void bound(std::size_t level, std::size_t node);
    // The bounds `most` and `least` of the nodes first .. first + span - 1 of
    // `below` after a walk through them that `in` went into.
    static void settle(std::uint32_t& most, std::uint32_t& least, const Level& below, std::size_t first,
                       std::uint32_t span, bool found, std::uint32_t in);
    // Room for one more block of places, with the levels above it.
    void growBlock();

    std::uint64_t room_;
    bool asSets_;
    std::uint64_t size_ = 0;
    std::vector<std::uint32_t> places_;  // 0 where not in use; as sets, in order and kEmpty
    std::vector<Level> levels_;
    std::uint32_t most_ = 0, least_ = 0;  // of the whole segment, as a node's
    std::uint32_t topSpan_ = 8;           // nodes of the top level in use, in whole vectors
};

}  // namespace sim
