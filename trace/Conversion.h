// Conversion of a text address trace into a binary address trace: the one implementation
// that the dialog's Load Trace, the command-line converter, the tests and the benchmark share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace trace {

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
};

// The output seam for the binary records.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Returns false when the bytes could not be written; the conversion stops there.
    virtual bool write(const unsigned char* data, std::size_t size) = 0;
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

// The core: reads the text trace from text and writes 4 little-endian bytes per record to
// binary. Calls progress with the count after the line end of every 100th record, and once more
// with the final count at the end. Closes text when it ends. ok is false only when binary
// refuses a write.
ConversionResult convert(ByteSource& text, ByteSink& binary, const ProgressFn& progress);

// Converts the text trace into the binary trace at binaryPath (created or truncated), with the
// progress calls of convert. The source is released (file closed) when the conversion ends.
// ok=false with a plain one-sentence message when the binary trace cannot be created, written
// or closed.
ConversionResult convertToFile(ByteSource& text, const std::string& binaryPath, const ProgressFn& progress);

}  // namespace trace
