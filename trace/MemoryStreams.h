// In-memory ends of the conversion, for tests and for callers that hold a trace as bytes.
#pragma once

#include "trace/Conversion.h"

#include <cstddef>
#include <string>
#include <vector>

namespace trace {

// Serves bytes from memory, at most maxChunk per read, so a test can put the block boundaries
// of the reader wherever it likes.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string bytes, std::size_t maxChunk = kReadBlockSize);

    std::size_t read(unsigned char* buffer, std::size_t capacity) override;
    void close() override;

    bool closed() const { return closed_; }
    std::size_t reads() const { return reads_; }

private:
    std::string bytes_;
    std::size_t maxChunk_;
    std::size_t pos_ = 0;
    std::size_t reads_ = 0;
    bool closed_ = false;
};

// Collects the written bytes.
class MemorySink final : public ByteSink {
public:
    bool write(const unsigned char* data, std::size_t size) override;

    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace trace
