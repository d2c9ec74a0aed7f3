// Strict decimal parsing: a junk text must never turn silently into a number.
#include "settings/IntegerText.h"

#include <limits>

namespace settings {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

IntegerText refused() { return {false, 0, "Please enter an integer."}; }

}  // namespace

IntegerText parseInteger(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;

    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) return refused();

    // The magnitude of the most negative value is one more than the largest;
    // stopping past it keeps the accumulator far from overflowing.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (!isDigit(text[i])) return refused();
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) return refused();
    }
    return {true, static_cast<std::int32_t>(negative ? -magnitude : magnitude), {}};
}

}  // namespace settings
