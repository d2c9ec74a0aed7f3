// The default settings, kept in one place for the dialog and the tests.
#include "settings/Defaults.h"

#include "settings/Modes.h"

namespace settings {

Settings defaultSettings() {
    return Settings{
        .traceContents = "u",
        .replacement = "lru",
        .associativity = tokenOf(Associativity::SetAssociative),
        .log2MinLineSize = 7,
        .log2MaxLineSize = 14,
        .log2CacheSize = 16,
        .cacheSizeInterval = 512,
        .maxCacheSize = 524288,  // 2^19, 512 KiB
        .log2MinSets = 7,
        .log2MaxSets = 14,
        .log2MaxAssoc = 1,
        .log2LineSize = 4,       // lines of 16 bytes
        .maxTraceLength = 1000000000,
    };
}

}  // namespace settings
