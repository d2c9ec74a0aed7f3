// The committed sample trace: its shape, and its conversion gives the address of every record
// line, in order.
#include "TempFolder.h"

#include "trace/Conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace tracetest {
namespace {

// Reads the sample trace twice, once with plain string functions and once through
// trace::convertToFile, and compares the two record by record. The first reading also pins the
// file's shape: four header lines, then strictly laid out records within set size limits. The
// binary output goes to a temporary folder and is read back for the comparison.
TEST(SampleTrace, ConvertsToTheAddressOfEveryRecordLine) {
    const std::string text = readFile(ZV_SAMPLE_TRACE);
    ASSERT_FALSE(text.empty()) << "cannot read " << ZV_SAMPLE_TRACE;
    EXPECT_LT(text.size(), 5u * 1024 * 1024);

    // Read the lines independently of the library: kind, one space, eight hex digits.
    std::istringstream lines(text);
    std::string line;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind("# ", 0), 0u) << "header line " << i << ": " << line;
    }
    std::vector<std::uint32_t> expected;
    while (std::getline(lines, line)) {
        // The length check comes first because the checks below index into the line. A CR left at
        // the end would make it 11.
        ASSERT_EQ(line.size(), 10u) << line;
        ASSERT_NE(std::string("IRW").find(line[0]), std::string::npos) << line;
        ASSERT_EQ(line[1], ' ') << line;
        ASSERT_EQ(line.find_first_not_of("0123456789abcdef", 2), std::string::npos) << line;
        expected.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(2), nullptr, 16)));
    }
    EXPECT_GT(expected.size(), 200000u);
    EXPECT_LT(expected.size(), 500000u);

    TempFolder folder;
    auto source = trace::openFileSource(ZV_SAMPLE_TRACE);
    ASSERT_NE(source, nullptr);
    // No record count is -1, so the later comparison fails if the callback never runs.
    std::int64_t lastFigure = -1;
    const auto result =
        trace::convertToFile(*source, folder.file("sample.bin"), [&](std::int64_t n) { lastFigure = n; });
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.records, static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(lastFigure, result.records);

    const std::string binary = readFile(folder.file("sample.bin"));
    // The exact size also keeps the four-byte reads below inside the string.
    ASSERT_EQ(binary.size(), 4 * expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(binary.data() + 4 * i);
        // The top byte is widened before its shift, since as an int a value of 0x80 or more would
        // reach the sign bit.
        const std::uint32_t got = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        ASSERT_EQ(got, expected[i]) << "record " << i;
    }
}

}  // namespace
}  // namespace tracetest
