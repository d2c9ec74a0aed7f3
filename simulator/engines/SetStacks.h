// One stack per set, kept to the largest number of ways: the top A entries of a
// set's stack are what an A-way cache of that many sets holds, for every A at once.
#pragma once

#include <cstdint>

#include "simulator/engines/Engine.h"
#include "simulator/engines/ZeroedTable.h"

namespace sim {

// What both kinds share: the table of stacks, one after the other, each of
// wordsPerSet words.
class SetStacks : public Engine {
public:
    // With one set of 1-byte lines every 32-bit value is a line, and one of
    // them would be encoded as 0; such a cache is fully associative anyway.
    static bool encodable(std::uint32_t lineLog2, std::uint32_t setsLog2) { return lineLog2 > 0 || setsLog2 > 0; }

    // Feeds several stacks of one shape (policy, ways, line size) together:
    // each reference is read once and its sets in all of them looked up side
    // by side, so that their memory accesses overlap.
    static void consumeTogether(SetStacks* const* stacks, std::size_t count, const std::uint32_t* addresses,
                                const std::uint32_t* nextUse, std::size_t references);
    bool sameShape(const SetStacks& other) const {
        return opt_ == other.opt_ && ways_ == other.ways_ && lineLog2_ == other.lineLog2_;
    }
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override {
        SetStacks* self = this;
        consumeTogether(&self, 1, addresses, nextUse, count);
    }

protected:
    SetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways, std::size_t wordsPerSet, bool opt);

private:
    static constexpr std::size_t kSideBySide = 4;  // stacks fed at once; more gain little

    template <class Step, unsigned W>
    static void run(SetStacks* const* stacks, std::size_t count, const std::uint32_t* addresses,
                    const std::uint32_t* nextUse, std::size_t references);
    template <class Step, unsigned W, std::size_t N>
    static void runSideBySide(SetStacks* const* stacks, const std::uint32_t* addresses, const std::uint32_t* nextUse,
                              std::size_t references);

    unsigned lineLog2_;
    std::uint32_t setMask_;
    unsigned ways_;
    bool opt_;
    ZeroedTable<std::uint32_t> table_;
};

// LRU: a set's stack is its lines from most to least recently used. An entry
// holds its line xor the complement of the set's index, which is never 0 (see
// encodable), so the zeros of a fresh table are empty places and a set needs
// no count: a stack is just its ways' words, one cache line for 16 ways.
class LruSetStacks : public SetStacks {
public:
    LruSetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways)
        : SetStacks(lineLog2, setsLog2, ways, ways, false) {}
};

// OPT (Belady's MIN, no bypass): a set's stack orders its lines so that for
// every A the top A are what MIN keeps in an A-way set. On a reference the new
// line goes on top and the lines above its old place move down in the chain of
// ever later next uses, each into the place of the next one in that chain.
// Entries are (line, next use) pairs, the line encoded as for LRU.
class OptSetStacks : public SetStacks {
public:
    OptSetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways)
        : SetStacks(lineLog2, setsLog2, ways, 2 * std::size_t{ways}, true) {}
};

}  // namespace sim
