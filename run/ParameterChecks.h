// The checks that Start Analysis makes on the settings of the chosen
// associativity before anything is created or started.
#pragma once

#include <optional>
#include <string>

#include "settings/Settings.h"

namespace run {

// The message of the first rule of the settings' associativity that fails, or
// nothing when all pass. The token is compared exactly ("dm", "sa", "fa"); any
// other token has no rules. All comparisons are between signed 32-bit values,
// and equal values pass every rule.
std::optional<std::string> firstFailedCheck(const settings::Settings& settings);

// The fully associative rule: does a line of 2^log2LineSize bytes exceed
// maxCacheSize? Decided exactly, without forming the power in 32 bits: an
// exponent of 31 or more exceeds every 32-bit size, and a negative exponent
// stands for a fraction of a byte, which exceeds only sizes of 0 and below.
bool lineExceedsCacheSize(std::int32_t log2LineSize, std::int32_t maxCacheSize);

}  // namespace run
