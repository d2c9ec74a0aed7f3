// Block reading with the text-mode rules applied in place, a block at a time.
#include "trace/TextReader.h"

#include <algorithm>
#include <cstring>

namespace trace {

namespace {

constexpr unsigned char kCtrlZ = 0x1A;

// Turns every CR LF pair of buf[0, size) into LF, in place; returns the new size. A CR in the
// last position stays: the caller decides about it once the next block is known.
std::size_t joinCrLf(unsigned char* buf, std::size_t size) {
    auto* cr = static_cast<unsigned char*>(std::memchr(buf, '\r', size));
    if (cr == nullptr) {
        return size;
    }
    std::size_t write = static_cast<std::size_t>(cr - buf);
    std::size_t read = write;
    for (;;) {
        // buf[read] is a CR: dropped when an LF follows, kept otherwise.
        if (!(read + 1 < size && buf[read + 1] == '\n')) {
            buf[write++] = '\r';
        }
        ++read;
        auto* next = static_cast<unsigned char*>(std::memchr(buf + read, '\r', size - read));
        const std::size_t stop = next != nullptr ? static_cast<std::size_t>(next - buf) : size;
        std::memmove(buf + write, buf + read, stop - read);
        write += stop - read;
        read = stop;
        if (next == nullptr) {
            return write;
        }
    }
}

}  // namespace

TextReader::TextReader(ByteSource& source)
    : source_(source), buffer_(std::make_unique<unsigned char[]>(kReadBlockSize + 1)) {}

bool TextReader::refill() {
    while (!ended_) {
        std::size_t size = 0;
        if (heldCr_) {
            buffer_[size++] = '\r';
            heldCr_ = false;
        }
        const std::size_t got = std::min(source_.read(buffer_.get() + size, kReadBlockSize), kReadBlockSize);
        if (got == 0) {
            ended_ = true;  // a held CR had no LF after it: an ordinary last byte
        }
        size += got;
        if (auto* z = static_cast<unsigned char*>(std::memchr(buffer_.get(), kCtrlZ, size))) {
            size = static_cast<std::size_t>(z - buffer_.get());
            ended_ = true;
        }
        size = joinCrLf(buffer_.get(), size);
        if (!ended_ && size > 0 && buffer_[size - 1] == '\r') {
            heldCr_ = true;
            --size;
        }
        pos_ = 0;
        end_ = size;
        if (size > 0) {
            return true;
        }
    }
    return false;
}

bool TextReader::skipPast(unsigned char delimiter) {
    for (;;) {
        if (pos_ == end_ && !refill()) {
            return false;
        }
        if (auto* hit = static_cast<const unsigned char*>(std::memchr(data(), delimiter, available()))) {
            pos_ = static_cast<std::size_t>(hit - buffer_.get()) + 1;
            return true;
        }
        pos_ = end_;
    }
}

}  // namespace trace
