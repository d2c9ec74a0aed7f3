// The per-associativity rules of Start Analysis, in the order they are tried.
#include "run/ParameterChecks.h"

#include <cstdint>

#include "settings/Modes.h"

namespace run {

bool lineExceedsCacheSize(std::int32_t log2LineSize, std::int32_t maxCacheSize) {
    // 2^31 is 2147483648, one more than the largest std::int32_t, so no size can hold such a line.
    // Returning here also keeps the shift below within 64 bits.
    if (log2LineSize >= 31) return true;
    // 0 < 2^e < 1 for a negative e: greater than exactly the sizes below 1.
    if (log2LineSize < 0) return maxCacheSize < 1;
    // With exponent 10, a size of 1024 passes (1024 > 1024 is false) and 1023 fails.
    return (std::int64_t{1} << log2LineSize) > maxCacheSize;
}

std::optional<std::string> firstFailedCheck(const settings::Settings& s) {
    const std::optional<settings::Associativity> mode = settings::associativityFromToken(s.associativity);
    // An unknown token looks like a pass to the caller; composeCommandLine is what refuses it.
    if (!mode) return std::nullopt;
    switch (*mode) {
    case settings::Associativity::DirectMapped:
        if (s.log2MinLineSize > s.log2MaxLineSize)
            return "Invalid Parameters: Min linesize is greater than Max linesize";
        // The rule above has already put the minimum at or below the maximum, so testing the
        // maximum covers both. Exponents 4 to 6 with cache size 5 fail here, since 5 < 6.
        if (s.log2CacheSize < s.log2MaxLineSize)
            return "Invalid Parameters: Max linesize is greater than cache size";
        break;
    case settings::Associativity::SetAssociative:
        if (s.log2MinSets > s.log2MaxSets)
            return "Invalid Parameters: Min number of sets is greater than Max number of sets";
        break;
    case settings::Associativity::FullyAssociative:
        if (lineExceedsCacheSize(s.log2LineSize, s.maxCacheSize))
            return "Invalid Parameters: Max cache size is less than linesize";
        break;
    }
    return std::nullopt;
}

}  // namespace run
