// One part of a grid of per-set LRU stacks (see LruSetGrid): a run of levels,
// coarse to fine, for the references whose line has the part's low bits. Each
// block's lines of the part are gathered first, repeats of the part's line
// before dropped (such a line is on top of its set at every level of the
// part); then each level takes the lines that the level before did not find on
// top, one tight pass per level over its own table. The 8- and 16-way steps
// use AVX2 where the processor has it (SetGridWide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/engines/SetGridLevel.h"

namespace sim {

class SetGridPart : public StreamConsumer {
public:
    // A level as the part sees it: the part's own region of the level's table,
    // whose sets are indexed by the line without the part's bits. A table of
    // narrow entries (SetEntry.h) has narrowWords instead of words.
    struct Level {
        std::uint32_t* words;
        std::uint32_t setMask;
        SetGridLevel* counts;
        std::uint16_t* narrowWords = nullptr;
    };

    // Lines whose low partBits bits are `part`; every level has at least as
    // many bits of set index.
    SetGridPart(std::uint32_t lineLog2, std::uint32_t partBits, std::uint32_t part, std::uint32_t ways,
                std::vector<Level> levels);
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;
    void finish() override;

    // Lines read ahead of the one stepped, so that their sets are on their way from memory.
    static constexpr std::size_t kAhead = 32;

    // What gathering a part's lines keeps from block to block.
    struct Gathering {
        unsigned lineLog2, partBits;
        std::uint32_t partMask, part;
        std::uint32_t last = 0;  // the part's line before, once seen
        bool seen = false;
    };
    // Writes the part's lines of the block to out, without repeats of the line
    // before; out has room for kAhead more than count. Gives how many, and in
    // owned how many with the repeats.
    using Gather = std::size_t (*)(Gathering& g, const std::uint32_t* addresses, std::size_t count, std::uint32_t* out,
                                   std::size_t& owned);
    static std::size_t gather(Gathering& g, const std::uint32_t* addresses, std::size_t count, std::uint32_t* out,
                              std::size_t& owned);

    // A block's lines of the part through its levels (see SetGridPass.h).
    using Walk = void (*)(const Level* levels, std::size_t levelCount, std::uint64_t* hits, unsigned ways,
                          std::uint32_t* lines, std::size_t count, std::uint64_t owned);

private:
    Gathering gathering_;
    std::uint32_t ways_;
    std::vector<Level> levels_;
    std::vector<std::uint64_t> hits_;  // ways per level
    std::uint64_t references_ = 0;
    std::vector<std::uint32_t> lines_;
    Gather gather_ = nullptr;
    Walk walk_ = nullptr;
};

}  // namespace sim
