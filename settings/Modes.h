// The three associativity modes and which integer settings each one uses: the
// dialog enables exactly those fields' labels and edits, in the order given here.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace settings {

enum class Associativity { DirectMapped, SetAssociative, FullyAssociative };

// The ten integer settings, in the order the dialog declares and transfers them.
enum class Field {
    Log2MinLineSize,
    Log2MaxLineSize,
    Log2CacheSize,
    CacheSizeInterval,
    MaxCacheSize,
    Log2MinSets,
    Log2MaxSets,
    Log2MaxAssoc,
    Log2LineSize,
    MaxTraceLength,
};

// "dm", "sa" or "fa".
const char* tokenOf(Associativity mode);
// The mode of a token, compared exactly; nothing for any other text.
std::optional<Associativity> associativityFromToken(std::string_view token);

// The nine fields whose label and edit follow the mode, in switching order.
// Max Trace Length is used by every mode and so is never switched.
inline constexpr std::array<Field, 9> switchedFields = {
    Field::Log2LineSize,      Field::Log2MinLineSize, Field::Log2MaxLineSize,
    Field::Log2CacheSize,     Field::CacheSizeInterval, Field::MaxCacheSize,
    Field::Log2MinSets,       Field::Log2MaxSets,     Field::Log2MaxAssoc,
};

// Whether the mode's simulation uses the field, which is also whether the
// dialog enables it in that mode.
bool usesField(Associativity mode, Field field);

}  // namespace settings
