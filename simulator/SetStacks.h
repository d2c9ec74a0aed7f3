// One stack per set, kept to the largest number of ways: the top A entries of a
// set's stack are what an A-way cache of that many sets holds, for every A at once.
#pragma once

#include <cstdint>

#include "simulator/Engine.h"
#include "simulator/ZeroedTable.h"

namespace sim {

// What both kinds share: the table of stacks, one after the other, each the
// number of its entries followed by room for `ways` entries of entryWords words.
class SetStacks : public Engine {
protected:
    SetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways, std::size_t entryWords);

    unsigned lineLog2_;
    std::uint64_t setMask_;
    unsigned ways_;
    ZeroedTable<std::uint32_t> table_;
};

// LRU: a set's stack is its lines from most to least recently used.
class LruSetStacks : public SetStacks {
public:
    LruSetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways)
        : SetStacks(lineLog2, setsLog2, ways, 1) {}
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

private:
    template <unsigned W>
    void run(const std::uint32_t* addresses, std::size_t count, unsigned ways);
};

// OPT (Belady's MIN, no bypass): a set's stack orders its lines so that for
// every A the top A are what MIN keeps in an A-way set. On a reference the new
// line goes on top and the lines above its old place move down in the chain of
// ever later next uses, each into the place of the next one in that chain.
// Entries are (line, next use) pairs.
class OptSetStacks : public SetStacks {
public:
    OptSetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways)
        : SetStacks(lineLog2, setsLog2, ways, 2) {}
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

private:
    template <unsigned W>
    void run(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count, unsigned ways);
};

}  // namespace sim
