// Benchmark of the grid's pass over a level of one set (SetGridOneSet.h): one
// chain of steps against segments stepped side by side, on the blocks of lines
// a coarsest level sees (a locality trace, repeats of the line before taken
// out), in alternating rounds; prints each variant's median time per line and
// its ratio to one chain, and checks that all count the same.
//   bench_one_set [references]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OneSetRuns.h"
#include "Traces.h"
#include "simulator/engines/LruVectorStep.h"

namespace {

using Clock = std::chrono::steady_clock;

using benchgrid::OneSetResult;

template <unsigned W, std::size_t C>
double run(const std::vector<std::uint32_t>& lines, OneSetResult& out) {
    return benchgrid::runOneSet<sim::LruVectorStep<W>, C>(lines, out);
}

using Variant = benchgrid::OneSetVariant;

// Each variant in turn, kRounds times; the first is the one the others are measured against.
void compare(unsigned ways, const std::vector<Variant>& variants, const std::vector<std::uint32_t>& lines) {
    constexpr std::size_t kRounds = 7;
    std::vector<std::vector<double>> seconds(variants.size());
    std::vector<OneSetResult> results(variants.size());
    for (std::size_t r = 0; r < kRounds; ++r)
        for (std::size_t v = 0; v < variants.size(); ++v) seconds[v].push_back(variants[v].run(lines, results[v]));
    double first = 0;
    for (std::size_t v = 0; v < variants.size(); ++v) {
        std::sort(seconds[v].begin(), seconds[v].end());
        const double median = seconds[v][kRounds / 2] / static_cast<double>(lines.size()) * 1e9;
        if (v == 0) first = median;
        const bool same = results[v].hits == results[0].hits && results[v].kept == results[0].kept;
        std::printf("%2u ways, %-28s %6.2f ns a line, %.2fx the first%s\n", ways, variants[v].name, median,
                    first / median, same ? "" : "  COUNTS DIFFER");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t references = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000000;
    std::vector<std::uint32_t> lines;
    for (const std::uint32_t a : simtest::localityTrace(references, 7))
        if (lines.empty() || lines.back() != a >> 4) lines.push_back(a >> 4);
    std::printf("one set, %zu lines (%zu references of 16 bytes, repeats taken out), median of 7 rounds\n",
                lines.size(), references);
    std::vector<Variant> sixteen{{"SSE2, one chain", &run<16, 1>}, {"SSE2, 2 segments", &run<16, 2>}};
    std::vector<Variant> eight{
        {"SSE2, one chain", &run<8, 1>}, {"SSE2, 2 segments", &run<8, 2>}, {"SSE2, 4 segments", &run<8, 4>}};
    for (const Variant& v : benchgrid::wideOneSetRuns(16)) sixteen.push_back(v);
    for (const Variant& v : benchgrid::wideOneSetRuns(8)) eight.push_back(v);
    compare(16, sixteen, lines);
    compare(8, eight, lines);
    compare(4, {{"SSE2, one chain", &run<4, 1>}, {"SSE2, 2 segments", &run<4, 2>}, {"SSE2, 4 segments", &run<4, 4>}},
            lines);
    return 0;
}
