// zlib's inflate with gzip headers, one member after another.
#include "trace/Gzip.h"

#include <zlib.h>

namespace trace {

namespace {

// Decompresses on demand: read drives a loop in which refill feeds compressed blocks into in_,
// inflate empties them into the caller's buffer, and startMember carries on when another gzip
// member follows. The z_stream holds the position in both buffers between calls. An error is kept
// in failed_ and message_, ends the data, and shows through readFailed and failure.
class GzipSource final : public ByteSource {
public:
    GzipSource(std::unique_ptr<ByteSource> compressed, std::string name)
        : compressed_(std::move(compressed)),
          name_(std::move(name)),
          in_(std::make_unique<unsigned char[]>(kReadBlockSize)) {
        // Adding 16 to the window bits makes zlib expect a gzip header and trailer rather than a
        // zlib one.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) {
            fail("The gzip reader for \"" + name_ + "\" could not be set up.");
        }
        // The destructor may call inflateEnd only after a successful set-up.
        initialised_ = !failed_;
    }
    ~GzipSource() override {
        if (initialised_) {
            inflateEnd(&stream_);
        }
    }
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
        stream_.next_out = buffer;
        stream_.avail_out = static_cast<uInt>(capacity);
        // Stops at the first output, so a short count is normal: 100 bytes inflated into a buffer
        // of 65536 return 100. Input that yields nothing, such as a header, keeps the loop going,
        // so 0 for a non-empty buffer means the end or a failure.
        while (stream_.avail_out == capacity && !ended_ && !failed_) {
            if (stream_.avail_in == 0 && !refill()) {
                break;
            }
            // Tested after the refill, so that input ending exactly behind a member is a regular
            // end.
            if (betweenMembers_) {
                startMember();
                continue;
            }
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                betweenMembers_ = true;
            } else if (status == Z_BUF_ERROR) {
                // No progress possible without more input: the next round refills.
                if (stream_.avail_in != 0) {
                    fail("The gzip data of \"" + name_ + "\" is damaged.");
                }
            } else if (status != Z_OK) {
                fail("The gzip data of \"" + name_ + "\" is damaged" +
                     (stream_.msg != nullptr ? std::string(" (") + stream_.msg + ")" : std::string()) + ".");
            }
        }
        return capacity - stream_.avail_out;
    }

    bool readFailed() const override { return failed_ || compressed_->readFailed(); }
    std::string failure() const override { return !message_.empty() ? message_ : compressed_->failure(); }
    void close() override { compressed_->close(); }

private:
    // More compressed bytes; at their end decides whether the stream was whole.
    bool refill() {
        stream_.next_in = in_.get();
        stream_.avail_in = static_cast<uInt>(compressed_->read(in_.get(), kReadBlockSize));
        if (stream_.avail_in != 0) {
            return true;
        }
        if (compressed_->readFailed()) {
            fail("Reading \"" + name_ + "\" failed part way.");
        } else if (!betweenMembers_) {
            fail("The gzip stream of \"" + name_ + "\" ends before its end: the file is cut short.");
        }
        // Set after a failure too, so later reads leave the compressed source alone.
        ended_ = true;
        return false;
    }

    // After a member: another one, or bytes that are not gzip data.
    void startMember() {
        if (stream_.avail_in < 2 && !pullSecondByte()) {
            return;
        }
        // The two bytes are only looked at, not consumed, because inflate parses the whole header
        // itself after the reset.
        if (stream_.next_in[0] != 0x1f || stream_.next_in[1] != 0x8b) {
            fail("The gzip file \"" + name_ + "\" goes on after its end with bytes that are not gzip data.");
            return;
        }
        inflateReset(&stream_);
        betweenMembers_ = false;
    }

    // A member's first byte ended a block: the second one is read on its own.
    bool pullSecondByte() {
        // Saved first, since in_ is about to be overwritten. A block ending in 0x1f followed by
        // 0x8b leaves in_ starting 1f 8b with avail_in at 2.
        const unsigned char first = stream_.next_in[0];
        unsigned char second = 0;
        if (compressed_->read(&second, 1) != 1) {
            fail("The gzip file \"" + name_ + "\" goes on after its end with bytes that are not gzip data.");
            return false;
        }
        in_[0] = first;
        in_[1] = second;
        stream_.next_in = in_.get();
        stream_.avail_in = 2;
        return true;
    }

    void fail(const std::string& message) {
        // The first failure keeps its message; later ones are ignored.
        if (!failed_) {
            failed_ = true;
            message_ = message;
        }
    }

    std::unique_ptr<ByteSource> compressed_;
    std::string name_;
    std::unique_ptr<unsigned char[]> in_;
    z_stream stream_{};
    bool initialised_ = false;
    bool betweenMembers_ = false;
    bool ended_ = false;
    bool failed_ = false;
    std::string message_;
};

}  // namespace

bool isGzip(const unsigned char* data, std::size_t size) { return size >= 2 && data[0] == 0x1f && data[1] == 0x8b; }

// A failed set-up still returns a source, whose reads give 0 and whose failure tells why.
std::unique_ptr<ByteSource> gzipSource(std::unique_ptr<ByteSource> compressed, const std::string& name) {
    return std::make_unique<GzipSource>(std::move(compressed), name);
}

}  // namespace trace
