// One block of a text trace and what its parse gives: the parse runs on worker threads, block by
// block, and the blocks are joined in their order.
#pragma once

#include "trace/Formats.h"
#include "trace/Kinds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trace {

// Bytes after a block's end that the parsers may read: zeros, which no rule takes for a digit, a
// blank or a line end.
inline constexpr std::size_t kBlockPadding = 16;

// A line that fits no rule of its format.
struct SkippedLine {
    std::int64_t line;  // counted from 1 within the block until the join makes it absolute
    std::string text;
};

struct BlockResult {
    // The records' low 32 bits, in order, and their kinds when asked for: the first `records`
    // entries (the buffers keep their capacity from block to block).
    std::unique_ptr<std::uint32_t[]> addresses;
    std::unique_ptr<std::uint8_t[]> kinds;
    std::size_t capacity = 0;
    std::size_t records = 0;
    // The records whose address lost bits above 32: their index in addresses and the bits lost.
    std::vector<std::uint32_t> wideIndex;
    std::vector<std::uint32_t> wideHigh;
    std::int64_t lines = 0;    // line ends in the block
    std::int64_t skipped = 0;  // lines that fit no rule
    std::vector<SkippedLine> firstSkipped;
    std::int64_t leftOut = 0;         // references of kinds not kept
    std::int64_t byKind[4] = {};      // records kept of each kind (fetch, read, write, other)
    std::int64_t flushes = 0;         // din flush records
    bool inputEnds = false;           // a Ctrl-Z ended the input in this block
    bool lastWithoutLineEnd = false;  // the input ended in the rest of the last record's line

    // The dialog's format only.
    bool endsBeforeAddress = false;  // the block ended between a first field and its address
    std::uint8_t pendingKind = kOtherKind;
    // Records at the start that hold no number of their own repeat the address read last, which
    // the block cannot know: the join fills them in.
    std::size_t repeatsBefore = 0;
    bool anyNumber = false;
    std::uint32_t lastLow = 0;
    std::uint32_t lastHigh = 0;

    void clear();
};

struct BlockOptions {
    Format format = Format::Trc;
    KindSet kinds = kAllKinds;
    bool wantKinds = false;  // fill BlockResult::kinds
};

// Parses [begin, end), whose bytes have had the text-mode rules applied. A final block is
// followed by kBlockPadding zero bytes; any other ends after a line end, and the bytes after it
// may be read but do not count. A block of the dialog's format
// starts before a first field, or with startsBeforeAddress after one of kind startKind.
void parseBlock(const unsigned char* begin, const unsigned char* end, bool final, const BlockOptions& options,
                BlockResult& result, bool startsBeforeAddress = false, std::uint8_t startKind = kOtherKind);

// The text-mode rules applied in place: CR LF becomes LF, and a Ctrl-Z ends the bytes. Returns
// the new size; sets ctrlZ when one was found.
std::size_t applyTextMode(unsigned char* data, std::size_t size, bool& ctrlZ);

}  // namespace trace
