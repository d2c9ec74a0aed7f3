// Which entries of a long, rising list of sizes a chart shows, so that the
// steep part of a miss-ratio curve (the small sizes) is in it: sizes spread
// evenly on a logarithmic scale, every one of them where that spacing would be
// finer than the list's, and always the first and the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Indices into `sizes` (rising, none 0), at most `most` (at least 2) of them, rising.
std::vector<std::size_t> spreadOnLogScale(const std::vector<std::uint64_t>& sizes, std::size_t most);

// One sentence that says which sizes `shown` (from spreadOnLogScale) picks of
// `sizes`, with the unit after each number ("bytes").
std::string describeShown(const std::vector<std::uint64_t>& sizes, const std::vector<std::size_t>& shown,
                          const char* unit);

}  // namespace sim
