// The binary address trace as the run reads it, checked before any work. The
// next uses that OPT needs are made from it by NextUsePass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/Outcome.h"
#include "files/MappedFile.h"
#include "simulator/input/RecordFile.h"
#include "simulator/platform/Platform.h"

namespace sim {

class TraceInput {
public:
    // Refuses a folder, a file that cannot be read, a length that is not a whole
    // number of 4-byte records, and an empty trace, each with its sentence.
    static common::Outcome<std::unique_ptr<TraceInput>> open(const std::string& path);
    ~TraceInput();

    const std::string& path() const { return path_; }
    std::uint64_t records() const { return records_; }
    RecordFile& file() { return file_; }

    // The first `count` records in place in memory, where the file can be
    // mapped; null where it must be read through file(). One view per trace.
    const std::uint32_t* map(std::uint64_t count);
    // Records first .. first + count - 1 of the view are no longer needed in memory (see MappedFile).
    void release(std::uint64_t first, std::uint64_t count) const {
        if (view_) view_->release(static_cast<std::size_t>(first * 4), static_cast<std::size_t>(count * 4));
    }
    // When the view lost pages while in use (see MappedFile), the sentence of
    // the failure: its records since then read as zeros, so a run that used it
    // must fail. Empty while the view is whole, and without a view.
    std::string damage() const;

private:
    TraceInput(std::string path, std::FILE* stream, std::uint64_t records)
        : path_(std::move(path)), stream_(stream), records_(records), file_(stream) {}

    std::string path_;
    std::FILE* stream_;
    std::uint64_t records_;
    RecordFile file_;
    std::unique_ptr<files::MappedFile> view_;
};

}  // namespace sim
