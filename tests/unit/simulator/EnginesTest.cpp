// The pieces under the engines: each per-set step fed alone, the per-line hash
// map, histograms into miss counts, and counts that do not depend on how many
// threads share the work.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <thread>

#include "ReferenceCache.h"
#include "Traces.h"
#include "simulator/engines/DirectMappedStep.h"
#include "simulator/engines/DistinctLines.h"
#include "simulator/engines/Engine.h"
#include "simulator/engines/FewSizesLru.h"
#include "simulator/engines/FullyAssociativeOpt.h"
#include "simulator/engines/LineMap.h"
#include "simulator/engines/LruGeneralStep.h"
#include "simulator/engines/LruSetGrid.h"
#include "simulator/engines/LruTwoWayStep.h"
#include "simulator/engines/LruVectorStep.h"
#include "simulator/engines/LruWideStep.h"
#include "simulator/engines/OptGeneralStep.h"
#include "simulator/engines/OptHead.h"
#include "simulator/engines/OptTwoWayStep.h"
#include "simulator/input/LineIndexTable.h"
#include "simulator/platform/TaskPool.h"
#include "simulator/program/CommandLine.h"
#include "simulator/run/Plan.h"
#include "simulator/run/Simulation.h"

namespace {

// One step fed a whole trace on a table of its own: the misses of every
// associativity from 1 to `ways`, read off the histogram.
template <class Step>
std::vector<std::uint64_t> stepMisses(const simtest::Trace& trace, unsigned lineLog2, unsigned setsLog2, unsigned ways,
                                      unsigned wordsPerWay) {
    std::vector<std::uint32_t> next(trace.size(), sim::kNever);
    std::map<std::uint32_t, std::uint32_t> later;
    for (std::size_t k = trace.size(); k-- > 0;) {
        const std::uint32_t line = sim::lineOf(trace[k], lineLog2);
        if (const auto it = later.find(line); it != later.end()) next[k] = it->second;
        later[line] = static_cast<std::uint32_t>(k);
    }
    std::vector<std::uint32_t> table((std::size_t{1} << setsLog2) * ways * wordsPerWay, 0);
    sim::DepthHistogram histogram{std::vector<std::uint64_t>(ways, 0), trace.size()};
    const sim::SetTableView view{table.data(), (1u << setsLog2) - 1, histogram.hits.data()};
    for (std::size_t k = 0; k < trace.size(); ++k) Step::apply(view, ways, sim::lineOf(trace[k], lineLog2), next[k]);
    std::vector<std::uint64_t> capacities;
    for (std::uint64_t a = 1; a <= ways; ++a) capacities.push_back(a);
    return histogram.missesFor(capacities);
}

#if defined(SIM_LRU_WIDE_STEPS)
// The AVX2 steps, on processors that have AVX2 (elsewhere the grid never takes
// them, and they give what the general step gives).
template <unsigned W>
std::vector<std::uint64_t> wideStepMisses(const simtest::Trace& trace, unsigned lineLog2, unsigned setsLog2,
                                          unsigned ways, unsigned wordsPerWay) {
    if (__builtin_cpu_supports("avx2"))
        return stepMisses<sim::LruWideStep<W>>(trace, lineLog2, setsLog2, ways, wordsPerWay);
    return stepMisses<sim::LruGeneralStep<W>>(trace, lineLog2, setsLog2, ways, wordsPerWay);
}
#endif

struct StepCase {
    const char* name;
    std::vector<std::uint64_t> (*misses)(const simtest::Trace&, unsigned, unsigned, unsigned, unsigned);
    unsigned ways;
    unsigned wordsPerWay;
    simtest::Replacement policy;
};

// Every associativity of the stack, also those that no run asks for (3, 5 and 6 ways).
TEST(SetSteps, EachStepAloneGivesTheReferenceMissesAtEveryDepth) {
    using simtest::Replacement;
    const std::vector<StepCase> steps {
        {"DirectMappedStep", &stepMisses<sim::DirectMappedStep>, 1, 1, Replacement::Lru},
            {"DirectMappedStep", &stepMisses<sim::DirectMappedStep>, 1, 1, Replacement::Min},
            {"LruTwoWayStep", &stepMisses<sim::LruTwoWayStep>, 2, 1, Replacement::Lru},
            {"LruGeneralStep<4>", &stepMisses<sim::LruGeneralStep<4>>, 4, 1, Replacement::Lru},
            {"LruGeneralStep<0>", &stepMisses<sim::LruGeneralStep<0>>, 3, 1, Replacement::Lru},
            {"LruGeneralStep<0>", &stepMisses<sim::LruGeneralStep<0>>, 6, 1, Replacement::Lru},
#if defined(__SSE2__)
            {"LruVectorStep<4>", &stepMisses<sim::LruVectorStep<4>>, 4, 1, Replacement::Lru},
            {"LruVectorStep<8>", &stepMisses<sim::LruVectorStep<8>>, 8, 1, Replacement::Lru},
            {"LruVectorStep<16>", &stepMisses<sim::LruVectorStep<16>>, 16, 1, Replacement::Lru},
#endif
#if defined(SIM_LRU_WIDE_STEPS)
            {"LruWideStep<8>", &wideStepMisses<8>, 8, 1, Replacement::Lru},
            {"LruWideStep<16>", &wideStepMisses<16>, 16, 1, Replacement::Lru},
#endif
            {"OptTwoWayStep", &stepMisses<sim::OptTwoWayStep>, 2, 2, Replacement::Min},
            {"OptGeneralStep<4>", &stepMisses<sim::OptGeneralStep<4>>, 4, 2, Replacement::Min},
            {"OptGeneralStep<0>", &stepMisses<sim::OptGeneralStep<0>>, 3, 2, Replacement::Min},
            {"OptGeneralStep<0>", &stepMisses<sim::OptGeneralStep<0>>, 5, 2, Replacement::Min},
    };
    const simtest::Trace locality = simtest::localityTrace(20000, 21);
    const simtest::Trace shared = simtest::sharedSetsTrace(20000, 22, 6);
    for (const StepCase& step : steps) {
        for (const simtest::Trace* trace : {&locality, &shared}) {
            for (unsigned setsLog2 : {0u, 3u, 7u}) {
                const std::vector<std::uint64_t> misses = step.misses(*trace, 4, setsLog2, step.ways, step.wordsPerWay);
                for (unsigned a = 1; a <= step.ways; ++a)
                    EXPECT_EQ(misses[a - 1], simtest::referenceMisses(*trace, {4, 1u << setsLog2, a}, step.policy))
                        << step.name << " of " << step.ways << " ways, " << (1u << setsLog2) << " sets, " << a
                        << " ways kept";
            }
        }
    }
}

// The grid of set counts on its own: each part fed every block in turn, as a
// thread of the run would, then every level's misses at every associativity.
TEST(LruSetGrid, EveryLevelGivesTheReferenceMissesWhateverTheCut) {
    struct GridCase {
        const char* trace;
        unsigned lineLog2, firstSetsLog2, levels;
    };
    std::map<std::string, simtest::Trace> traces;
    traces["locality"] = simtest::localityTrace(12000, 31);
    traces["sharedSets"] = simtest::sharedSetsTrace(12000, 32, 6);
    // Lines of 16 bytes 512 bytes apart: their low five bits are 0, so the
    // parts of every other value of them stay empty.
    traces["stride"] = simtest::strideTrace(6000, 512, 37, 0x3000);
    // Long runs of one line: repeats dropped before the levels, also across blocks.
    traces["runs"] = [] {
        simtest::Trace out;
        for (const std::uint32_t a : simtest::localityTrace(3000, 33)) out.insert(out.end(), 1 + a % 5, a);
        return out;
    }();
    const std::vector<GridCase> grids{
        {"locality", 4, 0, 10}, {"locality", 4, 5, 3}, {"sharedSets", 4, 0, 9}, {"stride", 4, 0, 8},
        {"runs", 2, 0, 7},      {"runs", 0, 1, 6},     {"locality", 6, 3, 1},   {"sharedSets", 32, 0, 1},
    };
    for (const GridCase& g : grids) {
        const simtest::Trace& trace = traces.at(g.trace);
        for (const unsigned ways : {1u, 2u, 3u, 4u, 5u, 6u, 8u, 16u}) {
            for (const unsigned threads : {1u, 2u, 3u, 8u, 16u}) {
                sim::LruSetGrid grid(g.lineLog2, g.firstSetsLog2, g.levels, ways, threads);
                for (const sim::LruSetGrid::Job& job : grid.jobs()) {
                    for (std::size_t k = 0; k < trace.size(); k += 97)
                        job.consumer->consume(trace.data() + k, nullptr, std::min<std::size_t>(97, trace.size() - k));
                    job.consumer->finish();
                }
                std::vector<std::uint64_t> capacities;
                for (std::uint64_t a = 1; a <= ways; ++a) capacities.push_back(a);
                for (unsigned v = 0; v < g.levels; ++v) {
                    const std::uint64_t sets = std::uint64_t{1} << (g.firstSetsLog2 + v);
                    EXPECT_EQ(grid.level(v)->histogram().references, trace.size());
                    const std::vector<std::uint64_t> misses = grid.level(v)->histogram().missesFor(capacities);
                    for (unsigned a = 1; a <= ways; ++a)
                        EXPECT_EQ(misses[a - 1],
                                  simtest::referenceMisses(trace, {g.lineLog2, sets, a}, simtest::Replacement::Lru))
                            << g.trace << ", lines of 2^" << g.lineLog2 << ", " << sets << " sets of " << ways
                            << " ways, " << a << " kept, cut for " << threads << " threads";
                }
            }
        }
    }
}

TEST(LineMap, KeepsEveryValueThroughGrowthIncludingTheExtremeKeys) {
    sim::LineMap map(1);
    std::map<std::uint32_t, std::uint32_t> expected;
    std::mt19937 random(5);
    for (std::uint32_t k = 0; k < 50000; ++k) {
        const std::uint32_t key = k < 2 ? (k ? 0xFFFFFFFFu : 0u) : static_cast<std::uint32_t>(random());
        bool inserted = false;
        std::uint32_t& v = map.at(key, k, inserted);
        EXPECT_EQ(inserted, expected.count(key) == 0);
        if (!inserted) {
            EXPECT_EQ(v, expected[key]);
        }
        v = k;
        expected[key] = k;
    }
    EXPECT_EQ(map.size(), expected.size());
    std::size_t seen = 0;
    map.forEach([&](std::uint32_t key, std::uint32_t value) {
        ++seen;
        EXPECT_EQ(value, expected.at(key));
    });
    EXPECT_EQ(seen, expected.size());
}

TEST(DepthHistogram, MissesCountEverythingDeeperThanTheCapacity) {
    sim::DepthHistogram h{{5, 3, 2}, 20};  // 5 at depth 1, 3 at 2, 2 at 3, 10 deeper or cold
    EXPECT_EQ(h.missesFor({1, 2, 3, 4, 1000}), (std::vector<std::uint64_t>{15, 12, 10, 10, 10}));
    EXPECT_EQ(h.missesFor({}), std::vector<std::uint64_t>{});
}

// Pages of the bitmap, the hash set beyond the page budget, and both at once.
TEST(DistinctLines, CountsEveryLineSizeWhereverTheLinesWereKept) {
    const simtest::Trace clustered = simtest::localityTrace(30000, 3);
    const simtest::Trace scattered = simtest::uniformTrace(30000, 8);
    for (const simtest::Trace* trace : {&clustered, &scattered}) {
        for (std::size_t pages : {std::size_t{0}, std::size_t{3}, sim::DistinctLines::kMostPages}) {
            for (std::uint32_t smallest : {0u, 4u, 20u}) {
                sim::DistinctLines counter(smallest, pages);
                for (std::size_t k = 0; k < trace->size(); k += 1000)
                    counter.consume(trace->data() + k, nullptr, std::min<std::size_t>(1000, trace->size() - k));
                // Lines of 2^16 and more times the smallest span pages of the bitmap.
                const std::vector<std::uint32_t> sizes{
                    smallest, smallest + 1, smallest + 7, std::min(smallest + 16, 32u), std::min(smallest + 20, 32u),
                    32};
                const std::vector<std::uint64_t> counts = counter.countsFor(sizes);
                for (std::size_t s = 0; s < sizes.size(); ++s)
                    EXPECT_EQ(counts[s], simtest::referenceDistinctLines(*trace, sizes[s]))
                        << "pages " << pages << ", lines of 2^" << sizes[s] << " counted from 2^" << smallest;
                EXPECT_EQ(counter.countsFor({smallest}), std::vector<std::uint64_t>{counts[0]});
            }
        }
    }
}

// Shares of one count, fed on threads of their own or one after another (the
// last first, so that the first makes pages whose lines the others had to
// keep in their hash sets), count what one counter counts; with blocks short
// enough that every share sees lines that the others see too.
struct ShareCase {
    bool scattered;
    std::size_t pages;
    unsigned shares;
    std::size_t block;
    bool threaded;
};

class DistinctShares : public ::testing::TestWithParam<ShareCase> {};

TEST_P(DistinctShares, CountAsOneCounterOfEveryBlock) {
    const ShareCase& c = GetParam();
    // Scattered lines, each referenced three times: forwards, backwards, forwards.
    const simtest::Trace once = simtest::uniformTrace(8000, 8);
    simtest::Trace scattered = once;
    scattered.insert(scattered.end(), once.rbegin(), once.rend());
    scattered.insert(scattered.end(), once.begin(), once.end());
    const simtest::Trace trace = c.scattered ? scattered : simtest::localityTrace(30000, 3);
    for (std::uint32_t smallest : {0u, 4u}) {
        auto shares = sim::DistinctLines::shares(smallest, c.pages, c.shares);
        ASSERT_EQ(shares.size(), c.shares);
        const auto feed = [&](sim::DistinctLines& share) {
            for (std::size_t k = 0; k < trace.size(); k += c.block)
                share.consume(trace.data() + k, nullptr, std::min(c.block, trace.size() - k));
        };
        if (c.threaded) {
            std::vector<std::thread> threads;
            for (auto& share : shares) threads.emplace_back([&, s = share.get()] { feed(*s); });
            for (std::thread& t : threads) t.join();
        } else {
            for (auto s = shares.rbegin(); s != shares.rend(); ++s) feed(**s);
        }
        EXPECT_LE(shares.front()->pagesMade(), c.shares * c.pages) << "each share keeps to the budget";
        // Lines seen by more than one share: the distinct lines of each share's blocks add up to more.
        std::uint64_t ofShares = 0;
        for (unsigned s = 0; s < c.shares; ++s) {
            simtest::Trace part;
            for (std::size_t k = s * c.block; k < trace.size(); k += c.shares * c.block)
                part.insert(part.end(), trace.begin() + k, trace.begin() + std::min(k + c.block, trace.size()));
            ofShares += simtest::referenceDistinctLines(part, smallest);
        }
        ASSERT_GT(ofShares, simtest::referenceDistinctLines(trace, smallest));
        for (std::size_t s = 1; s < shares.size(); ++s) shares.front()->join(*shares[s]);
        const std::vector<std::uint32_t> sizes{smallest, smallest + 3, smallest + 16, 32};
        const std::vector<std::uint64_t> counts = shares.front()->countsFor(sizes);
        for (std::size_t k = 0; k < sizes.size(); ++k)
            EXPECT_EQ(counts[k], simtest::referenceDistinctLines(trace, sizes[k]))
                << "lines of 2^" << sizes[k] << " counted from 2^" << smallest;
        EXPECT_EQ(shares.front()->countsFor({smallest}), std::vector<std::uint64_t>{counts[0]});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DistinctShares,
                         ::testing::Values(ShareCase{false, sim::DistinctLines::kMostPages, 2, 100, true},
                                           ShareCase{true, sim::DistinctLines::kMostPages, 2, 100, true},
                                           ShareCase{false, 2, 2, 7, false}, ShareCase{true, 3, 2, 50, false},
                                           ShareCase{false, 3, 3, 64, true}, ShareCase{true, 0, 3, 64, true},
                                           ShareCase{true, 5, 3, 10, false}));

// Going backwards, each reference learns when its line is next used.
TEST(LineIndexTable, GivesEachLinesPreviousIndexInPagesAndBeyondThem) {
    const simtest::Trace trace = simtest::uniformTrace(20000, 12);
    for (std::size_t pages : {std::size_t{0}, std::size_t{5}, sim::LineIndexTable::kMostPages}) {
        for (std::uint32_t lineLog2 : {0u, 9u, 32u}) {
            sim::LineIndexTable table(lineLog2, pages);
            std::map<std::uint32_t, std::uint32_t> expected;
            for (std::uint32_t k = 0; k < trace.size(); ++k) {
                const std::uint32_t line = sim::lineOf(trace[k], lineLog2);
                const auto it = expected.find(line);
                const std::uint32_t before = it == expected.end() ? sim::kNever : it->second;
                ASSERT_EQ(table.exchange(line, k), before) << "pages " << pages << ", lines of 2^" << lineLog2;
                expected[line] = k;
            }
        }
    }
}

TEST(Threads, CountsDoNotDependOnTheNumberOfThreads) {
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "t.bin", simtest::localityTrace(40000, 11));
    const std::vector<std::vector<std::string>> modes{{"-Csa", "-a0", "-b11", "-l4", "-n3"},
                                                      {"-Cfa", "-l4", "-i64", "-M4096"}};
    for (const auto& mode : modes) {
        for (const char* policy : {"lru", "opt"}) {
            std::vector<std::string> args{"ruravidure", "-f" + path, std::string("-R") + policy};
            args.insert(args.end(), mode.begin(), mode.end());
            const auto plan = sim::makePlan(sim::parseCommandLine(args).options);
            ASSERT_TRUE(plan.ok()) << plan.message();
            const auto one = sim::simulate(path, plan.value(), {1, 4096, 500});
            ASSERT_TRUE(one.ok()) << one.message();
            for (unsigned threads = 2; threads <= 13; ++threads) {
                const auto many = sim::simulate(path, plan.value(), {threads, 4096, 500});
                ASSERT_TRUE(many.ok()) << many.message();
                EXPECT_EQ(many->misses, one->misses) << mode[0] << " " << policy << " on " << threads << " threads";
                EXPECT_EQ(many->compulsory, one->compulsory);
                EXPECT_LE(many->threads, threads);
            }
        }
    }
}

}  // namespace

