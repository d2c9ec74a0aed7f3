// Reads one address the way the "%x" conversion does, from a TextReader.
#pragma once

#include "trace/TextReader.h"

#include <cstdint>

namespace trace {

enum class HexRead {
    Number,    // a number was read and stored
    NoNumber,  // the bytes there cannot form a number; nothing stored
    End,       // the input ended before a number could begin
};

// Skips white space (line ends included), then reads an optional sign, an optional 0x or 0X and
// hex digits of either case. The first byte that cannot continue the number stays unread. A
// minus negates modulo 2^32, and more than eight digits keep the low 32 bits of the value.
// "0x" with no digit after it is the number 0 (its zero is a digit), as the C libraries read it.
HexRead readHexAddress(TextReader& in, std::uint32_t& address);

}  // namespace trace
