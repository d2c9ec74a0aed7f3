// The address grammar's eight-digits-at-once step, checked byte value by byte value against the
// plain definition of a hex digit, and its values against the C library's reading.
#include "trace/HexAddress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace tracetest {
namespace {

bool plainHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

TEST(EightHexDigits, EveryByteValueAtEveryPosition) {
    for (int position = 0; position < 8; ++position) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string text = "9aF03c7E";
            text[position] = static_cast<char>(byte);
            const auto got = trace::eightHexDigits(reinterpret_cast<const unsigned char*>(text.data()));
            if (plainHexDigit(byte)) {
                EXPECT_EQ(got, std::strtoull(text.c_str(), nullptr, 16)) << text;
            } else {
                EXPECT_EQ(got, trace::kNotEightDigits) << "byte " << byte << " at " << position;
            }
        }
    }
}

TEST(EightHexDigits, ValuesOfRandomDigitsOfEitherCase) {
    std::mt19937 random(31337);
    const std::string digits = "0123456789abcdefABCDEF";
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int d = 0; d < 8; ++d) {
            text += digits[random() % digits.size()];
        }
        EXPECT_EQ(trace::eightHexDigits(reinterpret_cast<const unsigned char*>(text.data())),
                  std::strtoull(text.c_str(), nullptr, 16))
            << text;
    }
}

// Two bytes that are not ASCII next to digits: no carry from one byte may spill into another.
TEST(EightHexDigits, HighBytesNeverPassForDigits) {
    for (int high = 0x80; high < 256; ++high) {
        for (int position = 0; position < 7; ++position) {
            std::string text = "00000000";
            text[position] = static_cast<char>(high);
            text[position + 1] = static_cast<char>(high);
            EXPECT_EQ(trace::eightHexDigits(reinterpret_cast<const unsigned char*>(text.data())),
                      trace::kNotEightDigits)
                << high << " at " << position;
        }
    }
}

}  // namespace
}  // namespace tracetest
