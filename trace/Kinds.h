// What a reference is (instruction fetch, read, write, or a kind its format does not say), and
// the choice of kinds that a conversion keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trace {

enum Kind : std::uint8_t {
    kFetch = 1,
    kRead = 2,
    kWrite = 4,
    kOtherKind = 8,  // a record whose kind its format leaves open
};

// A set of kinds, as bits. A modify is one read and one write of the same address.
using KindSet = unsigned;
inline constexpr KindSet kAllKinds = kFetch | kRead | kWrite | kOtherKind;

// "i" (instruction fetches), "d" (reads and writes) or a list of the letters i, r and w
// separated by commas ("r,w", "i,w"); nothing when the text is none of these.
std::optional<KindSet> parseKinds(const std::string& text);

// The letter that a text trace's first field carries for a kind: I, R, W, or U.
char kindLetter(Kind kind);

}  // namespace trace
