// Reads a text trace in large blocks and applies the text-mode rules itself (CR LF reads as
// LF, a lone CR is an ordinary byte, Ctrl-Z ends the input), so every platform reads alike.
#pragma once

#include "trace/Conversion.h"

#include <cstddef>
#include <memory>

namespace trace {

class TextReader {
public:
    explicit TextReader(ByteSource& source);

    // The next byte of the input without consuming it, or -1 at its end.
    int peek() {
        if (pos_ == end_ && !refill()) {
            return -1;
        }
        return buffer_[pos_];
    }

    // Consumes the byte that the last peek returned (only after it returned one).
    void skip() { ++pos_; }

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
