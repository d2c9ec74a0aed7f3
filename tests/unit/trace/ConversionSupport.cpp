// Test helpers around the in-memory conversion.
#include "ConversionSupport.h"

#include "trace/MemoryStreams.h"

#include <cstdio>

namespace tracetest {

// Runs the library's converter from a string to a byte vector and gathers what it returned and
// reported. The progress callback appends to the result while the conversion runs; the bytes, the
// closed flag and the read count are taken from the streams after it. The other helpers make
// matching record text and addresses, and printable forms of raw bytes.
FastResult fastConvert(const std::string& raw, std::size_t chunk) {
    FastResult out;
    trace::MemorySource source(raw, chunk);
    trace::MemorySink sink;
    out.result = trace::convert(source, sink, [&out](std::int64_t n) { out.progress.push_back(n); });
    out.bytes = sink.bytes();
    out.sourceClosed = source.closed();
    out.reads = source.reads();
    return out;
}

std::string numberedRecords(int count, bool lastLineEnd) {
    std::string text;
    char line[32];
    for (int i = 0; i < count; ++i) {
        // For i = 2 the line is "I 1008". The longest, with eight hex digits, needs 11 of the 32
        // bytes.
        std::snprintf(line, sizeof line, "I %x", 0x1000u + 4u * static_cast<unsigned>(i));
        text += line;
        if (i + 1 < count || lastLineEnd) {
            text += '\n';
        }
    }
    return text;
}

std::vector<std::uint32_t> numberedAddresses(int count) {
    std::vector<std::uint32_t> addresses;
    for (int i = 0; i < count; ++i) {
        // Must stay the same formula as in numberedRecords, as tests compare the two.
        addresses.push_back(0x1000u + 4u * static_cast<unsigned>(i));
    }
    return addresses;
}

std::string escaped(const std::string& raw, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < raw.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c < 0x20 || c >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    // The limit counts raw bytes, so the escaped text can be longer.
    if (raw.size() > limit) {
        text += "... (" + std::to_string(raw.size()) + " bytes)";
    }
    return text;
}

}  // namespace tracetest
