// The first bytes of an input are read ahead to decide, then served again before the rest.
#include "trace/Input.h"

#include "trace/Block.h"
#include "trace/Gzip.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace trace {

namespace {

// How much of an input's beginning is read to decide what it is.
constexpr std::size_t kLookAhead = 64 * 1024;

// Serves bytes already read from a source, then the rest of it.
class PrefixedSource final : public ByteSource {
public:
    // prefixIsTheStart: the prefix was read from the start of rest, not from something before it.
    PrefixedSource(std::vector<unsigned char> prefix, std::unique_ptr<ByteSource> rest, bool prefixIsTheStart)
        : prefix_(std::move(prefix)), rest_(std::move(rest)), prefixIsTheStart_(prefixIsTheStart) {}

    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
        if (served_ < prefix_.size()) {
            const std::size_t count = std::min(capacity, prefix_.size() - served_);
            std::memcpy(buffer, prefix_.data() + served_, count);
            served_ += count;
            return count;
        }
        return rest_->read(buffer, capacity);
    }
    bool readFailed() const override { return rest_->readFailed(); }
    std::string failure() const override { return rest_->failure(); }
    void close() override { rest_->close(); }
    // The prefix is the rest's own beginning: a mapping of the rest from its first byte serves both.
    bool mapWhole(unsigned char*& data, std::size_t& size) override {
        return served_ == 0 && prefixIsTheStart_ && rest_->mapWhole(data, size);
    }

private:
    std::vector<unsigned char> prefix_;
    std::size_t served_ = 0;
    std::unique_ptr<ByteSource> rest_;
    bool prefixIsTheStart_;
};

std::vector<unsigned char> readAhead(ByteSource& source) {
    std::vector<unsigned char> bytes(kLookAhead);
    std::size_t size = 0;
    while (size < bytes.size()) {
        const std::size_t got = source.read(bytes.data() + size, bytes.size() - size);
        if (got == 0) {
            break;
        }
        size += got;
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

PreparedInput prepareInput(std::unique_ptr<ByteSource> raw, const std::string& name, std::optional<Format> from) {
    PreparedInput input;
    std::vector<unsigned char> first = readAhead(*raw);
    std::unique_ptr<ByteSource> source = std::make_unique<PrefixedSource>(first, std::move(raw), true);
    input.gzip = isGzip(first.data(), first.size());
    if (input.gzip) {
        source = gzipSource(std::move(source), name);
        first = readAhead(*source);
        if (source->readFailed() && first.empty()) {
            input.message = source->failure();
            return input;
        }
        source = std::make_unique<PrefixedSource>(first, std::move(source), false);
    }
    // The formats are judged by the lines as the conversion reads them.
    bool ctrlZ = false;
    first.resize(applyTextMode(first.data(), first.size(), ctrlZ));
    if (from) {
        input.format = *from;
        input.message = checkFormat(*from, first.data(), first.size());
    } else {
        const Recognition recognition = recogniseFormat(first.data(), first.size());
        input.message = recognition.message;
        if (recognition.format) {
            input.format = *recognition.format;
            input.recognised = true;
        }
    }
    if (input.message.empty()) {
        input.source = std::move(source);
    }
    return input;
}

PreparedInput openInput(const std::string& path, std::optional<Format> from) {
    if (path == "-") {
        return prepareInput(standardInputSource(), "standard input", from);
    }
    OpenedSource opened = openTraceFile(path);
    if (!opened.source) {
        PreparedInput input;
        input.message = opened.message;
        return input;
    }
    return prepareInput(std::move(opened.source), path, from);
}

}  // namespace trace
