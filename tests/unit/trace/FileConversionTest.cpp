// The file ends of the conversion: opening traces, creating, writing and closing the binary
// trace, every failure as a sentence, and the source closed however the conversion ends.
#include "ConversionSupport.h"
#include "ReferenceModel.h"
#include "TempFolder.h"

#include "trace/Conversion.h"
#include "trace/MemoryStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace tracetest {
namespace {

// After the header come three records: plain hex, a 0x prefix and a minus sign. -1 is written as
// 0xffffffff, so a whole conversion gives 3 records, 12 bytes.
const std::string kTrace = kHeader + "I 1a2b3c4d\nR 0xabc\nW -1\n";

// Built from the iterator pair, so zero bytes inside the records are kept and the length stays
// exact for the comparison with a file's contents.
std::string bytesAsText(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Ends with a full stop and names the path: what a message box or a terminal shows.
void expectSentenceNaming(const std::string& message, const std::string& path) {
    EXPECT_NE(message.find(path), std::string::npos) << message;
    // back() on an empty string is undefined, so this check must come first. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '.') << message;
}

TEST(ConvertToFile, WritesTheRecordsAndTruncatesAnOldFile) {
    TempFolder folder;
    const std::string out = folder.file("out.bin");
    writeFile(out, std::string(100, 'x'));  // longer than the result: must not survive
    trace::MemorySource source(kTrace);
    std::vector<std::int64_t> figures;
    const auto result = trace::convertToFile(source, out, [&](std::int64_t n) { figures.push_back(n); });
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.records, 3);
    // Comparing the whole file proves the truncation too: 12 bytes are left of the old 100, with
    // no x behind them.
    EXPECT_EQ(readFile(out), bytesAsText(recordBytes({0x1a2b3c4d, 0xabc, 0xffffffff})));
    // Three records bring no intermediate figure, only the final count.
    EXPECT_EQ(figures, std::vector<std::int64_t>{3});
    // The source object is still alive here, so it was the conversion that closed it and not a
    // destructor.
    EXPECT_TRUE(source.closed());
}

TEST(ConvertToFile, NoRecordsGiveAnEmptyFile) {
    TempFolder folder;
    const std::string out = folder.file("empty.bin");
    trace::MemorySource source(kHeader);
    const auto result = trace::convertToFile(source, out, {});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.records, 0);
    // file_size throws for a missing file, so existence is asserted first; a trace without records
    // must still leave a file behind.
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
}

TEST(ConvertToFile, OutputThatCannotBeCreatedIsAnError) {
    TempFolder folder;
    for (const std::string& out : {folder.file("missing/out.bin"), folder.path().string()}) {
        SCOPED_TRACE(out);
        trace::MemorySource source(kTrace);
        const auto result = trace::convertToFile(source, out, {});
        EXPECT_FALSE(result.ok);
        expectSentenceNaming(result.message, out);
        EXPECT_NE(result.message.find("cannot be created"), std::string::npos) << result.message;
        EXPECT_TRUE(source.closed());
    }
}

TEST(ConvertToFile, WriteFailureIsAnError) {
    // The device that refuses every write with "no space left".
    const std::string full = "/dev/full";
    if (!std::filesystem::exists(full)) {
        GTEST_SKIP() << "this system has no /dev/full";
    }
    // Enough records that the library's own block fills, and so few that only the close fails.
    for (const int records : {20000, 3}) {
        // At four bytes a record these are 80000 and 12 bytes; the 12 wait in the buffer until the
        // close, whose result therefore has to be checked too.
        SCOPED_TRACE(std::to_string(records) + " records");
        trace::MemorySource source(kHeader + numberedRecords(records));
        const auto result = trace::convertToFile(source, full, {});
        EXPECT_FALSE(result.ok);
        expectSentenceNaming(result.message, full);
        EXPECT_TRUE(source.closed());
    }
}

// Takes whole writes while its budget of bytes lasts and refuses one that is larger than the rest.
// A refused write is counted but uses up nothing, so a smaller one after it could still succeed;
// the tests check through the count that the conversion does not try.
class FailingSink final : public trace::ByteSink {
public:
    explicit FailingSink(std::size_t accept) : accept_(accept) {}
    bool write(const unsigned char*, std::size_t size) override {
        ++writes;
        if (size > accept_) {
            return false;
        }
        accept_ -= size;
        return true;
    }
    int writes = 0;

private:
    std::size_t accept_;
};

