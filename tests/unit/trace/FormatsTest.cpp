// The formats besides the dialog's own: each kind of line, comments, CR LF, hex edges, 64-bit
// addresses, the choice of kinds, gzip of each and a cut gzip stream; recognition from the first
// lines; and a differential test against the plain reading kept in LineModel.
#include "ConversionSupport.h"
#include "LineModel.h"
#include "ReferenceModel.h"

#include "trace/Conversion.h"
#include "trace/Gzip.h"
#include "trace/Input.h"
#include "trace/MemoryStreams.h"
#include "trace/WideAddresses.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tracetest {
namespace {

using trace::Format;

struct Converted {
    trace::ConversionResult result;
    std::vector<std::uint32_t> addresses;
};

// Through prepareInput as the tools do: gzip is noticed, the format given.
Converted convertText(const std::string& raw, Format format, trace::KindSet kinds = trace::kAllKinds,
                      std::size_t chunk = trace::kReadBlockSize) {
    // chunk caps what one read hands out. The prepared input owns the memory source, and gzip, if
    // found, is unpacked behind input.source, so the code below is the same for both.
    trace::PreparedInput input = trace::prepareInput(std::make_unique<trace::MemorySource>(raw, chunk), "in", format);
    Converted out;
    if (!input.source) {
        out.result.message = input.message;
        return out;
    }
    trace::MemorySink sink;
    trace::ConversionOptions options;
    options.format = format;
    options.kinds = kinds;
    out.result = trace::convert(*input.source, sink, {}, options);
    const auto& bytes = sink.bytes();
    trace::MemorySource written(std::string(bytes.begin(), bytes.end()));
    // Has to run after the conversion: it takes the finished result and the written records, read
    // back as a source of their own.
    trace::countMerges(out.result, written);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        // Records are little-endian: bytes 50 ff ff 1f give 0x1fffff50. The top byte is widened to
        // 32 unsigned bits first, since a byte of 0x80 or more shifted by 24 does not fit an int.
        out.addresses.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | std::uint32_t{bytes[i + 3]} << 24);
    }
    return out;
}

// One row of the table: the text, the kinds asked for and what must come out. addresses holds the
// low 32 bits in output order; skipped counts malformed lines, not comments, blank lines or kinds
// left out; wide counts kept addresses above 32 bits.
struct Case {
    const char* name;
    Format format;
    std::string text;
    trace::KindSet kinds;
    std::vector<std::uint32_t> addresses;
    std::int64_t skipped;
    std::int64_t wide;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// failures then show the name and not the raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Lines : public testing::TestWithParam<Case> {};

TEST_P(Lines, ConvertPlainAndGzipped) {
    const Case& c = GetParam();
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        const Converted got = convertText(gzip ? gzipped(c.text) : c.text, c.format, c.kinds);
        EXPECT_TRUE(got.result.ok) << got.result.message;
        EXPECT_FALSE(got.result.readFailed) << got.result.readFailure;
        EXPECT_EQ(got.addresses, c.addresses);
        EXPECT_EQ(got.result.skippedLines, c.skipped);
        EXPECT_EQ(got.result.wideAddresses, c.wide);
    }
}

constexpr trace::KindSet all = trace::kAllKinds;
constexpr trace::KindSet data = trace::kRead | trace::kWrite;

