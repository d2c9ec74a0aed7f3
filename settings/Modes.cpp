// The mode table: for each mode, the fields its simulation takes.
#include "settings/Modes.h"

namespace settings {

// Maps each mode to its token and back and says which integer settings a mode takes. The reverse
// lookup compares against tokenOf, so both directions share one spelling of the tokens.
const char* tokenOf(Associativity mode) {
    switch (mode) {
    case Associativity::DirectMapped: return "dm";
    case Associativity::SetAssociative: return "sa";
    case Associativity::FullyAssociative: return "fa";
    }
    return "sa";
}

std::optional<Associativity> associativityFromToken(std::string_view token) {
    for (Associativity mode : {Associativity::DirectMapped, Associativity::SetAssociative,
                               Associativity::FullyAssociative}) {
        if (token == tokenOf(mode)) return mode;
    }
    return std::nullopt;
}

bool usesField(Associativity mode, Field field) {
    switch (field) {
    case Field::MaxTraceLength:
        return true;
    case Field::Log2MinLineSize:
    case Field::Log2MaxLineSize:
    case Field::Log2CacheSize:
        return mode == Associativity::DirectMapped;
    case Field::Log2MinSets:
    case Field::Log2MaxSets:
    case Field::Log2MaxAssoc:
        return mode == Associativity::SetAssociative;
    case Field::CacheSizeInterval:
    case Field::MaxCacheSize:
        return mode == Associativity::FullyAssociative;
    case Field::Log2LineSize:
        // Direct mapped takes the minimum to maximum range of line sizes, and the other two modes
        // take this single size, so the two kinds of line size field are never in use together.
        return mode != Associativity::DirectMapped;
    }
    return false;
}

}  // namespace settings
