// One pass over the references for many engines: workers on the run's threads
// feed every block, in order, to the engines they were given. A trace in memory
// is fed in place (with its next uses, when they are in memory too), each
// worker going at its own pace; otherwise the calling thread reads both once
// into a few shared buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Outcome.h"
#include "simulator/engines/Engine.h"
#include "simulator/input/RecordFile.h"
#include "simulator/platform/TaskPool.h"

namespace sim {

struct StreamSource {
    RecordFile* trace = nullptr;
    std::string tracePath;  // for messages
    // The trace's records in memory (see TraceInput::map), read in place of `trace`.
    const std::uint32_t* mappedTrace = nullptr;
    // After a pass in memory: the sentence for records
    // in memory that were lost to the run (see MappedFile), or nothing.
    std::function<std::string()> damage;
    // Records first .. first + count - 1 in memory that every walking worker is
    // done with: their pages leave the process's memory, so that it does not
    // grow with the trace. Workers walk the records in windows: none starts a
    // block in window k + leadWindows + 1 (counted from the first record)
    // until every worker is done with window k, which is then given back.
    // A window is 2 MiB of addresses, the large page in which Linux maps a
    // file's cached pages, and a touch maps the whole of it: so two such pages
    // of each view are in memory at most. With no lead (one page) the workers
    // would wait for the slowest at every window.
    std::function<void(std::uint64_t first, std::uint64_t count)> release;
    std::size_t windowRecords = std::size_t{1} << 19;
    unsigned leadWindows = 1;
    RecordFile* nextUse = nullptr;                 // null when no engine needs it
    const std::uint32_t* mappedNextUse = nullptr;  // the next uses in memory, read in place of `nextUse`
    std::uint64_t references = 0;
    std::size_t blockRecords = 1 << 16;
    // The sentence for a consumer whose tables did not fit in memory; unset: kOutOfMemory.
    std::function<std::string(const StreamConsumer*)> outOfMemory;
};

// What a run says when memory runs out: the table that did not fit and what makes it smaller.
std::string outOfMemory(const std::string& table, const std::string& remedy);
// What it says when no one table is to blame.
extern const char* const kOutOfMemory;

// work[k] is the list of consumers of worker k; every list sees every block.
// The workers run on threads of the pool, which must have none busy.
// Gives the number of workers that ran, or the run's failure.
common::Outcome<unsigned> streamBlocks(const StreamSource& source, std::vector<std::vector<StreamConsumer*>> work,
                                       platform::TaskPool& pool);

}  // namespace sim
