// Conversion of a text address trace into a binary address trace: the one implementation
// that the dialog's Load Trace, the command-line tools, the tests and the benchmark share.
#pragma once

#include "trace/Block.h"
#include "trace/Formats.h"
#include "trace/Kinds.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trace {

class WideAddresses;

// What the conversion says when memory runs out, and the tools around it with it.
inline constexpr const char* kOutOfMemoryMessage =
    "The conversion ran out of memory; close other programs and try again.";

// Called with the running record count; see convert for when.
using ProgressFn = std::function<void(std::int64_t records)>;

struct ConversionResult {
    bool ok = false;
    std::int64_t records = 0;  // 64-bit: a trace of more than 2^31 records still counts right
    std::string message;       // one plain sentence when ok is false
    // The source reported a read error. That ends the input like its end does, and the records
    // before it stand (ok stays true); a caller that must not pass off a cut trace as whole,
    // like the converter, checks this.
    bool readFailed = false;
    std::string readFailure;  // the source's own sentence about it, when it has one

    // What the formats besides the dialog's own, the choice of kinds and wide addresses add.
    std::int64_t wideAddresses = 0;  // records whose address lost bits above 32
    // The wide addresses themselves, for countMerges (trace/WideAddresses.h), which reads the
    // binary trace once it is written; until then mergesCounted is false.
    std::shared_ptr<const WideAddresses> wide;
    bool mergesCounted = true;
    std::int64_t mergedAt1Byte = 0;  // distinct lines that became one with another, at 1 byte
    std::int64_t mergedAt16Bytes = 0;
    std::int64_t skippedLines = 0;          // lines that fit no rule of their format
    std::vector<SkippedLine> firstSkipped;  // the first few, numbered from 1
    std::int64_t leftOut = 0;               // references of kinds not kept
    // Records written of each kind; zero in the dialog's format when every kind is kept.
    std::int64_t fetches = 0, reads = 0, writes = 0, otherKinds = 0;
    std::int64_t flushes = 0;       // din's flush records
    bool stoppedAtMaximum = false;  // the records reached ConversionOptions::maxRecords
};

// The input seam: files in the programs, memory in the tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to capacity bytes and returns how many; 0 means the end of the input or a read error.
    virtual std::size_t read(unsigned char* buffer, std::size_t capacity) = 0;
    // Releases what the source holds (a file closes). The conversion calls it when it ends;
    // a source must tolerate it being called more than once.
    virtual void close() {}
    // True when a read ended because of an error rather than the end of the input.
    virtual bool readFailed() const { return false; }
    // The sentence that says what went wrong, for sources that know (a damaged gzip stream).
    virtual std::string failure() const { return {}; }
    // The whole input from its first byte as one writable private mapping, for sources that
    // can map it (a large regular file) before anything was taken from them; the mapping lasts
    // until close. False for every other source, which is then read.
    virtual bool mapWhole(unsigned char*& data, std::size_t& size) {
        (void)data;
        (void)size;
        return false;
    }
};

// The output seam for the binary records.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Returns false when the bytes could not be written; the conversion stops there.
    virtual bool write(const unsigned char* data, std::size_t size) = 0;
};

struct ConversionOptions {
    Format format = Format::Trc;
    KindSet kinds = kAllKinds;
    bool refuseWide = false;       // fail at the first address wider than 32 bits
    bool strict = false;           // fail at the first line that fits no rule, instead of skipping it
    std::int64_t maxRecords = -1;  // stop after this many records; -1 for no limit
    unsigned threads = 0;          // workers that parse blocks; 0 for one per processor
    // Also writes the records as a text trace of the dialog's format, after these four lines.
    ByteSink* text = nullptr;
    std::string textHeader;
};

// The size of the blocks in which the conversion reads its source.
inline constexpr std::size_t kReadBlockSize = 64 * 1024;

// A file opened for reading, or the sentence that says why it could not be.
struct OpenedSource {
    std::unique_ptr<ByteSource> source;  // null when the file cannot be read
    std::string message;
};

// Opens a file for reading in binary mode (the text-mode rules are the conversion's own, so a
// file reads the same on every platform). A folder, or a file whose first read fails, counts as
// one that cannot be opened.
OpenedSource openTraceFile(const std::string& path);

// openTraceFile without the reason: null when the file cannot be opened for reading.
std::unique_ptr<ByteSource> openFileSource(const std::string& path);

// Standard input, read in binary mode; it stays open when the source closes.
std::unique_ptr<ByteSource> standardInputSource();

// The core: reads the text trace from text and writes 4 little-endian bytes per record to
// binary. Calls progress, on the calling thread, with the count after the line end of every
// 100th record, and once more with the final count at the end. Closes text when it ends. ok is
// false when binary refuses a write, and for the options' refusals.
ConversionResult convert(ByteSource& text, ByteSink& binary, const ProgressFn& progress,
                         const ConversionOptions& options = {});

// Converts the text trace into the binary trace at binaryPath (created or truncated), with the
// progress calls of convert. The source is released (file closed) when the conversion ends.
// ok=false with a plain one-sentence message when the binary trace cannot be created, written
// or closed.
ConversionResult convertToFile(ByteSource& text, const std::string& binaryPath, const ProgressFn& progress,
                               const ConversionOptions& options = {});

}  // namespace trace