namespace {

// The next use of each reference's line, as the backward pass gives it.
std::vector<std::uint32_t> nextUses(const simtest::Trace& trace, unsigned lineLog2) {
    std::vector<std::uint32_t> next(trace.size(), sim::kNever);
    std::map<std::uint32_t, std::uint32_t> seen;
    for (std::size_t k = trace.size(); k-- > 0;) {
        const std::uint32_t line = sim::lineOf(trace[k], lineLog2);
        if (auto it = seen.find(line); it != seen.end()) next[k] = it->second;
        seen[line] = static_cast<std::uint32_t>(k);
    }
    return next;
}

// The head's two steps, plain and (where built) four places at a time, on
// hand-worked cases: values on both sides of the top bit (which the vector
// code flips to compare as signed), the never-used-again time, ends inside a
// group of four and at the last place; then the vector steps against the plain
// ones on random heads of the same awkward values.
struct HeadSteps {
    const char* name;
    std::uint32_t (*find)(const std::uint32_t*, std::uint32_t);
    std::uint32_t (*carry)(std::uint32_t*, std::uint32_t, std::uint32_t);
    sim::opthead::Bounds (*bounds)(const std::uint32_t*);
};
std::vector<HeadSteps> headSteps() {
    std::vector<HeadSteps> steps{
        {"plain", &sim::opthead::findPlain, &sim::opthead::carryPlain, &sim::opthead::boundsPlain}};
#ifdef SIM_OPT_HEAD_SSE2
    steps.push_back({"vector", &sim::opthead::findVector, &sim::opthead::carryVector, &sim::opthead::boundsVector});
#endif
#ifdef SIM_OPT_HEAD_AVX2
    if (sim::opthead::kWide)
        steps.push_back({"wide", &sim::opthead::findVector, &sim::opthead::carryWide, &sim::opthead::boundsWide});
#endif
    return steps;
}

TEST(OptHead, CarriesTheLaterValueDownAndFindsTheFirstPlaceOfATime) {
    constexpr std::uint32_t kTop = 0x80000000u;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> values;  // the first places; the rest hold 0
        std::uint32_t end, carried;
        std::vector<std::uint32_t> after;
        std::uint32_t out;
    };
    const std::vector<Case> cases{
        {"mixed, end inside the second four", {5, 3, 9, 7, 2, 8}, 5, 4, {4, 3, 5, 7, 2, 8}, 9},
        {"nothing above the end", {5, 3}, 0, 4, {5, 3}, 4},
        {"across the top bit", {kTop - 1, kTop, 1}, 3, kTop - 2, {kTop - 2, kTop - 1, 1}, kTop},
        {"never used again passes all", {sim::kNever, 1, kTop + 1}, 3, kTop + 2, {kTop + 2, 1, kTop + 1}, sim::kNever},
        {"rising: each takes the one above", {2, 4, 6, 8, 10}, 5, 1, {1, 2, 4, 6, 8}, 10},
    };
    for (const HeadSteps& steps : headSteps()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(steps.name) + ": " + c.what);
            std::uint32_t head[sim::opthead::kPlaces] = {};
            std::copy(c.values.begin(), c.values.end(), head);
            EXPECT_EQ(steps.carry(head, c.end, c.carried), c.out);
            EXPECT_TRUE(std::equal(c.after.begin(), c.after.end(), head));
            EXPECT_TRUE(std::all_of(head + c.after.size(), std::end(head), [](std::uint32_t v) { return v == 0; }));
        }
        // The whole head, a value carried past every place of it.
        std::uint32_t head[sim::opthead::kPlaces];
        for (std::uint32_t j = 0; j < sim::opthead::kPlaces; ++j) head[j] = 100 + j;
        EXPECT_EQ(steps.carry(head, sim::opthead::kPlaces, 50), 100 + sim::opthead::kPlaces - 1) << steps.name;
        EXPECT_EQ(head[0], 50u) << steps.name;
        EXPECT_EQ(head[sim::opthead::kPlaces - 1], 100 + sim::opthead::kPlaces - 2) << steps.name;
        // Bounds: places holding 0 are not in use and not the earliest.
        EXPECT_EQ(steps.bounds(head).most, 100 + sim::opthead::kPlaces - 2) << steps.name;
        EXPECT_EQ(steps.bounds(head).lowLess1, 49u) << steps.name;
        std::uint32_t sparse[sim::opthead::kPlaces] = {};
        sparse[5] = kTop + 1;
        sparse[9] = kTop - 1;
        EXPECT_EQ(steps.bounds(sparse).most, kTop + 1) << steps.name;
        EXPECT_EQ(steps.bounds(sparse).lowLess1, kTop - 2) << steps.name;
        sparse[31] = sim::kNever;
        EXPECT_EQ(steps.bounds(sparse).most, sim::kNever) << steps.name;
        std::fill(std::begin(sparse), std::end(sparse), 0u);
        EXPECT_EQ(steps.bounds(sparse).lowLess1, ~0u) << steps.name;
        // Finding: the first of two equal places, the last place, none.
        head[7] = head[20] = 3;
        EXPECT_EQ(steps.find(head, 3), 7u) << steps.name;
        EXPECT_EQ(steps.find(head, head[sim::opthead::kPlaces - 1]), sim::opthead::kPlaces - 1) << steps.name;
        EXPECT_EQ(steps.find(head, 4), sim::opthead::kPlaces) << steps.name;
    }
    std::mt19937 random(17);
    const std::uint32_t awkward[] = {0, 1, 2, 3, kTop - 1, kTop, kTop + 1, sim::kNever - 1, sim::kNever};
    const std::vector<HeadSteps> steps = headSteps();
    for (int round = 0; round < 20000; ++round) {
        std::uint32_t head[sim::opthead::kPlaces];
        for (std::uint32_t& v : head) v = awkward[random() % std::size(awkward)];
        const std::uint32_t end = random() % (sim::opthead::kPlaces + 1);
        const std::uint32_t carried = awkward[random() % std::size(awkward)];
        const std::uint32_t time = awkward[random() % std::size(awkward)];
        std::uint32_t plain[sim::opthead::kPlaces];
        std::copy(std::begin(head), std::end(head), plain);
        const std::uint32_t plainOut = sim::opthead::carryPlain(plain, end, carried);
        for (const HeadSteps& s : steps) {
            std::uint32_t mine[sim::opthead::kPlaces];
            std::copy(std::begin(head), std::end(head), mine);
            ASSERT_EQ(s.find(head, time), sim::opthead::findPlain(head, time)) << s.name << " round " << round;
            ASSERT_EQ(s.carry(mine, end, carried), plainOut) << s.name << " round " << round;
            ASSERT_TRUE(std::equal(std::begin(mine), std::end(mine), plain)) << s.name << " round " << round;
            ASSERT_EQ(s.bounds(head).most, sim::opthead::boundsPlain(head).most) << s.name << " round " << round;
            ASSERT_EQ(s.bounds(head).lowLess1, sim::opthead::boundsPlain(head).lowLess1)
                << s.name << " round " << round;
        }
    }
}

