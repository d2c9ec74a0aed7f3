// The runs that bench_one_set times: a pass over one set with a step and a
// number of segments, compiled in each file for its own processor features
// (OneSetWide.cpp for AVX2), hence the unnamed namespace.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "simulator/engines/SetGridOneSet.h"

namespace benchgrid {

struct OneSetResult {
    std::vector<std::uint64_t> hits;
    std::uint64_t kept = 0;
};
// The lines through one set in blocks of 2^16; the seconds it took.
using OneSetRun = double (*)(const std::vector<std::uint32_t>& lines, OneSetResult& out);

struct OneSetVariant {
    const char* name;  // the step and segments
    OneSetRun run;
};
// The AVX2 runs for 8 or 16 ways, where the processor has AVX2; none elsewhere.
std::vector<OneSetVariant> wideOneSetRuns(unsigned ways);

namespace {

template <class One, std::size_t C>
double runOneSet(const std::vector<std::uint32_t>& lines, OneSetResult& out) {
    constexpr unsigned W = One::kWays;
    std::vector<std::uint32_t> words(W, 0), block(1 << 16);
    out.hits.assign(W, 0);
    out.kept = 0;
    const sim::SetTableView t{words.data(), 0, out.hits.data()};
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < lines.size(); k += block.size()) {
        const std::size_t n = std::min(block.size(), lines.size() - k);
        std::copy_n(lines.begin() + static_cast<std::ptrdiff_t>(k), n, block.begin());
        out.kept += sim::oneSetPass<One, C>(t, block.data(), n);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace
}  // namespace benchgrid
