// OPT stack distances of one fully associative stack, for every cache size at once.
//
// The stack holds only next-use times, not lines: the line of reference t was
// stored with next use t, and no other line has that time, so its place is the
// place of the value t (and its absence means a miss of every cache).
//
// A reference moves the chain of ever later next uses above its line one link
// down. Where links stand side by side the chain is just shifted, and a list
// of blocks shifts it without touching it; only a link followed by values that
// are not links (a gap) moves, over the gap. So the stack is the top value and
// a list of blocks of values, each block with a summary (least and greatest
// value, first and last, whether it rises throughout) that lets the walk down
// the stack pass over whole blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/Engine.h"

namespace sim {

class FullyAssociativeOpt : public Engine {
public:
    // The stack keeps mostLines places; a value carried below them leaves every cache.
    explicit FullyAssociativeOpt(std::uint64_t mostLines);
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

private:
    // A block's summary, kept beside the others for a fast pass over them. It
    // may err only on the safe side: `least` too low, `greatest` too high and
    // `rising` false each just cost a look inside the block. Removing a value
    // leaves it so; `loose` says that happened since it was last made exact.
    struct Summary {
        std::uint32_t least = 0, greatest = 0, first = 0, last = 0;
        std::uint32_t size = 0;
        bool rising = true;  // strictly, from first to last
        bool loose = false;
        std::uint8_t readsLoose = 0;  // walks that read through it while loose
    };
    // A place below the top: block (in stack order) and index in it.
    struct Place {
        std::size_t block;
        std::size_t index;
    };
    struct Edit {
        enum Kind { InsertBefore, Remove } kind;
        Place at;
        std::uint32_t value;  // for InsertBefore
    };

    void reference(std::uint32_t time, std::uint32_t next);
    void apply();
    void summarise(std::size_t block);
    void insertAt(std::size_t block, std::size_t index, std::uint32_t value);
    void removeAt(std::size_t block, std::size_t index);
    void eraseBlock(std::size_t block);
    void tidy();

    std::size_t capacity_;
    std::uint32_t top_ = 0;
    bool haveTop_ = false;
    std::size_t below_ = 0;  // values in the blocks
    std::vector<std::vector<std::uint32_t>> blocks_;
    std::vector<Summary> summaries_;  // one per block
    std::vector<Edit> edits_;
    std::vector<std::size_t> touched_;
    std::uint32_t time_ = 0;  // index of the next reference
};

}  // namespace sim
