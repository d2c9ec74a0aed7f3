// The backward pass that OPT needs: going from the last reference to the first,
// each reference learns when its line is next used. NextUsePass is the pass
// over one block, on one thread or shared out by lines among several;
// NextUseStream the whole pass over the trace into a scratch file that the run
// reads forwards beside the trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Outcome.h"
#include "simulator/input/LineIndexTable.h"
#include "simulator/input/RecordFile.h"
#include "simulator/input/TraceInput.h"
#include "simulator/platform/Platform.h"
#include "simulator/platform/SpinBarrier.h"
#include "simulator/platform/TaskPool.h"

namespace sim {

class NextUsePass {
public:
    // shares: the threads that pass each block together, a power of two. Each
    // keeps the lines of its own share, so that its table is a share of the
    // whole and stays in its core's caches; a block goes in three steps, all
    // shares meeting after each: every share sorts a part of the block by
    // share, every share then passes its own records of all the parts, and
    // every share gathers their next uses back into its part. mostPages: the
    // page budget of the line tables together (see LineIndexTable).
    explicit NextUsePass(std::uint32_t lineLog2, unsigned shares = 1,
                         std::size_t mostPages = LineIndexTable::kMostPages);

    unsigned shares() const { return shares_; }

    // References first .. first + count - 1, given after every later block:
    // next[k] becomes the index of the next reference to the line of
    // addresses[k], kNever when there is none; next may be addresses itself.
    // The calling thread passes them as share 0, with the threads of the other
    // shares, each in follow(), and returns when the whole block is done;
    // false once the pass is stopped.
    bool block(std::uint64_t first, const std::uint32_t* addresses, std::size_t count, std::uint32_t* next);
    // The thread of share 1 .. shares - 1 calls it for every block; false once
    // the pass is stopped, which ends its part.
    bool follow(unsigned share);
    // Makes every share's block() and follow() return false, now or at their
    // next step: after the last block, or when one of them failed.
    void stop() { barrier_.stop(); }

    // The distinct lines of the blocks passed so far.
    std::uint64_t lines() const;

private:
    // A share owns groups of 16 lines (the 64 bytes of one line of its table):
    // the group's low bits, turned by its high bits so that strides spread too.
    // Only with two shares or more, which the shift by 32 - sharesLog2_ needs.
    static constexpr unsigned kGroupLog2 = 4;
    unsigned shareOf(std::uint32_t line) const {
        const std::uint32_t group = line >> kGroupLog2, high = group >> sharesLog2_;
        return (group ^ static_cast<std::uint32_t>((high * 2654435769u) >> (32 - sharesLog2_))) & (shares_ - 1);
    }
    // The line in its share's table: the share's bits taken out, which the share restores.
    std::uint32_t keyOf(std::uint32_t line) const {
        return (line >> (kGroupLog2 + sharesLog2_) << kGroupLog2) | (line & ((1u << kGroupLog2) - 1));
    }
    // Where part `part` of the block in hand begins: the block is cut into as
    // many parts as shares, each sorted and gathered by the share of its number.
    std::size_t partBegin(unsigned part) const { return count_ * part / shares_; }

    // The steps of one block for one share, between which all shares meet.
    bool pass(unsigned share);
    void sortPart(unsigned part);
    void exchangeShare(unsigned share);
    void gatherPart(unsigned part);

    std::uint32_t lineLog2_;
    unsigned shares_;
    unsigned sharesLog2_;
    std::vector<LineIndexTable> lastSeen_;  // by share: key -> the earliest reference to it seen so far
    // The block in hand, as share 0 gave it.
    std::uint64_t first_ = 0;
    const std::uint32_t* addresses_ = nullptr;
    std::size_t count_ = 0;
    std::uint32_t* next_ = nullptr;
    // With several shares, for the block in hand: the share of each record;
    // and part by part, each share's records from the last to the first, as
    // keys and block indices, the indices turned into next uses by its exchange.
    struct Sorted {
        std::uint32_t key;
        std::uint32_t value;
    };
    std::vector<std::uint8_t> shareOfRecord_;
    std::vector<Sorted> sorted_;
    // [part * shares + share]: where the share's run of records of the part
    // begins in sorted_; each run ends where the next begins, the last at count_.
    std::vector<std::size_t> runs_;
    platform::SpinBarrier barrier_;
};

// Record k of the stream is the index of the next reference, among the first
// `references`, to the line of reference k; kNever when there is none.
class NextUseStream {
public:
    // beside: the trace read and the stream written on a thread beside the
    // pass, where one can be had; else all on the calling thread. helpers:
    // idle threads that pass the blocks with the calling one (see NextUsePass).
    static common::Outcome<std::unique_ptr<NextUseStream>> build(TraceInput& trace, std::uint64_t references,
                                                                 std::uint32_t lineLog2, std::size_t blockRecords,
                                                                 std::size_t mostPages = LineIndexTable::kMostPages,
                                                                 bool beside = true,
                                                                 platform::TaskPool* helpers = nullptr);
    // The shares of a pass with `threads` threads in all.
    static unsigned sharesFor(unsigned threads);
    RecordFile& file() { return file_; }
    // The distinct lines of the references: each has one last reference,
    // whose next use is kNever.
    std::uint64_t lines() const { return lines_; }

private:
    NextUseStream() = default;
    std::uint64_t lines_ = 0;
    platform::ScratchFile scratch_;
    RecordFile file_;
};

}  // namespace sim
