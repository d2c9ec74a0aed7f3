// Hex digits, eight of them at once, and white space as the "%x" reading of an address sees them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace trace {

namespace detail {

constexpr std::array<signed char, 256> makeDigitTable() {
    std::array<signed char, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[c] = static_cast<signed char>(c - '0');
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        table[c] = static_cast<signed char>(c - 'a' + 10);
        table[c - 'a' + 'A'] = static_cast<signed char>(c - 'a' + 10);
    }
    return table;
}

inline constexpr auto kDigit = makeDigitTable();

}  // namespace detail

// The value of a hex digit, -1 for any other byte.
constexpr int hexDigit(unsigned char c) { return detail::kDigit[c]; }

inline constexpr std::uint64_t kNotEightDigits = ~std::uint64_t{0};

// The value of the eight hex digits at p, or kNotEightDigits when one of them is no hex digit.
// All eight bytes are checked and converted side by side in one 64-bit word, the common
// eight-digit address without a step per digit.
inline std::uint64_t eightHexDigits(const unsigned char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    std::uint64_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&x, p, 8);  // byte i of x is p[i]
    } else {
        for (int i = 0; i < 8; ++i) {
            x |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        }
    }
    // In each byte, for ASCII bytes (no carry between bytes): the high bit of x + (0x80 - lo)
    // says byte >= lo, that of x + (0x7F - hi) says byte > hi.
    const auto inRange = [](std::uint64_t v, unsigned lo, unsigned hi) {
        return (v + ones * (0x80 - lo)) & ~(v + ones * (0x7F - hi)) & highs;
    };
    const std::uint64_t digit = inRange(x, '0', '9');
    const std::uint64_t letter = inRange(x | ones * 0x20, 'a', 'f');  // either case
    if ((x & highs) != 0 || (digit | letter) != highs) {
        return kNotEightDigits;
    }
    std::uint64_t v = (x & ones * 0x0F) + (letter >> 7) * 9;  // byte i: the value of digit i
    // Digit 0 is the most significant: join neighbours into bytes, bytes into halves, halves.
    v = ((v << 4) + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = ((v << 8) | (v >> 16)) & 0x0000FFFF0000FFFFull;
    return ((v << 16) | (v >> 32)) & 0xFFFFFFFFull;
}

// White space as the C locale's isspace sees it.
constexpr bool isHexSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace trace
