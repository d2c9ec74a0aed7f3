// LRU per-set stacks of one line size at the set counts 2^first .. 2^(first +
// levels - 1), each count a level, kept to the largest number of ways.
//
// Sets are chosen by the low bits of the line, so the lines of a set at one
// level are those of two sets at the next, and the stack of a finer set is
// the stack of its coarser one with the other half's lines taken out: a
// line's depth can only stay or shrink from level to level. A line on top of
// its set at one level is on top at every finer level, where an LRU stack does
// not change at all. So a reference walks the levels from coarse to fine and
// stops at the first where its line is on top, counting a hit on top for each
// finer level.
//
// The levels of 2^p sets and more see, in each set, only lines of one value of
// the low p bits: cut by those bits, their work falls into parts that share
// nothing and run side by side, each a SetGridPart of its own. The coarse
// levels of fewer sets are cut by as many bits as they have. The levels with
// the most sets, whose tags are short, keep narrow entries (SetEntry.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/engines/SetGridLevel.h"
#include "simulator/engines/SetGridPart.h"
#include "simulator/engines/ZeroedTable.h"

namespace sim {

class LruSetGrid {
public:
    // A part to feed, and roughly what it costs per reference of the trace (in
    // the units of the run's other engines) so that parts can be shared out.
    struct Job {
        StreamConsumer* consumer;
        unsigned weight;
    };

    // Cut for `threads` threads; the line size and set counts must be encodable
    // (SetStacks::encodable) at the first level.
    LruSetGrid(std::uint32_t lineLog2, std::uint32_t firstSetsLog2, std::uint32_t levels, std::uint32_t ways,
               unsigned threads);

    // The counts of level k, 2^(first + k) sets, complete once every part has finished.
    Engine* level(std::size_t k) { return levels_[k].get(); }
    const std::vector<Job>& jobs() const { return jobs_; }

private:
    void addPart(std::uint32_t firstLevel, std::uint32_t lastLevel, std::uint32_t partBits, std::uint32_t part,
                 double weight);

    std::uint32_t lineLog2_, firstSetsLog2_, ways_;
    std::vector<ZeroedTable<std::uint32_t>> tables_;
    std::vector<ZeroedTable<std::uint16_t>> narrowTables_;  // of the levels whose tags fit (SetEntry.h)
    // By level, each table from a cache line's start: a level has one or the other.
    std::vector<std::uint32_t*> words_;
    std::vector<std::uint16_t*> narrowWords_;
    std::vector<std::unique_ptr<SetGridLevel>> levels_;
    std::vector<std::unique_ptr<SetGridPart>> parts_;
    std::vector<Job> jobs_;
};

}  // namespace sim