// The fully associative OPT engine on its own: the head, segments of every
// size from one place to all of them, fed on the calling thread or through
// the pipeline of threads (with enough of them that the segments grow by less
// than double), in blocks of awkward lengths, on traces that make
// the chain run long (cycles larger than the stack), break it often (random
// reuse), reach deep (many lines, some used once) or hold links one time apart.
TEST(FullyAssociativeOpt, EveryCapacityEqualsTheReferenceForEverySegmentingAndThreading) {
    simtest::Trace mixed = simtest::localityTrace(60000, 21);
    {
        std::mt19937 random(4);
        for (auto& a : mixed)
            if (random() % 10 == 0) a = static_cast<std::uint32_t>(random() % 40000) << 4;
    }
    const std::vector<std::pair<const char*, simtest::Trace>> traces{
        {"cycle of 3000 lines", simtest::cyclicTrace(30000, 3000, 16)},
        {"random reuse of 4000 lines",
         [] {
             std::mt19937 random(9);
             simtest::Trace t(40000);
             for (auto& a : t) a = static_cast<std::uint32_t>(random() % 4000) << 4;
             return t;
         }()},
        {"locality with scattered lines", mixed},
        // Words of three lines each, picked at random: lines used one right
        // after the other have next uses one apart, the closest links there are.
        {"random words of three lines",
         [] {
             std::mt19937 random(13);
             simtest::Trace t;
             while (t.size() < 40000) {
                 const std::uint32_t word = static_cast<std::uint32_t>(random() % 700);
                 for (std::uint32_t k = 0; k < 3; ++k) t.push_back((3 * word + k) << 4);
             }
             return t;
         }()},
    };
    const std::vector<std::uint64_t> capacities{1, 2, 33, 34, 35, 100, 129, 500, 1999, 2999, 3000, 3001, 6000};
    for (const auto& [name, trace] : traces) {
        const std::vector<std::uint32_t> next = nextUses(trace, 4);
        std::vector<std::uint64_t> expected;
        for (std::uint64_t c : capacities)
            expected.push_back(simtest::referenceMisses(trace, {4, 1, c}, simtest::Replacement::Min));
        for (const std::uint64_t most : {std::uint64_t{34}, std::uint64_t{3001}, std::uint64_t{6000}}) {
            for (const std::uint64_t firstSegment : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{0}, most}) {
                for (const unsigned helpers : {0u, 1u, 4u, 12u}) {
                    SCOPED_TRACE(std::string(name) + ", " + std::to_string(most) + " lines, first segment " +
                                 std::to_string(firstSegment) + ", " + std::to_string(helpers) + " helpers");
                    sim::platform::TaskPool pool(helpers);
                    sim::FullyAssociativeOpt engine(most, &pool, helpers, firstSegment);
                    for (std::size_t k = 0; k < trace.size();) {
                        const std::size_t n = std::min<std::size_t>(trace.size() - k, 1 + (k * 7919) % 5000);
                        engine.consume(trace.data() + k, next.data() + k, n);
                        k += n;
                    }
                    engine.finish();
                    std::vector<std::uint64_t> within;
                    for (std::uint64_t c : capacities) within.push_back(std::min(c, most));
                    const std::vector<std::uint64_t> misses = engine.histogram().missesFor(within);
                    for (std::size_t c = 0; c < capacities.size(); ++c)
                        if (capacities[c] <= most) {
                            EXPECT_EQ(misses[c], expected[c]) << capacities[c] << " lines";
                        }
                }
            }
        }
    }
}

