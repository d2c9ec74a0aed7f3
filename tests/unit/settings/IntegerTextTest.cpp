// The texts the integer fields accept and refuse.
#include "settings/IntegerText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Accepted {
    const char* text;
    std::int32_t value;
};

class AcceptedText : public ::testing::TestWithParam<Accepted> {};

// A failure prints the text in quotes, so that blanks and tabs around the number can be seen.
TEST_P(AcceptedText, GivesItsValue) {
    const settings::IntegerText result = settings::parseInteger(GetParam().text);
    EXPECT_TRUE(result.ok) << "text \"" << GetParam().text << "\"";
    EXPECT_EQ(result.value, GetParam().value) << "text \"" << GetParam().text << "\"";
    EXPECT_TRUE(result.message.empty());
}

// Blanks and tabs may stand on either side, and one sign may come first. Both ends of the 32-bit
// range are accepted, and leading zeros do not count as overflow, however long they make the text.
INSTANTIATE_TEST_SUITE_P(Integers, AcceptedText, ::testing::Values(
    Accepted{"0", 0},
    Accepted{"7", 7},
    Accepted{"-3", -3},
    Accepted{"+12", 12},
    Accepted{"-0", 0},
    Accepted{"007", 7},
    Accepted{"  42", 42},
    Accepted{"42  ", 42},
    Accepted{"\t-5\t ", -5},
    Accepted{"1000000000", 1000000000},
    Accepted{"2147483647", 2147483647},
    Accepted{"-2147483648", INT32_MIN},
    Accepted{"+2147483647", 2147483647},
    Accepted{"0000000000002147483647", 2147483647}));

class RefusedText : public ::testing::TestWithParam<const char*> {};

// Every refusal gives the same message, whether the text is empty, malformed or out of range.
TEST_P(RefusedText, SaysWhatItWants) {
    const settings::IntegerText result = settings::parseInteger(GetParam());
    EXPECT_FALSE(result.ok) << "text \"" << GetParam() << "\" gave " << result.value;
    EXPECT_EQ(result.message, "Please enter an integer.");
}

// 2147483648 and -2147483649 lie one step beyond the range, and 4294967296 is 2^32, which would
// become 0 if cut to 32 bits. Line breaks are refused, although blanks and tabs are skipped.
INSTANTIATE_TEST_SUITE_P(NotIntegers, RefusedText, ::testing::Values(
    "",
    "   ",
    "\t",
    "+",
    "-",
    "+-1",
    "--1",
    "- 5",
    "5-",
    "1 2",
    "12x",
    "x12",
    "0x10",
    "1e3",
    "3.0",
    "1,000",
    "2147483648",
    "-2147483649",
    "4294967296",
    "99999999999999999999999999",
    "-99999999999999999999999999",
    "\xd9\xa3",   // an Arabic-Indic digit three: not an ASCII digit
    "7\n",
    "\n7"));

TEST(IntegerText, EmbeddedZeroByteIsRefused) {
    // The length 3 keeps the zero byte and the 2 behind it; built from the pointer alone, the
    // string would end after the 1 and be accepted. The literal is split because \02 would be read
    // as a single octal escape.
    EXPECT_FALSE(settings::parseInteger(std::string("1\0" "2", 3)).ok);
}

}  // namespace
