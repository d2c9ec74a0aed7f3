// The "%x" reading rules for one address, written once for any byte cursor: the text-mode
// reader that crosses blocks, and a plain pointer range inside one block for speed.
#pragma once

#include "trace/Cursor.h"

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>

namespace trace {

enum class HexRead {
    Number,      // a number was read and stored
    NoNumber,    // the bytes there cannot form a number; nothing stored
    End,         // the input ended before a number could begin
    Incomplete,  // the cursor's block ended first; nothing stored
};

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

// The value of a hex digit, -1 for any other byte and for kInputEnd / kBlockEnd.
constexpr int hexDigit(int c) { return c < 0 ? -1 : detail::kDigit[static_cast<unsigned char>(c)]; }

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
constexpr bool isHexSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space (line ends included), then reads an optional sign, an optional 0x or 0X and
// hex digits of either case. The first byte that cannot continue the number stays unread. A
// minus negates modulo 2^32, and more than eight digits keep the low 32 bits of the value.
// "0x" with no digit after it is the number 0 (its zero is a digit), as the C libraries read it.
// Cursor has int peek() (a byte, kInputEnd or kBlockEnd) and void skip(), and for the bytes it
// holds in one piece data(), available() and skip(n).
template <typename Cursor>
inline __attribute__((always_inline)) HexRead readHexAddress(Cursor& in, std::uint32_t& address) {
    int c = in.peek();
    while (isHexSpace(c)) {
        in.skip();
        c = in.peek();
    }
    if (c == kInputEnd) {
        return HexRead::End;
    }
    std::uint32_t value = 0;  // unsigned arithmetic wraps: the value modulo 2^32
    bool anyDigit = false;
    bool negative = false;
    std::uint64_t eight = kNotEightDigits;
    if (in.available() >= 8 && (eight = eightHexDigits(in.data())) != kNotEightDigits) {
        // The common address at once; a leading 0 here cannot start a 0x prefix.
        value = static_cast<std::uint32_t>(eight);
        anyDigit = true;
        in.skip(8);
        c = in.peek();
    } else {
        if (c == '-' || c == '+') {
            negative = c == '-';
            in.skip();
            c = in.peek();
        }
        if (c == '0') {
            anyDigit = true;
            in.skip();
            c = in.peek();
            if (c == 'x' || c == 'X') {
                in.skip();
                c = in.peek();
            }
        }
    }
    for (int digit = hexDigit(c); digit >= 0; digit = hexDigit(c)) {
        value = value * 16u + static_cast<std::uint32_t>(digit);
        anyDigit = true;
        in.skip();
        c = in.peek();
    }
    if (c == kBlockEnd) {
        return HexRead::Incomplete;  // the number, or the white space before it, may go on
    }
    if (!anyDigit) {
        // A lone sign, or a byte that cannot begin a number: a matching failure, not the end.
        return HexRead::NoNumber;
    }
    address = negative ? 0u - value : value;
    return HexRead::Number;
}

}  // namespace trace
