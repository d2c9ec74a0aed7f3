// The reading rules case by case: each input of the table, read through sources that hand out
// blocks of several sizes, gives exactly the expected records and progress figures.
#include "ConversionSupport.h"
#include "ReferenceModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tracetest {
namespace {

using Addresses = std::vector<std::uint32_t>;
using Figures = std::vector<std::int64_t>;

// Pins down how trace text becomes addresses, with a table of inputs and the exact records and
// progress figures each must give. The same table runs through the library's converter at several
// read sizes and through the reference model, so the two are held to one set of answers. Separate
// tests fix the byte order of the output and slide a record across the end of a full read block,
// where a parser that keeps state between blocks is most easily wrong.
struct Case {
    std::string name;
    std::string input;
    Addresses addresses;
    Figures progress;
};

// GoogleTest finds this by argument type and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string withHeader(const std::string& records) { return kHeader + records; }

// Progress figures come at each full hundred and once more at the end: 250 records give 100, 200,
// 250, and 200 give 100, 200, 200. If the hundredth record lacks its line end, only the final 100
// appears. Text that is no number repeats the latest address, or gives 0 before there is one. Of
// long numbers the low 32 bits count, and a minus negates them: -123456789 keeps 23456789 and
// becomes dcba9877. The NUL case passes its length, 13, since a plain literal would stop at the
// NUL; the split literal keeps "34" out of the \x1a escape.
std::vector<Case> cases() {
    return {
        {"EmptyFile", "", {}, {0}},
        {"FewerThanFourLineEnds", "one\ntwo\nthree\n", {}, {0}},
        {"FourthHeaderLineWithoutLineEnd", "a\nb\nc\nI 5", {}, {0}},
        {"ExactlyFourLines", kHeader, {}, {0}},
        {"HeaderWithSpacesAndDigitsIsSkipped", "I 1\nR 2\nW 3\n 4 5\nI 10\n", {0x10}, {1}},
        {"FirstFieldAfterHeaderNeverEnds", withHeader("I"), {}, {0}},
        {"PlainRecord", withHeader("I 1a2b3c4d\n"), {0x1a2b3c4d}, {1}},
        {"ZeroXPrefixLower", withHeader("R 0xabc\n"), {0xabc}, {1}},
        {"ZeroXPrefixUpperAndUpperDigits", withHeader("R 0XABC\n"), {0xabc}, {1}},
        {"Zero", withHeader("W 0\n"), {0}, {1}},
        {"MinusOne", withHeader("W -1\n"), {0xffffffff}, {1}},
        {"MinusWithPrefix", withHeader("W -0x10\n"), {0xfffffff0}, {1}},
        {"PlusSign", withHeader("W +5\n"), {5}, {1}},
        {"LastRecordWithoutLineEnd", withHeader("I 10\nI 20"), {0x10, 0x20}, {2}},
        {"EmptyLinesAddNothing", withHeader("I 10\n\n\nI 20\n"), {0x10, 0x20}, {2}},
        {"LineWithoutSpaceRunsIntoNext", withHeader("word\nI 20\n"), {0x20}, {1}},
        {"TabSeparatedLineLosesItsAddress", withHeader("I\t10\nR 20\n"), {0x20}, {1}},
        {"SpaceAtLineStart", withHeader(" 10\n"), {0x10}, {1}},
        {"SeveralSpaces", withHeader("I     10\n"), {0x10}, {1}},
        {"OnlySpaceIsLastByte", withHeader("I \n30 rest\nR 40\n"), {0x30, 0x40}, {2}},
        {"AddressOnALaterLine", withHeader("I\n  \n 20 tail\nR 30\n"), {0x20, 0x30}, {2}},
        {"CommaAfterAddress", withHeader("I 10,20 x\nR 30\n"), {0x10, 0x30}, {2}},
        {"ColonAfterAddress", withHeader("I 10:20\n"), {0x10}, {1}},
        {"FreeTextRepeatsLatestAddress", withHeader("I 10\nend of trace\n"), {0x10, 0x10}, {2}},
        {"FreeTextThatLooksHex", withHeader("I 10\nDone: bad news\n"), {0x10, 0xbad}, {2}},
        {"UnparsableBeforeAnyNumberIsZero", withHeader("x zz\nI 7\n"), {0, 7}, {2}},
        {"LoneSignRepeatsLatestAddress", withHeader("I 10\nR -\nW 20\n"), {0x10, 0x10, 0x20}, {3}},
        {"LoneSignAtEndOfInputIsARecord", withHeader("I 10\nR -"), {0x10, 0x10}, {2}},
        {"OnlyWhiteSpaceLeftIsNoRecord", withHeader("I 10\nR   \n\t\n"), {0x10}, {1}},
        {"PrefixWithoutDigitsIsZero", withHeader("I 10\nR 0x\nW 0xg\n"), {0x10, 0, 0}, {3}},
        {"SecondPrefixEndsNumber", withHeader("I 0x0x5\n"), {0}, {1}},
        {"VerticalTabAndFormFeedSkipped", withHeader("I \v\f5\n"), {5}, {1}},
        {"NulByteInRestOfLine", withHeader(std::string("I 5\0junk\nR 6\n", 13)), {5, 6}, {2}},
        {"CrLfLineEnds", "h\r\nh\r\nh\r\nh\r\nI 10\r\nR 20\r\n", {0x10, 0x20}, {2}},
        {"LoneCrIsAnOrdinaryByte", withHeader("I 1\rR 2\nW 3\n"), {1, 3}, {2}},
        {"LoneCrsDoNotEndHeaderLines", "h1\rh2\rh3\rh4\rI 5\n", {}, {0}},
        {"CrBeforeCrLf", withHeader("I 1\r\r\nR 2\n"), {1, 2}, {2}},
        {"CtrlZEndsInput", withHeader("I 10\nI 20\n\x1aI 30\n"), {0x10, 0x20}, {2}},
        {"CtrlZInsideNumber",
         withHeader("I 12\x1a"
                    "34\n"),
         {0x12},
         {1}},
        {"CtrlZInHeader", "h\n\x1ah\nh\nh\nI 1\n", {}, {0}},
        {"CrThenCtrlZ", withHeader("I 5\r\x1aR 6\n"), {5}, {1}},
        {"NineDigitsKeepLow32Bits", withHeader("I 123456789\n"), {0x23456789}, {1}},
        {"ManyDigitsKeepLow32Bits", withHeader("I fedcba9876543210\n"), {0x76543210}, {1}},
        {"LeadingZerosAreNotSignificant", withHeader("I 00000000001a2b3c4d\n"), {0x1a2b3c4d}, {1}},
        {"NineNinesOfF", withHeader("I fffffffff\n"), {0xffffffff}, {1}},
        {"NegativeNineDigits", withHeader("I -123456789\n"), {0xdcba9877}, {1}},
        {"NinetyNineRecords", withHeader(numberedRecords(99)), numberedAddresses(99), {99}},
        {"HundredRecords", withHeader(numberedRecords(100)), numberedAddresses(100), {100, 100}},
        {"HundredRecordsLastWithoutLineEnd", withHeader(numberedRecords(100, false)), numberedAddresses(100), {100}},
        {"TwoHundredFiftyRecords", withHeader(numberedRecords(250)), numberedAddresses(250), {100, 200, 250}},
        {"TwoHundredRecords", withHeader(numberedRecords(200)), numberedAddresses(200), {100, 200, 200}},
    };
}

// Both tests below run once for each row of the table.
class ConversionCase : public testing::TestWithParam<Case> {};

TEST_P(ConversionCase, GivesTheRecordsAndFigures) {
    const Case& c = GetParam();
    // Whole blocks, and small reads that put block ends inside numbers, fields and CR LF pairs.
    for (const std::size_t chunk : {trace::kReadBlockSize, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                    std::size_t{5}, std::size_t{7}, std::size_t{64}}) {
        // Names the read size in a failure, since the same checks repeat for seven sizes.
        SCOPED_TRACE("source reads of at most " + std::to_string(chunk) + " bytes");
        const FastResult fast = fastConvert(c.input, chunk);
        EXPECT_TRUE(fast.result.ok);
        EXPECT_EQ(fast.bytes, recordBytes(c.addresses));
        // The count the converter reports must match the bytes it wrote, not only be plausible.
        EXPECT_EQ(fast.result.records, static_cast<std::int64_t>(c.addresses.size()));
        EXPECT_EQ(fast.progress, c.progress);
        EXPECT_TRUE(fast.sourceClosed);
    }
}

// The model must agree with the table too, or the differential test compares against nonsense.
TEST_P(ConversionCase, ModelAgrees) {
    const Case& c = GetParam();
    const ModelResult model = modelConvert(c.input);
    EXPECT_EQ(model.addresses, c.addresses);
    EXPECT_EQ(model.progress, c.progress);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ConversionCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The bytes of the records, spelt out for the examples that the format's description gives.
TEST(RecordBytes, LeastSignificantByteFirst) {
    // 1a2b3c4d is stored as 4D 3C 2B 1A, abc is filled up with zero bytes to four, and -1 becomes
    // four FF bytes.
    const FastResult fast = fastConvert(withHeader("I 1a2b3c4d\nR 0xabc\nW 0\nW -1\n"));
    const std::vector<unsigned char> expected = {0x4D, 0x3C, 0x2B, 0x1A, 0xBC, 0x0A, 0x00, 0x00,
                                                 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(fast.bytes, expected);
}

TEST(RecordBytes, LineEndBytesInAddressesAreStoredUnchanged) {
    // 0A, 0D and 1A end lines or input when read as text. As address bytes they must come out as
    // they are, with no CR added before an LF.
    const FastResult fast = fastConvert(withHeader("I 0a0d1a0a\n"));
    const std::vector<unsigned char> expected = {0x0A, 0x1A, 0x0D, 0x0A};
    EXPECT_EQ(fast.bytes, expected);
}

// A read block of the library ends exactly at kReadBlockSize; slide a record's text across that
// boundary one byte at a time, with the source handing out whole blocks.
struct BoundaryCase {
    std::string name;
    // Text after the filler line; the block boundary is moved through it.
    std::string tail;
    // Records of the tail alone. The filler line's record is added by the test.
    Addresses addresses;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

class BlockBoundary : public testing::TestWithParam<BoundaryCase> {};

TEST_P(BlockBoundary, FallsAnywhereInTheTail) {
    const BoundaryCase& c = GetParam();
    const std::string lead = kHeader + "F ";  // "F " and a long unparsable word: one record of 0
    // Both ends are included: at 0 the boundary lies just before the tail, at its size just after
    // it.
    for (std::size_t at = 0; at <= c.tail.size(); ++at) {
        SCOPED_TRACE("block boundary " + std::to_string(at) + " bytes into the tail");
        // Lead, filler, one line end and the first at bytes of the tail must add up to one block.
        // The lead has 49 bytes, so for at = 5 the filler is the block size less 55. A block
        // shorter than that would make the unsigned difference wrap around.
        const std::size_t filler = trace::kReadBlockSize - at - lead.size() - 1;
        const std::string input = lead + std::string(filler, 'z') + "\n" + c.tail;
        // Checks that sum, so that a changed lead or tail cannot quietly move the boundary
        // elsewhere.
        ASSERT_EQ(input.size() - c.tail.size() + at, trace::kReadBlockSize);
        // The filler's z is no hex digit and no number came before it, so its record is 0.
        Addresses expected = {0};
        expected.insert(expected.end(), c.addresses.begin(), c.addresses.end());
        const FastResult fast = fastConvert(input);
        EXPECT_EQ(fast.bytes, recordBytes(expected));
        // Every tail has far fewer than a hundred records, so the final figure is the only one.
        EXPECT_EQ(fast.progress, Figures{static_cast<std::int64_t>(expected.size())});
    }
}

// The tails are those where a block end could split something that belongs together: the digits of
// a number, CR and LF, a CR and the byte that decides its meaning, or a sign, the 0x and its
// digits. -0x1f is 1f negated in 32 bits, ffffffe1, and 0X without digits counts as 0.
INSTANTIATE_TEST_SUITE_P(Reader, BlockBoundary,
                         testing::Values(BoundaryCase{"InsideANumber", "I 1a2b3c4d\nR 99\n", {0x1a2b3c4d, 0x99}},
                                         BoundaryCase{
                                             "InsideCrLfPairs", "I 10\r\nR 20\r\n\r\nW 30\r\n", {0x10, 0x20, 0x30}},
                                         BoundaryCase{"AtALoneCr", "I 1\rR 2\nW 3\r\r\n", {1, 3}},
                                         BoundaryCase{"AtACrBeforeCtrlZ", "I 4\r\x1aR 5\n", {4}},
                                         BoundaryCase{"InsideAPrefixAndSign", "I -0x1f\nR 0X\n", {0xffffffe1, 0}}),
                         [](const testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tracetest
