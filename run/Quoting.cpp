// Quoting of one command-line argument in the convention of the C runtime.
#include "run/Quoting.h"

namespace run {

bool needsQuoting(std::string_view text) {
    return text.find_first_of(" \t\"") != std::string_view::npos;
}

std::string quoteArgument(std::string_view text) {
    if (!needsQuoting(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    out += '"';
    std::size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes only escape when a quote follows them.
        const std::size_t copies = (c == '"') ? 2 * backslashes + 1 : backslashes;
        out.append(copies, '\\');
        out += c;
        backslashes = 0;
    }
    // The closing quote follows: the trailing backslashes must not escape it.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

}  // namespace run
