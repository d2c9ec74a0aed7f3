// The --kinds words and the letters of the text trace.
#include "trace/Kinds.h"

namespace trace {

// Takes "i" and "d" as whole words and reads other text as letters and commas in strict
// alternation; single kinds map back to letters for output.
std::optional<KindSet> parseKinds(const std::string& text) {
    if (text == "i") {
        return kFetch;
    }
    if (text == "d") {
        return kRead | kWrite;
    }
    KindSet kinds = 0;
    bool letterExpected = true;
    for (const char c : text) {
        if (letterExpected) {
            const KindSet kind = c == 'i' ? kFetch : c == 'r' ? kRead : c == 'w' ? kWrite : 0;
            // A repeated letter is refused, so "r,r" gives nothing, while "r,w" gives 2 | 4 = 6.
            if (kind == 0 || (kinds & kind) != 0) {
                return std::nullopt;
            }
            kinds |= kind;
        } else if (c != ',') {
            return std::nullopt;
        }
        letterExpected = !letterExpected;
    }
    // A letter still expected here means an empty text or a trailing comma, as in "r,".
    if (kinds == 0 || letterExpected) {
        return std::nullopt;
    }
    return kinds;
}

char kindLetter(Kind kind) {
    switch (kind) {
    case kFetch: return 'I';
    case kRead: return 'R';
    case kWrite: return 'W';
    default: return 'U';
    }
}

}  // namespace trace
