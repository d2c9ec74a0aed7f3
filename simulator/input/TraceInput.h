// The binary address trace as the run reads it, checked before any work, and
// the next-use stream that OPT needs, made by one backward pass over the trace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "simulator/platform/Outcome.h"
#include "simulator/platform/Platform.h"
#include "simulator/input/RecordFile.h"

namespace sim {

class TraceInput {
public:
    // Refuses a folder, a file that cannot be read, a length that is not a whole
    // number of 4-byte records, and an empty trace, each with its sentence.
    static Outcome<std::unique_ptr<TraceInput>> open(const std::string& path);
    ~TraceInput();

    const std::string& path() const { return path_; }
    std::uint64_t records() const { return records_; }
    RecordFile& file() { return file_; }

private:
    TraceInput(std::string path, std::FILE* stream, std::uint64_t records)
        : path_(std::move(path)), stream_(stream), records_(records), file_(stream) {}

    std::string path_;
    std::FILE* stream_;
    std::uint64_t records_;
    RecordFile file_;
};

// Record k of the stream is the index of the next reference, among the first
// `references`, to the line of reference k; kNever when there is none.
class NextUseStream {
public:
    static Outcome<std::unique_ptr<NextUseStream>> build(TraceInput& trace, std::uint64_t references,
                                                         std::uint32_t lineLog2, std::size_t blockRecords);
    RecordFile& file() { return file_; }

private:
    NextUseStream() = default;
    platform::ScratchFile scratch_;
    RecordFile file_;
};

}  // namespace sim