TEST(Convert, StopsAtTheFirstRefusedWrite) {
    // Many more blocks than the two workers and the reader hold at once.
    const std::string input = kHeader + numberedRecords(3000000);
    trace::MemorySource source(input);
    FailingSink sink(1024 * 1024);  // takes the first block's records, refuses the second's
    std::vector<std::int64_t> figures;
    trace::ConversionOptions options;
    options.threads = 2;
    const auto result = trace::convert(
        source, sink, [&](std::int64_t n) { figures.push_back(n); }, options);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    // One write taken and one refused: blocks already converted by the workers must not reach the
    // sink after the refusal.
    EXPECT_EQ(sink.writes, 2);
    EXPECT_LT(result.records, 3000000);
    EXPECT_LT(source.reads(), input.size() / trace::kReadBlockSize);  // did not read on to the end
    EXPECT_TRUE(source.closed());
    // Progress and result must agree even on failure; back() needs the list to be non-empty.
    ASSERT_FALSE(figures.empty());
    EXPECT_EQ(figures.back(), result.records);
}

TEST(Convert, RefusedLastBlockIsAnError) {
    // So few records that the only write is the one at the end.
    trace::MemorySource source(kTrace);
    FailingSink sink(0);
    const auto result = trace::convert(source, sink, {});
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(sink.writes, 1);
    EXPECT_TRUE(source.closed());
}

// Hands out its bytes, then reports a read error instead of the end.
class BrokenSource final : public trace::ByteSource {
public:
    explicit BrokenSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
        // pos_ never passes the size, so the difference cannot wrap; once all is handed out it is
        // 0.
        const std::size_t count = std::min(capacity, bytes_.size() - pos_);
        std::copy_n(bytes_.data() + pos_, count, buffer);
        pos_ += count;
        // The error shows only on the read that gives 0 bytes, so the data before it arrives as
        // from a healthy source.
        failed_ = count == 0;
        return count;
    }
    bool readFailed() const override { return failed_; }

private:
    std::string bytes_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

TEST(Convert, ReadErrorEndsTheInputAndIsReported) {
    // The last line has no line end; the error closes it like the end of the input, and R 2 still
    // counts as a record.
    BrokenSource source(kHeader + "I 10\nR 2");
    trace::MemorySink sink;
    const auto result = trace::convert(source, sink, {});
    EXPECT_TRUE(result.ok);  // the records before the error stand
    EXPECT_TRUE(result.readFailed);
    EXPECT_EQ(sink.bytes(), recordBytes({0x10, 2}));

    // The same bytes with an ordinary end: the flag must come from the source's report and not
    // from the missing line end.
    trace::MemorySource whole(kHeader + "I 10\nR 2");
    EXPECT_FALSE(trace::convert(whole, sink, {}).readFailed);
}

TEST(Convert, ReadsInLargeBlocks) {
    const std::string input = kHeader + numberedRecords(100000);
    const FastResult fast = fastConvert(input);
    EXPECT_EQ(fast.result.records, 100000);
    // The division rounds down, so one more read is allowed for the rest and one for the read that
    // finds the end.
    EXPECT_LE(fast.reads, input.size() / trace::kReadBlockSize + 2);
}

TEST(Convert, CtrlZStopsReadingTheSource) {
    const std::string input = kHeader + "I 1\n\x1a" + numberedRecords(100000);
    const FastResult fast = fastConvert(input);
    EXPECT_EQ(fast.result.records, 1);
    EXPECT_EQ(fast.reads, 1u);
    EXPECT_TRUE(fast.sourceClosed);
}

