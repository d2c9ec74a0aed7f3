// Counting the distinct lines a run references, which are its compulsory misses:
// one set of the lines at the smallest line size gives every larger size too.
// The set is a bitmap in pages made on first touch, which is fast and small where
// lines cluster as programs' do; once the pages reach a budget, lines of pages
// not yet made go to a hash set instead, so scattered lines cost what they must.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/engines/LineMap.h"
#include "simulator/engines/ZeroedTable.h"

namespace sim {

class DistinctLines : public StreamConsumer {
public:
    // A counter of every block, or of share `share` of `shares`: the blocks k
    // with k % shares == share, so that counters on several threads split the
    // work and are then joined.
    explicit DistinctLines(std::uint32_t smallestLineLog2, std::size_t mostPages = kMostPages, unsigned share = 0,
                           unsigned shares = 1);
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

    // Takes in the lines of another counter of the same line size, as if this
    // one had seen its references too; the other is left empty.
    void join(DistinctLines& other);

    // The number of distinct lines at each of the given line sizes, none smaller
    // than the one this counter was made for.
    std::vector<std::uint64_t> countsFor(const std::vector<std::uint32_t>& lineLog2s) const;

    // Of 4 KiB: 8 MiB, what 64 Mi clustered lines need, in every build; scattered
    // lines beyond them cost their place in the hash set, not a page each.
    static constexpr std::size_t kMostPages = std::size_t{1} << 11;

private:
    static constexpr unsigned kPageBitsLog2 = 15;  // lines per page

    // The page of that number, made now; null once the budget is spent.
    std::uint64_t* makePage(std::uint32_t page);

    // Sets the bit of a line whose page is made.
    void mark(std::uint32_t line);

    std::uint32_t lineLog2_;
    std::size_t mostPages_;
    unsigned share_, shares_;
    std::uint64_t blocks_ = 0;  // seen, of every share
    std::size_t pagesMade_ = 0;
    std::vector<ZeroedTable<std::uint64_t>> pages_;  // by the line's high bits; empty until touched
    LineMap overflow_;
    std::uint64_t marked_ = 0;  // lines set in the pages
};

}  // namespace sim
