// A plain reading of the line formats (din, lackey, ls), written apart from the library with
// regular expressions, for the differential test; and gzip compression for the tests.
#pragma once

#include "trace/Formats.h"
#include "trace/Kinds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tracetest {

struct LineModelResult {
    std::vector<std::uint64_t> addresses;  // full addresses of the records kept, in order
    std::int64_t skipped = 0;
    std::int64_t leftOut = 0;
    std::int64_t firstSkippedLine = 0;  // 0 when none
};

LineModelResult modelLines(trace::Format format, const std::string& raw, trace::KindSet kinds = trace::kAllKinds);

// raw as one gzip member, or as several when members > 1.
std::string gzipped(const std::string& raw, int members = 1);

}  // namespace tracetest
