// The settings of one analysis: three tokens chosen with radio buttons and ten
// signed 32-bit integers typed into edits. The dialog holds them as its own
// fields; portable code that checks them or composes the simulator's command
// line takes them as this one value.
#pragma once

#include <cstdint>
#include <string>

namespace settings {

struct Settings {
    std::string traceContents;   // "i", "d" or "u"
    std::string replacement;     // "lru" or "opt"
    std::string associativity;   // "dm", "sa" or "fa"
    std::int32_t log2MinLineSize = 0;
    std::int32_t log2MaxLineSize = 0;
    std::int32_t log2CacheSize = 0;
    std::int32_t cacheSizeInterval = 0;
    std::int32_t maxCacheSize = 0;
    std::int32_t log2MinSets = 0;
    std::int32_t log2MaxSets = 0;
    std::int32_t log2MaxAssoc = 0;
    std::int32_t log2LineSize = 0;
    std::int32_t maxTraceLength = 0;
};

}  // namespace settings