// The segmented LRU stack of the three Cs, fed alone: every segment size from
// one line up, segments of one line and of many, past the few lines on top, on
// traces that hit at every depth (cycles a little larger than a size, random
// reuse, locality with lines used once).
TEST(FewSizesLru, EverySizeEqualsTheReferenceForEverySegmenting) {
    simtest::Trace mixed = simtest::localityTrace(40000, 23);
    {
        std::mt19937 random(5);
        for (auto& a : mixed)
            if (random() % 10 == 0) a = static_cast<std::uint32_t>(random() % 40000) << 4;
    }
    simtest::Trace reuse(40000);
    {
        std::mt19937 random(11);
        for (auto& a : reuse) a = static_cast<std::uint32_t>(random() % (random() % 2 ? 12 : 3000)) << 4;
    }
    const std::vector<std::pair<const char*, simtest::Trace>> traces{
        {"cycle of 9 lines", simtest::cyclicTrace(20000, 9, 16)},
        {"cycle of 3000 lines", simtest::cyclicTrace(30000, 3000, 16)},
        {"random reuse near and far", reuse},
        {"locality with scattered lines", mixed},
    };
    const std::vector<std::vector<std::uint64_t>> segmentings{
        {1}, {3}, {8}, {1, 2, 3}, {4, 8, 9, 10}, {2, 7, 33, 100, 2999}, {16, 3001}};
    for (const auto& [name, trace] : traces) {
        for (const std::vector<std::uint64_t>& sizes : segmentings) {
            SCOPED_TRACE(std::string(name) + ", largest size " + std::to_string(sizes.back()));
            sim::FewSizesLru engine(4, sizes);
            for (std::size_t k = 0; k < trace.size();) {
                const std::size_t n = std::min<std::size_t>(trace.size() - k, 1 + (k * 7919) % 5000);
                engine.consume(trace.data() + k, nullptr, n);
                k += n;
            }
            engine.finish();
            for (std::uint64_t c : sizes)
                EXPECT_EQ(engine.missesAt(c), simtest::referenceMisses(trace, {4, 1, c}, simtest::Replacement::Lru))
                    << c << " lines";
        }
    }
}

}  // namespace
