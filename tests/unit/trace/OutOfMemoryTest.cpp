// Memory running out at each allocation of a conversion in turn: the
// conversion ends with the sentence that says so, or, where it could do
// without, with the records and figures it gives with memory to spare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionSupport.h"
#include "support/FailingAllocations.h"
#include "trace/Conversion.h"
#include "trace/MemoryStreams.h"
#include "trace/WideAddresses.h"

namespace {

// Room made beforehand, so that only the conversion's own allocations fail.
class ReservedSink : public trace::ByteSink {
public:
    explicit ReservedSink(std::size_t room) { bytes.reserve(room); }
    bool write(const unsigned char* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    std::vector<unsigned char> bytes;
};

}  // namespace

// Inputs of several blocks, so that the reader, the workers and the joiner
// all run: the dialog's format with CR LF line ends and a line that fits no
// rule, and din with addresses wider than 32 bits.
TEST(OutOfMemory, EveryConversionSaysItRanOutOfMemoryAtEveryAllocation) {
    std::string trc = tracetest::kHeader;
    for (int i = 0; i < 400000; ++i) trc += (i % 3 ? "R " : "I ") + std::to_string(0x1000 + 4 * i) + "\r\n";
    trc += "not a record\r\n";
    std::string din;
    for (int i = 0; i < 400000; ++i)
        din += std::to_string(i % 3) + (i % 5000 ? " 1f" : " 12345678") + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        const std::string& input;
        trace::Format format;
    };
    for (const Case& c : {Case{"trc", trc, trace::Format::Trc}, Case{"din", din, trace::Format::Din}}) {
        SCOPED_TRACE(c.name);
        trace::ConversionOptions options;
        options.format = c.format;
        options.threads = 3;
        trace::MemorySource plainSource(c.input);
        ReservedSink plain(c.input.size());
        const trace::ConversionResult whole = trace::convert(plainSource, plain, {}, options);
        ASSERT_TRUE(whole.ok) << whole.message;
        ASSERT_GT(whole.records, 100000);
        bool failed = true;
        for (long n = 1; failed && n < simtest::kMostAllocationsSwept; ++n) {
            trace::MemorySource source(c.input);
            ReservedSink sink(c.input.size());
            trace::ConversionResult result;
            failed = simtest::failingAllocation(n, [&] { result = trace::convert(source, sink, {}, options); });
            if (result.ok) {
                EXPECT_EQ(sink.bytes, plain.bytes) << "allocation " << n;
                EXPECT_EQ(result.records, whole.records) << "allocation " << n;
                EXPECT_EQ(result.skippedLines, whole.skippedLines) << "allocation " << n;
                EXPECT_EQ(result.wideAddresses, whole.wideAddresses) << "allocation " << n;
            } else {
                ASSERT_TRUE(failed) << result.message;
                EXPECT_NE(result.message.find("ran out of memory"), std::string::npos)
                    << "allocation " << n << ": " << result.message;
            }
            EXPECT_TRUE(source.closed()) << "allocation " << n;
        }
        EXPECT_FALSE(failed) << "the conversion still allocates after " << simtest::kMostAllocationsSwept
                             << " allocations";
    }
}

// Counting the lines that wide addresses merged reads the written trace
// after the conversion, which then stands whole: when memory runs out there,
// the figure is left out, as when that trace cannot be read, and the rest stays.
TEST(OutOfMemory, MergesOfWideAddressesAreLeftOutWhenMemoryRunsOut) {
    std::string din;
    // Every 50th address again with a bit above 32: its line becomes one with the narrow one's.
    for (int i = 0; i < 20000; ++i) {
        const std::string narrow = "1f" + std::to_string(i);
        din += "0 " + narrow + "\n";
        if (i % 50 == 0) din += "0 1" + std::string(8 - narrow.size(), '0') + narrow + "\n";
    }
    trace::ConversionOptions options;
    options.format = trace::Format::Din;
    trace::MemorySource source(din);
    ReservedSink sink(din.size());
    const trace::ConversionResult converted = trace::convert(source, sink, {}, options);
    ASSERT_TRUE(converted.ok) << converted.message;
    const std::string written(sink.bytes.begin(), sink.bytes.end());
    trace::ConversionResult whole = converted;
    trace::MemorySource plain(written);
    trace::countMerges(whole, plain);
    ASSERT_TRUE(whole.mergesCounted);
    ASSERT_GT(whole.mergedAt16Bytes, 0);
    bool failed = true;
    for (long n = 1; failed && n < simtest::kMostAllocationsSwept; ++n) {
        trace::ConversionResult result = converted;
        trace::MemorySource binary(written);
        failed = simtest::failingAllocation(n, [&] { trace::countMerges(result, binary); });
        if (result.mergesCounted) {
            EXPECT_EQ(result.mergedAt1Byte, whole.mergedAt1Byte) << "allocation " << n;
            EXPECT_EQ(result.mergedAt16Bytes, whole.mergedAt16Bytes) << "allocation " << n;
        } else {
            EXPECT_TRUE(failed) << "allocation " << n;
        }
        EXPECT_EQ(result.records, whole.records);
        EXPECT_TRUE(binary.closed()) << "allocation " << n;
    }
    EXPECT_FALSE(failed) << "counting still allocates after " << simtest::kMostAllocationsSwept << " allocations";
}
