// The text formats that a conversion reads, the line rules of those that are one reference per
// line, and recognising a format from the first lines of an input.
#pragma once

#include "trace/Kinds.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace trace {

enum class Format {
    Trc,     // four header lines, then "KIND ADDRESS ..." records: the dialog's own format
    Din,     // "LABEL ADDRESS": label 0 read, 1 write, 2 instruction fetch, 3 other, 4 flush
    Lackey,  // valgrind lackey's "I  ADDR,SIZE", " L ...", " S ...", " M ..." lines
    Ls,      // "l 0xADDR ..." and "s 0xADDR ..." lines
};

// "trc", "din", "lackey", "ls".
const char* formatName(Format format);
std::optional<Format> formatNamed(const std::string& name);
// A few words for messages: "din", "valgrind lackey output", ...
const char* formatDescription(Format format);

// What one line of a line format is.
enum class LineFit {
    Reference,  // a reference, in address and kind
    Comment,    // blank, '#', or valgrind's own "==N==" / "--N--" messages
    Flush,      // din's label 4: a cache flush, no reference
    NoRule,     // fits no rule of the format
};

struct LineReference {
    std::uint64_t address = 0;
    Kind kind = kOtherKind;
    bool modify = false;  // lackey's M: a read and a write of the address
};

// Reads one line of din, lackey or ls, [begin, end) without its line end.
LineFit readLine(Format format, const unsigned char* begin, const unsigned char* end, LineReference& reference);

// The first lines decide: how many lines of the input's beginning are looked at.
inline constexpr int kRecognitionLines = 100;

struct Recognition {
    std::optional<Format> format;
    std::string message;  // why none fits, when format is empty
};

// Recognises the format from the first lines of data (an input's beginning after gzip and the
// text-mode rules): din, ls, lackey and trc in this order, the first whose rules nearly all of
// those lines fit and which holds at least one reference.
Recognition recogniseFormat(const unsigned char* data, std::size_t size);

// Empty when most of the first lines of data fit format, else the sentence that says they do not.
std::string checkFormat(Format format, const unsigned char* data, std::size_t size);

}  // namespace trace
