// Reads a text trace in large blocks and applies the text-mode rules itself (CR LF reads as
// LF, a lone CR is an ordinary byte, Ctrl-Z ends the input), so every platform reads alike.
#pragma once

#include "trace/Conversion.h"
#include "trace/Cursor.h"

#include <cstddef>
#include <memory>

namespace trace {

class TextReader {
public:
    explicit TextReader(ByteSource& source);

    // The next byte of the input without consuming it, or kInputEnd (-1) at its end.
    int peek() {
        if (pos_ == end_ && !refill()) {
            return kInputEnd;
        }
        return buffer_[pos_];
    }

    // Consumes the byte that the last peek returned (only after it returned one).
    void skip() { ++pos_; }

    // The bytes of the current block not yet consumed, for callers that scan them directly,
    // and consuming n of them.
    const unsigned char* data() const { return buffer_.get() + pos_; }
    std::size_t available() const { return end_ - pos_; }
    void skip(std::size_t n) { pos_ += n; }

    // Consumes bytes up to and including the next delimiter; false when the input ends first.
    bool skipPast(unsigned char delimiter);

private:
    bool refill();

    ByteSource& source_;
    // One byte more than a block, for a CR held back from the previous block until the byte
    // after it shows whether it starts a CR LF pair.
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool heldCr_ = false;
    bool ended_ = false;
};

}  // namespace trace
