// What the trace tests share: running the library's conversion on bytes in memory and
// collecting its output and progress figures.
#pragma once

#include "trace/Conversion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tracetest {

struct FastResult {
    trace::ConversionResult result;
    std::vector<unsigned char> bytes;
    std::vector<std::int64_t> progress;
    bool sourceClosed = false;
    std::size_t reads = 0;
};

// Converts raw with the library, the source handing out at most chunk bytes per read.
FastResult fastConvert(const std::string& raw, std::size_t chunk = trace::kReadBlockSize);

// The four header lines most cases start with.
inline const std::string kHeader = "header one\nheader two\nheader three\nheader four\n";

// count records "I <address>" with address 0x1000 + 4 * i, each ended by an LF except perhaps
// the last; and the addresses they hold.
std::string numberedRecords(int count, bool lastLineEnd = true);
std::vector<std::uint32_t> numberedAddresses(int count);

// Shows bytes with C escapes, for failure messages.
std::string escaped(const std::string& raw, std::size_t limit = 400);

}  // namespace tracetest
