// A plain byte-at-a-time model of the trace reading rules, kept apart from the library so the
// differential test has something independent to compare the fast reader against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tracetest {

struct ModelResult {
    std::vector<std::uint32_t> addresses;
    std::vector<std::int64_t> progress;  // every figure the conversion reports, in order
};

// Converts the raw bytes of a text trace, one byte at a time, as a C stream in text mode with
// fgetc and fscanf("%x") would.
ModelResult modelConvert(const std::string& raw);

// The little-endian bytes of the records, as the binary trace holds them.
std::vector<unsigned char> recordBytes(const std::vector<std::uint32_t>& addresses);

}  // namespace tracetest