TEST(OpenTraceFile, ReadsAFileLikeMemory) {
    TempFolder folder;
    const std::string in = folder.file("in.trc");
    // CR LF header lines, LF records and a Ctrl-Z right after a lone CR. I 5 still counts, I 6
    // behind the mark does not: 300 + 1 = 301 records.
    const std::string raw = "h\r\nh\r\nh\r\nh\r\n" + numberedRecords(300) + "I 5\r\x1aI 6\n";
    writeFile(in, raw);
    auto source = trace::openFileSource(in);
    ASSERT_NE(source, nullptr);
    trace::MemorySink sink;
    std::vector<std::int64_t> figures;
    const auto result = trace::convert(*source, sink, [&](std::int64_t n) { figures.push_back(n); });
    const ModelResult model = modelConvert(raw);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(sink.bytes(), recordBytes(model.addresses));
    EXPECT_EQ(figures, model.progress);
    EXPECT_EQ(result.records, 301);
}

TEST(OpenTraceFile, EmptyFileOpens) {
    TempFolder folder;
    const std::string in = folder.file("empty.trc");
    writeFile(in, "");
    const auto opened = trace::openTraceFile(in);
    // An empty file is a valid source whose first read gives 0, distinct from a null source, which
    // means that opening failed.
    ASSERT_NE(opened.source, nullptr) << opened.message;
    unsigned char buffer[16];
    EXPECT_EQ(opened.source->read(buffer, sizeof buffer), 0u);
}

TEST(OpenTraceFile, WhatCannotBeReadIsRefusedWithAReason) {
    TempFolder folder;
    struct Case {
        std::string path;
        std::string words;
    };
    for (const Case& c :
         {Case{folder.file("missing.trc"), "cannot be opened"}, Case{folder.path().string(), "is a folder"}}) {
        SCOPED_TRACE(c.path);
        const auto opened = trace::openTraceFile(c.path);
        EXPECT_EQ(opened.source, nullptr);
        expectSentenceNaming(opened.message, c.path);
        EXPECT_NE(opened.message.find(c.words), std::string::npos) << opened.message;
        EXPECT_EQ(trace::openFileSource(c.path), nullptr);
    }
}

#ifdef __linux__
// The count includes the descriptor that the iteration itself holds open. It is there in each
// call, so differences between two calls are exact.
int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(OpenTraceFile, TheFileIsClosedWhenTheConversionEnds) {
    TempFolder folder;
    const std::string in = folder.file("in.trc");
    writeFile(in, kTrace);
    const int before = openDescriptors();
    auto source = trace::openFileSource(in);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(openDescriptors(), before + 1);
    // Also when the output cannot be created: the conversion ends at once.
    const auto failed = trace::convertToFile(*source, folder.file("missing/out.bin"), {});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(openDescriptors(), before);

    source = trace::openFileSource(in);
    ASSERT_NE(source, nullptr);
    const auto done = trace::convertToFile(*source, folder.file("out.bin"), {});
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(openDescriptors(), before);
    unsigned char buffer[4];
    EXPECT_EQ(source->read(buffer, sizeof buffer), 0u);  // a closed source reads as ended
}

// A large trace is converted in place in memory. Another program that cuts
// the file short meanwhile would end the process at the first touch past the
// new end; the conversion reads zeros there instead and ends as a read that
// failed, which the tools refuse to pass off as the whole trace.
TEST(OpenTraceFile, AFileCutShortWhileConvertedIsAFailedReadNotTheEndOfTheProgram) {
    TempFolder folder;
    const std::string in = folder.file("in.trc");
    writeFile(in, kHeader + numberedRecords(3000000));  // 40 MB, many blocks beyond those read ahead
    // Cuts the file down to its first MiB when the first records are written.
    class CuttingSink : public trace::ByteSink {
    public:
        explicit CuttingSink(std::string path) : path_(std::move(path)) {}
        bool write(const unsigned char*, std::size_t) override {
            if (!cut_) std::filesystem::resize_file(path_, 1 << 20);
            cut_ = true;
            return true;
        }

    private:
        std::string path_;
        bool cut_ = false;
    } sink(in);
    auto source = trace::openFileSource(in);
    ASSERT_NE(source, nullptr);
    trace::ConversionOptions options;
    options.threads = 2;
    const auto result = trace::convert(*source, sink, {}, options);
    EXPECT_TRUE(result.readFailed);
    EXPECT_LT(std::filesystem::file_size(in), 2u << 20);
}
#endif

}  // namespace
}  // namespace tracetest
