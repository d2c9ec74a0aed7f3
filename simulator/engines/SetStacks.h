// One stack per set, kept to the largest number of ways: the top A entries of a
// set's stack are what an A-way cache of that many sets holds, for every A at
// once. The table lives here; what one reference does to one set is a step of
// its own (DirectMappedStep, LruTwoWayStep, LruGeneralStep, OptTwoWayStep,
// OptGeneralStep), and SideBySide feeds tables of one shape together.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/engines/Engine.h"
#include "simulator/engines/SetEntry.h"
#include "simulator/engines/ZeroedTable.h"

namespace sim {

class SetStacks : public Engine {
public:
    static bool encodable(std::uint32_t lineLog2, std::uint32_t setsLog2) {
        return setEntriesEncodable(lineLog2, setsLog2);
    }

    // Feeds several stacks of one shape (policy, ways, line size) together, each
    // reference read once; the step is chosen by policy and ways.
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
    // opt: entries are (line, next use) pairs, but one way needs no next use.
    SetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways, bool opt);

private:
    SetTableView view() { return {table_.data(), setMask_, histogram_.hits.data()}; }

    unsigned lineLog2_;
    std::uint32_t setMask_;
    unsigned ways_;
    bool opt_;
    ZeroedTable<std::uint32_t> table_;
};

// LRU: a set's stack is its lines from most to least recently used, one word
// each, so a stack of 16 ways is one cache line.
class LruSetStacks : public SetStacks {
public:
    LruSetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways)
        : SetStacks(lineLog2, setsLog2, ways, false) {}
};

// OPT (Belady's MIN, no bypass): see OptGeneralStep for the order of a stack.
class OptSetStacks : public SetStacks {
public:
    OptSetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways)
        : SetStacks(lineLog2, setsLog2, ways, true) {}
};

}  // namespace sim
