// In-memory source and sink.
#include "trace/MemoryStreams.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace trace {

// Serves a held string piece by piece from a moving position and appends written bytes to a
// vector. A maxChunk of 0 becomes 1, since a read of 0 bytes would pass for the end.
MemorySource::MemorySource(std::string bytes, std::size_t maxChunk)
    : bytes_(std::move(bytes)), maxChunk_(std::max<std::size_t>(maxChunk, 1)) {}

std::size_t MemorySource::read(unsigned char* buffer, std::size_t capacity) {
    // Counts calls after close and at the end too.
    ++reads_;
    if (closed_) {
        return 0;
    }
    const std::size_t count = std::min({capacity, maxChunk_, bytes_.size() - pos_});
    std::memcpy(buffer, bytes_.data() + pos_, count);
    pos_ += count;
    return count;
}

void MemorySource::close() { closed_ = true; }

bool MemorySink::write(const unsigned char* data, std::size_t size) {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
}

}  // namespace trace
