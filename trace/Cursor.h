// The byte cursors that the record grammar reads through: what peek returns besides a byte,
// and a cursor over one block in memory.
#pragma once

#include <cstddef>

namespace trace {

inline constexpr int kInputEnd = -1;  // the input has ended
inline constexpr int kBlockEnd = -2;  // only the block has: the caller retries across blocks

// A cursor over [p, end) that knows nothing beyond it.
struct BlockCursor {
    const unsigned char* p;
    const unsigned char* end;

    int peek() const { return p < end ? *p : kBlockEnd; }
    void skip() { ++p; }
    const unsigned char* data() const { return p; }
    std::size_t available() const { return static_cast<std::size_t>(end - p); }
    void skip(std::size_t n) { p += n; }
};

}  // namespace trace
