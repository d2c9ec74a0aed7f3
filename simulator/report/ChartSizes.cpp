// Picking sizes on a logarithmic scale, and saying which were picked.
#include "simulator/report/ChartSizes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

std::vector<std::size_t> spreadOnLogScale(const std::vector<std::uint64_t>& sizes, std::size_t most) {
    const std::size_t n = sizes.size();
    std::vector<std::size_t> shown;
    if (n <= most) {
        for (std::size_t k = 0; k < n; ++k) shown.push_back(k);
        return shown;
    }
    const double last = std::log(double(sizes[n - 1]));
    std::size_t at = 0;
    shown.push_back(0);
    while (at < n - 1) {
        const std::size_t slots = most - shown.size();  // still to place, the last among them
        if (n - 1 - at <= slots) {
            for (std::size_t k = at + 1; k < n; ++k) shown.push_back(k);
            break;
        }
        // The next step of an even logarithmic scale from here to the last size,
        // to the nearer size on either side of it, and at least one entry on.
        const double here = std::log(double(sizes[at]));
        const double target = here + (last - here) / double(slots);
        auto above = std::lower_bound(sizes.begin() + at, sizes.end(), std::exp(target),
                                      [](std::uint64_t s, double t) { return double(s) < t; });
        std::size_t next = static_cast<std::size_t>(above - sizes.begin());
        if (next > at + 1 &&
            (next == n || target - std::log(double(sizes[next - 1])) < std::log(double(sizes[next])) - target))
            --next;
        next = std::clamp(next, at + 1, n - slots);
        shown.push_back(next);
        at = next;
    }
    return shown;
}

std::string describeShown(const std::vector<std::uint64_t>& sizes, const std::vector<std::size_t>& shown,
                          const char* unit) {
    auto num = [](std::uint64_t v) { return std::to_string(v); };
    const std::string u = std::string(" ") + unit;
    if (shown.size() == sizes.size()) return "Every size of the table is shown.";
    std::string out = "The chart shows " + num(shown.size()) + " of the " + num(sizes.size()) + " sizes of the table: ";
    // The run of consecutive entries at the start, then the even logarithmic steps.
    std::size_t run = 0;
    while (run + 1 < shown.size() && shown[run + 1] == run + 1) ++run;
    const std::size_t steps = shown.size() - 1 - run;
    char factor[32];
    std::snprintf(factor, sizeof factor, "%.2f",
                  std::pow(double(sizes[shown.back()]) / double(sizes[shown[run]]), 1.0 / double(steps)));
    if (run >= 1)
        out += "every size from " + num(sizes[0]) + " to " + num(sizes[shown[run]]) + u + ", then ";
    else
        out += num(sizes[0]) + u + ", then ";
    out += "sizes about " + std::string(factor) + " times apart (evenly spaced on a logarithmic scale) up to " +
           num(sizes[shown.back()]) + u + "; the first and the last size are always shown.";
    return out;
}

}  // namespace sim
