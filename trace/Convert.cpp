// The record loop of the conversion: header, then first field, address, rest of line, in
// blocks in and blocks out, with progress every 100th record.
#include "trace/Conversion.h"
#include "trace/Cursor.h"
#include "trace/HexAddress.h"
#include "trace/TextReader.h"

#include <cstdint>
#include <cstring>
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

enum class Record {
    None,  // the input ended before a record
    Last,  // a record, and the input ended in the rest of its line
    Full,  // a record and its line end
};

const unsigned char* find(const unsigned char* p, const unsigned char* end, unsigned char byte) {
    // Most fields are a byte or two long: look at the first few bytes before calling memchr.
    for (int i = 0; i < 4 && p < end; ++i, ++p) {
        if (*p == byte) {
            return p;
        }
    }
    return static_cast<const unsigned char*>(std::memchr(p, byte, static_cast<std::size_t>(end - p)));
}

// The common case, fast: the next record whole, line end included, inside the block. Moves the
// cursor past it; returns false, with nothing consumed or stored, when the record reaches past
// the block.
bool readRecordInBlock(BlockCursor& block, std::uint32_t& address) {
    const unsigned char* space = find(block.p, block.end, ' ');
    if (space == nullptr) {
        return false;
    }
    BlockCursor cursor{space + 1, block.end};
    std::uint32_t value = address;
    if (readHexAddress(cursor, value) == HexRead::Incomplete) {
        return false;
    }
    const unsigned char* lineEnd = find(cursor.p, cursor.end, '\n');
    if (lineEnd == nullptr) {
        return false;
    }
    address = value;
    block.p = lineEnd + 1;
    return true;
}

// The same rules a piece at a time, across blocks and up to the end of the input.
Record readRecord(TextReader& in, std::uint32_t& address) {
    if (!in.skipPast(' ') || readHexAddress(in, address) == HexRead::End) {
        return Record::None;
    }
    return in.skipPast('\n') ? Record::Full : Record::Last;
}

// Writes and counts the records, and reports every 100th once its line end has been read.
class RecordCounter {
public:
    RecordCounter(RecordWriter& out, const ProgressFn& progress) : out_(out), progress_(progress) {}

    // False when the writer refused the record.
    bool add(std::uint32_t address, Record record) {
        if (!out_.put(address)) {
            return false;
        }
        ++count_;
        if (record == Record::Full && --untilProgress_ == 0) {  // a countdown costs less than a division
            untilProgress_ = kProgressStep;
            if (progress_) {
                progress_(count_);
            }
        }
        return true;
    }

    std::int64_t count() const { return count_; }

private:
    RecordWriter& out_;
    const ProgressFn& progress_;
    std::int64_t count_ = 0;
    std::int64_t untilProgress_ = kProgressStep;
};

// Returns false only when the writer refused a record.
bool convertRecords(TextReader& in, RecordCounter& records) {
    for (int line = 0; line < kHeaderLines; ++line) {
        if (!in.skipPast('\n')) {
            return true;
        }
    }
    // A record whose address does not parse repeats the latest address read, 0 before the first.
    std::uint32_t address = 0;
    for (;;) {
        // As many whole records as the block holds, scanned in place.
        BlockCursor block{in.data(), in.data() + in.available()};
        while (readRecordInBlock(block, address)) {
            if (!records.add(address, Record::Full)) {
                return false;
            }
        }
        in.skip(static_cast<std::size_t>(block.p - in.data()));
        // Then the one that reaches past the block.
        const Record record = readRecord(in, address);
        if (record == Record::None) {
            return true;
        }
        if (!records.add(address, record)) {
            return false;
        }
        if (record == Record::Last) {
            return true;
        }
    }
}

}  // namespace

ConversionResult convert(ByteSource& text, ByteSink& binary, const ProgressFn& progress) {
    CloseOnExit closer(text);
    TextReader in(text);
    RecordWriter out(binary);
    RecordCounter records(out, progress);
    ConversionResult result;
    result.ok = convertRecords(in, records) && out.flush();
    result.records = records.count();
    result.readFailed = text.readFailed();
    if (!result.ok) {
        result.message = "The binary trace could not be written.";
    }
    if (progress) {
        progress(result.records);
    }
    return result;
}

}  // namespace trace
