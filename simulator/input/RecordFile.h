// A file of 4-byte little-endian records read and written in blocks at 64-bit
// positions. One stream serves every thread of a run, one block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

#include "files/MappedFile.h"

namespace sim {

class RecordFile {
public:
    RecordFile() = default;
    explicit RecordFile(std::FILE* file) : file_(file) {}
    void attach(std::FILE* file) { file_ = file; }

    // Reads `count` records starting at record `first`; false on any shortfall.
    bool read(std::uint64_t first, std::size_t count, std::uint32_t* out);
    bool write(std::uint64_t first, std::size_t count, const std::uint32_t* in);

    // A view of the first `count` records as written so far, on a little-endian
    // host where the file can be mapped; null otherwise.
    std::unique_ptr<files::MappedFile> map(std::uint64_t count);

private:
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
    bool written_ = false;  // buffered writes go out before a view is made
};

}  // namespace sim
