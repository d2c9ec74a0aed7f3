// The record loop of the conversion: header, then first field, address, rest of line, in
// blocks in and blocks out, with progress every 100th record.
#include "trace/Conversion.h"
#include "trace/HexAddress.h"
#include "trace/TextReader.h"

#include <cstdint>
#include <memory>

namespace trace {

namespace {

constexpr int kHeaderLines = 4;
constexpr std::int64_t kProgressStep = 100;
constexpr std::size_t kWriteBlockSize = 64 * 1024;

// Collects records into a block and hands full blocks to the sink; after a refused write it
// stays failed.
class RecordWriter {
public:
    explicit RecordWriter(ByteSink& sink) : sink_(sink), block_(std::make_unique<unsigned char[]>(kWriteBlockSize)) {}

    bool put(std::uint32_t address) {
        if (used_ + 4 > kWriteBlockSize && !flush()) {
            return false;
        }
        unsigned char* out = block_.get() + used_;
        out[0] = static_cast<unsigned char>(address);
        out[1] = static_cast<unsigned char>(address >> 8);
        out[2] = static_cast<unsigned char>(address >> 16);
        out[3] = static_cast<unsigned char>(address >> 24);
        used_ += 4;
        return true;
    }

    bool flush() {
        if (failed_) {
            return false;
        }
        if (used_ > 0 && !sink_.write(block_.get(), used_)) {
            failed_ = true;
            return false;
        }
        used_ = 0;
        return true;
    }

private:
    ByteSink& sink_;
    std::unique_ptr<unsigned char[]> block_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// Closes the source however the conversion ends.
class CloseOnExit {
public:
    explicit CloseOnExit(ByteSource& source) : source_(source) {}
    ~CloseOnExit() { source_.close(); }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    ByteSource& source_;
};

// Returns false only when the writer refused a record.
bool convertRecords(TextReader& in, RecordWriter& out, std::int64_t& count, const ProgressFn& progress) {
    for (int line = 0; line < kHeaderLines; ++line) {
        if (!in.skipPast('\n')) {
            return true;
        }
    }
    // A record whose address does not parse repeats the latest address read, 0 before the first.
    std::uint32_t address = 0;
    for (;;) {
        if (!in.skipPast(' ')) {
            return true;
        }
        if (readHexAddress(in, address) == HexRead::End) {
            return true;
        }
        if (!out.put(address)) {
            return false;
        }
        ++count;
        if (!in.skipPast('\n')) {
            return true;
        }
        if (count % kProgressStep == 0 && progress) {
            progress(count);
        }
    }
}

}  // namespace

ConversionResult convert(ByteSource& text, ByteSink& binary, const ProgressFn& progress) {
    CloseOnExit closer(text);
    TextReader in(text);
    RecordWriter out(binary);
    ConversionResult result;
    result.ok = convertRecords(in, out, result.records, progress) && out.flush();
    if (!result.ok) {
        result.message = "The binary trace could not be written.";
    }
    if (progress) {
        progress(result.records);
    }
    return result;
}

}  // namespace trace
