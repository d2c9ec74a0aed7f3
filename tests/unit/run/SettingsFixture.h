// The dialog's default settings, the starting point of the run tests' cases.
#pragma once

#include "settings/Settings.h"

namespace runtest {

inline settings::Settings defaultSettings() {
    return settings::Settings{
        .traceContents = "u",
        .replacement = "lru",
        .associativity = "sa",
        .log2MinLineSize = 7,
        .log2MaxLineSize = 14,
        .log2CacheSize = 16,
        .cacheSizeInterval = 512,
        .maxCacheSize = 524288,
        .log2MinSets = 7,
        .log2MaxSets = 14,
        .log2MaxAssoc = 1,
        .log2LineSize = 4,
        .maxTraceLength = 1000000000,
    };
}

}  // namespace runtest