// A din label of 4 gives no record yet is not skipped, while 5 is a bad line. Values are cut to
// their low 32 bits: 100000000 becomes 0 and counts as wide, but 17 significant digits no longer
// fit 64 bits and the line is skipped. Leading zeros do not count as digits. A Lackey M line gives
// its address twice, as a read and a write, or once when only reads are asked for. Lackey lines
// starting with == or -- are passed over uncounted, but hello is skipped. Reading stops at a
// Ctrl-Z.
INSTANTIATE_TEST_SUITE_P(
    Formats, Lines,
    testing::Values(
        Case{"DinEachLabel", Format::Din, "0 10\n1 20\n2 30\n3 40\n4 0\n", all, {0x10, 0x20, 0x30, 0x40}, 0, 0},
        Case{"DinFetchesOnly", Format::Din, "0 10\n1 20\n2 30\n3 40\n", trace::kFetch, {0x30}, 0, 0},
        Case{"DinDataLeavesOtherKindsOut", Format::Din, "0 10\n1 20\n2 30\n3 40\n", data, {0x10, 0x20}, 0, 0},
        Case{"DinPrefixCaseAndMoreFields", Format::Din, "0 0xAbC 4\n2\tFfFf\n", all, {0xabc, 0xffff}, 0, 0},
        Case{"DinCommentsBlankLinesCrLf",
             Format::Din,
             "# a din trace\r\n\r\n  \n0 1fffff50\r\n",
             all,
             {0x1fffff50},
             0,
             0},
        Case{"DinBadLinesSkipped",
             Format::Din,
             "0 10\n5 20\n0\n0 xyz\n0 12g\n1 30\n0 40\n0 50\n0 60",
             all,
             {0x10, 0x30, 0x40, 0x50, 0x60},
             4,
             0},
        Case{"DinHexEdges",
             Format::Din,
             "0 0\n0 ffffffff\n0 100000000\n0 ffffffffffffffff\n0 10000000000000000\n",
             all,
             {0, 0xffffffff, 0, 0xffffffff},
             1,
             2},
        Case{"DinLeadingZerosAreNotWide", Format::Din, "0 00000000000000000000001\n", all, {1}, 0, 0},
        Case{"LsReadsAndWrites",
             Format::Ls,
             "l 0x1fffff50 1\ns 0x1fffff58 3\nL 10\nS 0X20\n",
             all,
             {0x1fffff50, 0x1fffff58, 0x10, 0x20},
             0,
             0},
        Case{"LsWritesOnly", Format::Ls, "l 0x10 1\ns 0x20 3\n", trace::kWrite, {0x20}, 0, 0},
        Case{"LsNoFetches", Format::Ls, "l 0x10 1\ns 0x20 3\n", trace::kFetch, {}, 0, 0},
        Case{"LsBadLines",
             Format::Ls,
             "x 0x10\nl\nl 0x\nls 0x10\nl 0x10\nl 0x20\nl 0x30\ns 0x40\n",
             all,
             {0x10, 0x20, 0x30, 0x40},
             4,
             0},
        Case{"LackeyEachKind",
             Format::Lackey,
             "==1== Lackey\n==1== \nI  0400d7d4,8\n L 04222cb8,8\n S 1ffefffd78,8\n M 0421f0a0,4\n",
             all,
             {0x0400d7d4, 0x04222cb8, 0xfefffd78, 0x0421f0a0, 0x0421f0a0},
             0,
             1},
        Case{"LackeyModifyIsAReadAndAWrite", Format::Lackey, " M 10,4\n", trace::kRead, {0x10}, 0, 0},
        Case{"LackeyInstructionsOnly", Format::Lackey, "I  10,3\n L 20,8\n M 30,4\n", trace::kFetch, {0x10}, 0, 0},
        Case{"LackeyProgramOutputSkipped",
             Format::Lackey,
             "I  10,3\nhello\n L 20,8\n--7-- warning\n",
             all,
             {0x10, 0x20},
             1,
             0},
        Case{"LackeyBadLines",
             Format::Lackey,
             "I  10\n L 20,\n X 30,4\n S 40,4 x\n L 50,8\n L 60,8\n L 70,8\n L 80,8\n",
             all,
             {0x50, 0x60, 0x70, 0x80},
             4,
             0},
        Case{"LackeyCrLfAndCtrlZ", Format::Lackey, "I  10,3\r\n L 20,8\r\n\x1a L 30,8\n", all, {0x10, 0x20}, 0, 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The dialog's own format keeps its records whatever the kinds, and the first letter says a kind.
TEST(TrcKinds, FirstLetterOfTheFirstField) {
    // D and L count as reads, S as a write, and a small i as a fetch. X belongs to no kind: it is
    // kept only when all kinds are asked for.
    const std::string text = kHeader + "I 10\nR 20\nW 30\nD 40\nL 50\nS 60\nX 70\ni 80\n";
    EXPECT_EQ(convertText(text, Format::Trc).addresses,
              (std::vector<std::uint32_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}));
    EXPECT_EQ(convertText(text, Format::Trc, trace::kFetch).addresses, (std::vector<std::uint32_t>{0x10, 0x80}));
    EXPECT_EQ(convertText(text, Format::Trc, data).addresses,
              (std::vector<std::uint32_t>{0x20, 0x30, 0x40, 0x50, 0x60}));
    const Converted writes = convertText(text, Format::Trc, trace::kWrite);
    EXPECT_EQ(writes.addresses, (std::vector<std::uint32_t>{0x30, 0x60}));
    // Eight records less the two writes, 30 and 60; the X record counts as left out as well.
    EXPECT_EQ(writes.result.leftOut, 6);
}

// Every 64-bit address of today's format is counted too, as the dialog keeps the low 32 bits.
TEST(TrcWide, AddressesOfMoreThanEightDigitsAreCounted) {
    // The nine digits 1a2b3c4d5 lose their top digit and count as wide. -1 fills 32 bits without
    // counting, and ten digits with leading zeros are just 0x12.
    const Converted got = convertText(kHeader + "I 1a2b3c4d5\nI 5\nI -1\nI 0000000012\n", Format::Trc);
    EXPECT_EQ(got.addresses, (std::vector<std::uint32_t>{0xa2b3c4d5, 5, 0xffffffff, 0x12}));
    EXPECT_EQ(got.result.wideAddresses, 1);
}

// at1 and at16 are the merges expected when addresses are compared byte by byte and by 16-byte
// lines: different full addresses that fall on one place once cut to 32 bits.
struct MergeCase {
    const char* name;
    std::string lines;  // din
    std::int64_t at1, at16;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class Merges : public testing::TestWithParam<MergeCase> {};

TEST_P(Merges, CountsDistinctLinesThatBecameOne) {
    const MergeCase& c = GetParam();
    const Converted got = convertText(c.lines, Format::Din);
    EXPECT_TRUE(got.result.mergesCounted);
    EXPECT_EQ(got.result.mergedAt1Byte, c.at1);
    EXPECT_EQ(got.result.mergedAt16Bytes, c.at16);
}

// 1000 and 100001000 are both written as 1000: one merge, whichever comes first, and repeats add
// nothing. 10000100f is cut to 100f, another byte but the same 16-byte line as 1000, so only the
// second figure rises. Three full addresses on one place make two merges, one fewer than the
// addresses. Without a second high part on the same place nothing merges, as in the first row.
INSTANTIATE_TEST_SUITE_P(
    WideAddresses, Merges,
    testing::Values(MergeCase{"NoneWhenOnlyHighBitsDiffer", "0 100001000\n0 100001000\n0 2000\n", 0, 0},
                    MergeCase{"ANarrowOneBeforeAWideOne", "0 1000\n0 1000\n0 100001000\n", 1, 1},
                    MergeCase{"ANarrowOneAfterAWideOne", "0 100001004\n0 1004\n", 1, 1},
                    MergeCase{"SameLineAt16BytesOnly", "0 1000\n0 10000100f\n", 0, 1},
                    MergeCase{"ThreeHighPartsOnOneLine", "0 1000\n0 100001000\n0 200001000\n0 200001000\n", 2, 2}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(Merges, ANarrowOneInAnEarlierBlockCounts) {
    std::string text = "0 1000\n";
    // 3 MiB of filler put the wide address into a later block than the 1000 it merges with, so the
    // count cannot look at one block alone. The filler is one narrow address on a line of its own
    // and adds no merge.
    while (text.size() < 3 * 1024 * 1024) {
        text += "0 2000\n";
    }
    text += "0 100001000\n";
    const Converted got = convertText(text, Format::Din);
    EXPECT_EQ(got.result.mergedAt1Byte, 1);
    EXPECT_EQ(got.result.wideAddresses, 1);
}

TEST(Gzip, ACutStreamIsAReadFailureWithASentence) {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "0 " + std::to_string(1000 + i) + "\n";
    }
    const std::string packed = gzipped(text);
    // One byte short cuts only the gzip trailer, with all data present; half cuts the packed data;
    // 12 bytes go barely past the ten-byte fixed header.
    for (const std::size_t keep : {packed.size() - 1, packed.size() / 2, std::size_t{12}}) {
        SCOPED_TRACE(keep);
        const Converted got = convertText(packed.substr(0, keep), Format::Din);
        // A cut may show while the first lines are prepared or only later during the conversion,
        // so the sentence is taken from whichever step failed.
        const std::string& why = got.result.ok ? got.result.readFailure : got.result.message;
        EXPECT_TRUE(!got.result.ok || got.result.readFailed);
        EXPECT_NE(why.find("cut short"), std::string::npos) << why;
    }
}

TEST(Gzip, DamagedDataAndTrailingBytesAreRefused) {
    const std::string packed = gzipped("0 10\n0 20\n");
    std::string damaged = packed;
    damaged[damaged.size() / 2] ^= 0x55;
    for (const std::string& input : {damaged, packed + "trailing"}) {
        const Converted got = convertText(input, Format::Din);
        EXPECT_TRUE(!got.result.ok || got.result.readFailed);
    }
}

TEST(Gzip, MembersOneAfterAnotherAndTinyReads) {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += " L " + std::to_string(4000 + 4 * i) + ",4\n";
    }
    const LineModelResult model = modelLines(Format::Lackey, text);
    // With reads of 1 or 7 bytes the ten-byte gzip header is split over several reads, so the
    // unpacker has to keep its state between them.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, trace::kReadBlockSize}) {
        const Converted got = convertText(gzipped(text, 3), Format::Lackey, trace::kAllKinds, chunk);
        EXPECT_FALSE(got.result.readFailed) << got.result.readFailure;
        ASSERT_EQ(got.addresses.size(), model.addresses.size()) << "reads of " << chunk;
    }
}

struct Sample {
    const char* name;
    std::string text;
    const char* format;  // nullptr: none fits
};

void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

class Recognition : public testing::TestWithParam<Sample> {};

TEST_P(Recognition, FromTheFirstLines) {
    const Sample& s = GetParam();
    for (const bool gzip : {false, true}) {
        trace::PreparedInput input = trace::prepareInput(
            std::make_unique<trace::MemorySource>(gzip ? gzipped(s.text) : s.text), "in", std::nullopt);
        EXPECT_EQ(input.gzip, gzip);
        if (s.format == nullptr) {
            EXPECT_EQ(input.source, nullptr);
            EXPECT_NE(input.message.find("--from"), std::string::npos) << input.message;
        } else {
            ASSERT_NE(input.source, nullptr) << input.message;
            EXPECT_TRUE(input.recognised);
            EXPECT_STREQ(trace::formatName(input.format), s.format);
        }
    }
}

// One stray line among nine records still leaves Lackey, whereas prose fits no format. An empty
// text and a file of only header lines are taken as trc and not refused.
INSTANTIATE_TEST_SUITE_P(
    Samples, Recognition,
    testing::Values(Sample{"Din", "0 1fffff50\n1 1fffff54\n2 400\n", "din"},
                    Sample{"Ls", "l 0x1fffff50 1\ns 0x1fffff58 3\n", "ls"},
                    Sample{"Lackey", "==9== Lackey\n==9== \nI  0400d7d4,8\n L 04222cb8,8\n", "lackey"},
                    Sample{"LackeyWithALittleProgramOutput",
                           "==9== x\nI  1,1\nI  2,1\nI  3,1\nI  4,1\nI  5,1\nI  6,1\nI  7,1\nI  8,1\nI  9,1\nhi\n",
                           "lackey"},
                    Sample{"Trc", "# zavadudado\n# x\n# y\n# z\nI 00008000\nR 00020000 4 word\n", "trc"},
                    Sample{"FreeText", "hello world\nthis is prose\nof some\nlines\nand more\nof them\n", nullptr},
                    Sample{"EmptyIsTheDialogsFormat", "", "trc"}, Sample{"OnlyAHeader", "h\nh\nh\nh\n\n", "trc"}),
    [](const testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

TEST(GivenFormat, AFileThatIsNotWhatFromSaysIsRefused) {
    const std::string lackey = "==9== Lackey\nI  0400d7d4,8\n L 04222cb8,8\n";
    trace::PreparedInput input = trace::prepareInput(std::make_unique<trace::MemorySource>(lackey), "in", Format::Din);
    EXPECT_EQ(input.source, nullptr);
    EXPECT_NE(input.message.find("is not a din trace as --from says: line 1"), std::string::npos) << input.message;
}

// Generated inputs of every format against the plain reading: valid lines of many shapes, bad
// lines, comments, CR LF, blocks of every size.
std::string randomLine(std::mt19937& random, Format format) {
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The edges of the number rule: above 32 bits, 20 digits with leading zeros, 17 significant
    // digits, a bare prefix and a stray g. pick(9) below has to match the length of this list.
    static const char* hexes[] = {
        "0", "ffffffff", "1ffefffd78", "0x1234", "ABCDEF", "00000000000000000042", "10000000000000000", "0x", "12g4"};
    const std::string hex = hexes[pick(9)];
    const std::string blanks = pick(4) == 0 ? "\t " : " ";
    // Of 14 draws, 0 to 3 give a comment, an empty line, garbage and a valgrind line, 4 and 5 the
    // writers' exact layout, and the other 8 go on to the looser layouts below. For ls the exact
    // layout adds its own 0x, so 0x1234 turns into 0x0x1234.
    switch (pick(14)) {
    case 0: return "# comment " + hex;
    case 4:
    case 5:
        // As the formats' writers print them.
        return format == Format::Din ? std::to_string(pick(5)) + " " + hex
               : format == Format::Ls
                   ? std::string(pick(2) == 0 ? "l" : "s") + " 0x" + hex + " " + std::to_string(pick(9))
               : pick(2) == 0 ? "I  " + hex + "," + std::to_string(pick(16))
                              : std::string(" ") + "LSM"[pick(3)] + " " + hex + "," + std::to_string(pick(16));
    case 1: return "";
    case 2: return "garbage " + hex;
    case 3: return "==12== valgrind says " + hex;
    default: break;
    }
    switch (format) {
    case Format::Din: return std::to_string(pick(6)) + blanks + hex + (pick(3) == 0 ? " 4" : "");
    case Format::Ls: return std::string(1, "lsLSx"[pick(5)]) + blanks + hex + (pick(2) == 0 ? " 3" : "");
    default:
        return std::string(pick(2) == 0 ? " " : "") + "ILSMX"[pick(5)] + blanks + hex + "," +
               (pick(8) == 0 ? "" : std::to_string(pick(16))) + (pick(6) == 0 ? " " : "");
    }
}

TEST(Differential, LineFormatsAgainstThePlainReading) {
    std::mt19937 random(8128);
    static const std::size_t chunks[] = {1, 5, 64, 4096, trace::kReadBlockSize};
    static const trace::KindSet kindChoices[] = {trace::kAllKinds, trace::kFetch, data, trace::kWrite};
    for (int i = 0; i < 300; ++i) {
        const Format format = i % 3 == 0 ? Format::Din : i % 3 == 1 ? Format::Ls : Format::Lackey;
        const bool crlf = random() % 3 == 0;
        // Every fiftieth input has 200000 lines: i = 0, 50, 100, 150, 200 and 250, which with i %
        // 3 falls twice on each format.
        const int lines = i % 50 == 0 ? 200000 : static_cast<int>(random() % 400);
        std::string text;
        for (int l = 0; l < lines; ++l) {
            text += randomLine(random, format) + (crlf ? "\r\n" : "\n");
        }
        if (random() % 2 == 0 && !text.empty()) {
            text.pop_back();  // no line end after the last line
        }
        const trace::KindSet kinds = kindChoices[random() % 4];
        const LineModelResult model = modelLines(format, text, kinds);
        std::vector<std::uint32_t> expected;
        std::int64_t wide = 0;
        // The model keeps all 64 bits; the output keeps the low 32, and an address with any higher
        // bit set counts as wide.
        for (const std::uint64_t address : model.addresses) {
            expected.push_back(static_cast<std::uint32_t>(address));
            wide += address >> 32 != 0;
        }
        // convert is called directly and not through prepareInput, which could refuse a text with
        // too many bad lines for its format.
        trace::MemorySource source(text, chunks[random() % 5]);
        trace::MemorySink sink;
        trace::ConversionOptions options;
        options.format = format;
        options.kinds = kinds;
        const trace::ConversionResult result = trace::convert(source, sink, {}, options);
        ASSERT_EQ(sink.bytes(), recordBytes(expected)) << "input " << i << ": " << escaped(text);
        EXPECT_EQ(result.skippedLines, model.skipped) << "input " << i;
        EXPECT_EQ(result.leftOut, model.leftOut) << "input " << i;
        EXPECT_EQ(result.wideAddresses, wide) << "input " << i;
        if (model.skipped > 0) {
            ASSERT_FALSE(result.firstSkipped.empty());
            EXPECT_EQ(result.firstSkipped.front().line, model.firstSkippedLine) << "input " << i;
        }
    }
}

}  // namespace
}  // namespace tracetest
