// The backward pass that OPT needs: going from the last reference to the first,
// each reference learns when its line is next used. NextUsePass is the pass
// over one block, NextUseStream the whole pass over the trace into a scratch
// file that the run reads forwards beside the trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/Outcome.h"
#include "simulator/input/LineIndexTable.h"
#include "simulator/input/RecordFile.h"
#include "simulator/input/TraceInput.h"
#include "simulator/platform/Platform.h"

namespace sim {

class NextUsePass {
public:
    // mostPages: the page budget of the line table (see LineIndexTable).
    explicit NextUsePass(std::uint32_t lineLog2, std::size_t mostPages = LineIndexTable::kMostPages)
        : lineLog2_(lineLog2), lastSeen_(lineLog2, mostPages) {}

    // References first .. first + count - 1, given after every later block:
    // next[k] becomes the index of the next reference to the line of
    // addresses[k], kNever when there is none.
    void block(std::uint64_t first, const std::uint32_t* addresses, std::size_t count, std::uint32_t* next);

private:
    std::uint32_t lineLog2_;
    LineIndexTable lastSeen_;  // line -> the earliest reference to it seen so far
};

// Record k of the stream is the index of the next reference, among the first
// `references`, to the line of reference k; kNever when there is none.
class NextUseStream {
public:
    // beside: the trace read and the stream written on a thread beside the
    // pass, where one can be had; else all on the calling thread.
    static common::Outcome<std::unique_ptr<NextUseStream>> build(TraceInput& trace, std::uint64_t references,
                                                                 std::uint32_t lineLog2, std::size_t blockRecords,
                                                                 std::size_t mostPages = LineIndexTable::kMostPages,
                                                                 bool beside = true);
    RecordFile& file() { return file_; }

private:
    NextUseStream() = default;
    platform::ScratchFile scratch_;
    RecordFile file_;
};

}  // namespace sim
