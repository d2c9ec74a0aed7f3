// The "%x" reading rules, on the bytes the text-mode reader delivers.
#include "trace/HexAddress.h"

#include <array>

namespace trace {

namespace {

// -1 for a byte that is no hex digit.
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

constexpr auto kDigit = makeDigitTable();

// White space as the C locale's isspace sees it.
constexpr bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitOf(int c) { return c < 0 ? -1 : kDigit[static_cast<unsigned char>(c)]; }

}  // namespace

HexRead readHexAddress(TextReader& in, std::uint32_t& address) {
    int c = in.peek();
    while (isSpace(c)) {
        in.skip();
        c = in.peek();
    }
    if (c < 0) {
        return HexRead::End;
    }
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        in.skip();
        c = in.peek();
    }
    bool anyDigit = false;
    if (c == '0') {
        anyDigit = true;
        in.skip();
        c = in.peek();
        if (c == 'x' || c == 'X') {
            in.skip();
            c = in.peek();
        }
    }
    std::uint32_t value = 0;  // unsigned arithmetic wraps: the value modulo 2^32
    for (int digit = digitOf(c); digit >= 0; digit = digitOf(c)) {
        value = value * 16u + static_cast<std::uint32_t>(digit);
        anyDigit = true;
        in.skip();
        c = in.peek();
    }
    if (!anyDigit) {
        // A lone sign, or a byte that cannot begin a number: a matching failure, not the end.
        return HexRead::NoNumber;
    }
    address = negative ? 0u - value : value;
    return HexRead::Number;
}

}  // namespace trace
