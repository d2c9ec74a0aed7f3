// One pass over the references for many engines: the calling thread reads each
// block of the trace (and of the next uses) once into a few shared buffers, and
// workers on the run's threads feed every block, in order, to the engines they were given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/input/RecordFile.h"
#include "simulator/platform/TaskPool.h"

namespace sim {

struct StreamSource {
    RecordFile* trace = nullptr;
    std::string tracePath;      // for messages
    RecordFile* nextUse = nullptr;  // null when no engine needs it
    std::uint64_t references = 0;
    std::size_t blockRecords = 1 << 16;
};

struct StreamResult {
    std::string failure;    // empty on success
    unsigned threads = 0;   // worker threads that ran
};

// What a run says when an allocation fails, wherever it does.
extern const char* const kOutOfMemory;

// work[k] is the list of consumers of worker k; every list sees every block.
// The workers run on threads of the pool, which must have none busy.
StreamResult streamBlocks(const StreamSource& source, std::vector<std::vector<StreamConsumer*>> work,
                          platform::TaskPool& pool);

}  // namespace sim
