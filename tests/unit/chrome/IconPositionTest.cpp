// The minimised icon's position for client areas of every shape, including
// odd, empty, inverted and extreme ones where truncation and wrapping show.
#include "chrome/IconPosition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

// Runs iconOrigin() over a table of client rectangles and icon sizes, one test for each row, and
// compares both coordinates. The expected values all fit (span - icon + 1) / 2, where the span is
// right minus left or bottom minus top, the division truncates toward zero and the sums wrap at 32
// bits. The two limits here serve the rows that wrap.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct PositionCase {
    const char* name;
    // Left, top, right, bottom. The origin is relative to the client area, so {10, 20, 46, 56}
    // expects the same {2, 2} as a 36 pixel square at zero.
    chrome::ClientRect client;
    std::int32_t iconWidth;
    std::int32_t iconHeight;
    chrome::IconOrigin expected;
};

// CTest lists a case by its name rather than by its bytes.
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class IconPosition : public testing::TestWithParam<PositionCase> {};

TEST_P(IconPosition, CentresWithTruncatingHalves) {
    const PositionCase& c = GetParam();
    const chrome::IconOrigin got = chrome::iconOrigin(c.client, c.iconWidth, c.iconHeight);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
}

// An empty client with a 32 pixel icon gives -31 / 2 = -15, where rounding down would give -16. A
// span of kMax + 1 wraps to kMin, and (kMin + 1) / 2 is -1073741823. The names become part of the
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, IconPosition,
    testing::Values(
        PositionCase{"ThirtySixSquare", {0, 0, 36, 36}, 32, 32, {2, 2}},
        PositionCase{"ZeroSizedClient", {0, 0, 0, 0}, 32, 32, {-15, -15}},
        PositionCase{"OnePixelClient", {0, 0, 1, 1}, 32, 32, {-15, -15}},
        PositionCase{"TwoPixelsTruncateUpward", {0, 0, 2, 2}, 32, 32, {-14, -14}},
        PositionCase{"OddSpanRoundsDown", {0, 0, 37, 38}, 32, 32, {3, 3}},
        PositionCase{"WidthAndHeightApart", {0, 0, 36, 0}, 32, 32, {2, -15}},
        PositionCase{"IconSizesApart", {0, 0, 100, 100}, 32, 16, {34, 42}},
        PositionCase{"OffsetClientCentresOnItsSpan", {10, 20, 46, 56}, 32, 32, {2, 2}},
        PositionCase{"NegativeOffsets", {-50, -50, -14, -14}, 32, 32, {2, 2}},
        PositionCase{"InvertedClient", {0, 0, -10, -10}, 32, 32, {-20, -20}},
        PositionCase{"NoIcon", {0, 0, 36, 36}, 0, 0, {18, 18}},
        PositionCase{"IconLargerThanScreen", {0, 0, 160, 27}, 1000, 32, {-419, -2}},
        PositionCase{"SpanWrapsPastTheTop", {-1, -1, kMax, kMax}, 0, 0, {-1073741823, -1073741823}},
        PositionCase{"SpanFromTheBottom", {kMin, 0, 0, kMax}, 0, kMax, {-1073741823, 0}},
        PositionCase{"HugeIconWraps", {0, 0, 0, 0}, kMin, kMin, {-1073741823, -1073741823}}),
    [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

}  // namespace
