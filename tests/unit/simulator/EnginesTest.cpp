// The pieces under the engines: each per-set step fed alone, the per-line hash
// map, histograms into miss counts, and counts that do not depend on how many
// threads share the work.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <list>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "ReferenceCache.h"
#include "Traces.h"
#include "simulator/engines/DirectMappedStep.h"
#include "simulator/engines/DistinctLines.h"
#include "simulator/engines/Engine.h"
#include "simulator/engines/FewSizesLru.h"
#include "simulator/engines/FullyAssociativeLru.h"
#include "simulator/engines/FullyAssociativeOpt.h"
#include "simulator/engines/LineMap.h"
#include "simulator/engines/LruChunkMerge.h"
#include "simulator/engines/LruChunkSummary.h"
#include "simulator/engines/LruGeneralStep.h"
#include "simulator/engines/LruNarrowWideStep.h"
#include "simulator/engines/LruSetGrid.h"
#include "simulator/engines/LruTwoWayStep.h"
#include "simulator/engines/LruVectorStep.h"
#include "simulator/engines/LruWideStep.h"
#include "simulator/engines/LruWindow.h"
#include "simulator/engines/MarkCounter.h"
#include "simulator/engines/OptBlockStack.h"
#include "simulator/engines/OptGeneralStep.h"
#include "simulator/engines/OptHead.h"
#include "simulator/engines/OptTwoWayStep.h"
#include "simulator/engines/SetGridOneSet.h"
#include "simulator/engines/SetGridWide.h"
#include "simulator/input/LineIndexTable.h"
#include "simulator/platform/TaskPool.h"
#include "simulator/program/CommandLine.h"
#include "simulator/run/Plan.h"
#include "simulator/run/Simulation.h"

namespace {

// `trace` with about one reference in `oneIn` sent to a random one of `lines`
// lines of 16 bytes: locality with reuse far back and lines used once.
simtest::Trace withScatteredLines(simtest::Trace trace, unsigned seed, unsigned oneIn, unsigned lines) {
    std::mt19937 random(seed);
    for (auto& a : trace)
        if (random() % oneIn == 0) a = static_cast<std::uint32_t>(random() % lines) << 4;
    return trace;
}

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

// A step on a table of narrow entries (SetEntry.h), as stepMisses: LRU, any depth.
template <class Step>
std::vector<std::uint64_t> narrowStepMisses(const simtest::Trace& trace, unsigned lineLog2, unsigned setsLog2,
                                            unsigned ways) {
    std::vector<std::uint16_t> table((std::size_t{1} << setsLog2) * ways, 0);
    sim::DepthHistogram histogram{std::vector<std::uint64_t>(ways, 0), trace.size()};
    const sim::NarrowTableView view{table.data(), (1u << setsLog2) - 1, setsLog2, histogram.hits.data()};
    for (const std::uint32_t address : trace) Step::apply(view, ways, sim::lineOf(address, lineLog2), 0);
    std::vector<std::uint64_t> capacities;
    for (std::uint64_t a = 1; a <= ways; ++a) capacities.push_back(a);
    return histogram.missesFor(capacities);
}

#if defined(SIM_LRU_WIDE_STEPS)
std::vector<std::uint64_t> narrowWideStepMisses(const simtest::Trace& trace, unsigned lineLog2, unsigned setsLog2,
                                                unsigned ways) {
    if (__builtin_cpu_supports("avx2"))
        return narrowStepMisses<sim::LruNarrowWideStep>(trace, lineLog2, setsLog2, ways);
    return narrowStepMisses<sim::LruGeneralStep<16>>(trace, lineLog2, setsLog2, ways);
}
#endif

// Narrow entries where the tags just fit (15 bits) and where they are short,
// on lines whose tags differ only in their highest bit, at the top of the
// 32-bit range and in the last set.
TEST(SetSteps, NarrowStepsGiveTheReferenceMissesAtTheEdgesOfTheTag) {
    struct NarrowCase {
        const char* name;
        std::vector<std::uint64_t> (*misses)(const simtest::Trace&, unsigned, unsigned, unsigned);
        unsigned ways;
    };
    const std::vector<NarrowCase> steps {
        {"LruGeneralStep<16>", &narrowStepMisses<sim::LruGeneralStep<16>>, 16},
            {"LruGeneralStep<0>", &narrowStepMisses<sim::LruGeneralStep<0>>, 12},
#if defined(__SSE2__)
            {"LruNarrowVectorStep<8>", &narrowStepMisses<sim::LruNarrowVectorStep<8>>, 8},
            {"LruNarrowVectorStep<16>", &narrowStepMisses<sim::LruNarrowVectorStep<16>>, 16},
#endif
#if defined(SIM_LRU_WIDE_STEPS)
            {"LruNarrowWideStep", &narrowWideStepMisses, 16},
#endif
    };
    struct Shape {
        unsigned lineLog2, setsLog2;
    };
    for (const Shape shape : {Shape{4, 13}, Shape{0, 17}, Shape{4, 20}, Shape{6, 25}}) {
        ASSERT_TRUE(sim::narrowEntriesFit(shape.lineLog2, shape.setsLog2));
        const simtest::Trace trace = simtest::tagEdgeTrace(20000, 41 + shape.setsLog2, shape.lineLog2, shape.setsLog2);
        for (const NarrowCase& step : steps) {
            const std::vector<std::uint64_t> misses = step.misses(trace, shape.lineLog2, shape.setsLog2, step.ways);
            for (unsigned a = 1; a <= step.ways; ++a)
                EXPECT_EQ(misses[a - 1], simtest::referenceMisses(trace, {shape.lineLog2, 1u << shape.setsLog2, a},
                                                                  simtest::Replacement::Lru))
                    << step.name << ", lines of 2^" << shape.lineLog2 << " bytes, 2^" << shape.setsLog2 << " sets, "
                    << a << " ways kept";
        }
    }
    // One bit more of tag than narrow entries hold.
    EXPECT_FALSE(sim::narrowEntriesFit(4, 12));
    EXPECT_FALSE(sim::narrowEntriesFit(0, 16));
}

// One pass of a grid level of one set, against a plain LRU stack: the hits at
// every depth, the lines kept (in order, where the pass tells) and the set
// left behind. Passes are cut into C segments side by side; the lines are
// chosen so that segments begin on the line the one before ended with (found
// on top, it is not kept), hold fewer distinct lines than the ways or more,
// and end between. pass(lines, count, hits) gives how many it kept, or -1.
template <unsigned W, class View, class Pass>
void checkOneSetPasses(const std::string& name, std::size_t C, const View& view, Pass pass) {
    std::mt19937 random(static_cast<unsigned>(C * 100 + W));
    std::vector<std::uint32_t> stack;  // the reference, most recent first
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, C * 16 * W - 1, C * 16 * W, C * 16 * W + 1,
                                    C * 16 * W + C - 1, std::size_t{5000}, std::size_t{5003}}) {
        // Lines of few distinct values, or many, by turns from pass to pass.
        const std::uint32_t distinct = count % 2 ? W / 2 + 1 : 3 * W;
        std::vector<std::uint32_t> lines(count + sim::SetGridPart::kAhead);
        for (std::uint32_t& line : lines) line = 0x7F00u + random() % distinct;
        const std::size_t length = C > 1 ? count / C : 0;
        for (std::size_t c = 1; c < C && length > 0; ++c) lines[c * length] = lines[c * length - 1];
        if (count > 2) lines[count - 1] = 0x7FFF;  // the largest line a narrow entry holds at 2^0 sets
        std::vector<std::uint64_t> expectedHits(W, 0), hits(W, 0);
        std::vector<std::uint32_t> expectedKept;
        for (std::size_t k = 0; k < count; ++k) {
            const auto at = std::find(stack.begin(), stack.end(), lines[k]);
            const std::size_t d = at == stack.end() ? W : static_cast<std::size_t>(at - stack.begin());
            if (d < W) ++expectedHits[d];
            if (d != 0) expectedKept.push_back(lines[k]);
            if (at != stack.end()) stack.erase(at);
            stack.insert(stack.begin(), lines[k]);
            if (stack.size() > W) stack.pop_back();
        }
        const std::ptrdiff_t kept = pass(lines.data(), count, hits.data());
        const std::string where = name + ", " + std::to_string(C) + " segments, " + std::to_string(count) + " lines";
        EXPECT_EQ(hits, expectedHits) << where;
        if (kept >= 0) {
            lines.resize(static_cast<std::size_t>(kept));
            EXPECT_EQ(lines, expectedKept) << where;
        }
        for (unsigned w = 0; w < W; ++w)
            EXPECT_EQ(view.words[w], w < stack.size() ? sim::entryIn(view, stack[w], 0) : 0) << where << ", way " << w;
    }
}

// The pass of one step, in C segments for each C.
template <class One, class View, std::size_t... Cs>
void checkOneSetStep(const char* name) {
    (
        [&] {
            std::vector<std::remove_pointer_t<decltype(View::words)>> words(One::kWays, 0);
            View view{};
            view.words = words.data();
            checkOneSetPasses<One::kWays>(
                name, Cs, view, [&](std::uint32_t* lines, std::size_t count, std::uint64_t* hits) {
                    View v = view;
                    v.hits = hits;
                    return static_cast<std::ptrdiff_t>(sim::oneSetPass<One, Cs>(v, lines, count));
                });
        }(),
        ...);
}

TEST(SetGridOneSet, SegmentsSideBySideGiveWhatOneChainGives) {
#if defined(__SSE2__)
    checkOneSetStep<sim::LruVectorStep<4>, sim::SetTableView, 1, 2, 4>("LruVectorStep<4>");
    checkOneSetStep<sim::LruVectorStep<8>, sim::SetTableView, 1, 2, 3>("LruVectorStep<8>");
    checkOneSetStep<sim::LruVectorStep<16>, sim::SetTableView, 2>("LruVectorStep<16>");
    checkOneSetStep<sim::LruNarrowVectorStep<16>, sim::NarrowTableView, 2, 3>("LruNarrowVectorStep<16>");
    checkOneSetStep<sim::LruNarrowVectorStep<8>, sim::NarrowTableView, 4>("LruNarrowVectorStep<8>");
#endif
#if defined(SIM_LRU_WIDE_STEPS)
    // The AVX2 passes only as the grid's walk over one level calls them (in
    // their own segments), which tells the hits and the set, not the lines kept.
    if (__builtin_cpu_supports("avx2")) {
        const auto checkWide = [](auto ways, std::size_t segments) {
            constexpr unsigned W = decltype(ways)::value;
            std::vector<std::uint32_t> words(W, 0);
            const sim::SetTableView view{words.data(), 0, nullptr};
            const sim::SetGridPart::Walk walk = sim::wideWalk(W);
            ASSERT_NE(walk, nullptr);
            checkOneSetPasses<W>("LruWideStep<" + std::to_string(W) + ">", segments, view,
                                 [&](std::uint32_t* lines, std::size_t count, std::uint64_t* hits) {
                                     const sim::SetGridPart::Level level{words.data(), 0, nullptr};
                                     walk(&level, 1, hits, W, lines, count, count);
                                     return std::ptrdiff_t{-1};
                                 });
        };
        checkWide(std::integral_constant<unsigned, 8>{}, sim::LruWideStep<8>::kSegments);
        checkWide(std::integral_constant<unsigned, 16>{}, sim::LruWideStep<16>::kSegments);
    }
#endif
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
    // Tags that fill 16 bits at 2^12 sets, one level short of narrow
    // entries, and 15 at 2^13, where they just fit.
    traces["tagEdge12"] = simtest::tagEdgeTrace(8000, 34, 4, 12);
    traces["tagEdge13"] = simtest::tagEdgeTrace(8000, 35, 4, 13);
    traces["runs"] = [] {
        simtest::Trace out;
        for (const std::uint32_t a : simtest::localityTrace(3000, 33)) out.insert(out.end(), 1 + a % 5, a);
        return out;
    }();
    const std::vector<GridCase> grids{
        {"locality", 4, 0, 10},  {"locality", 4, 5, 3},   {"sharedSets", 4, 0, 9}, {"stride", 4, 0, 8},
        {"runs", 2, 0, 7},       {"runs", 0, 1, 6},       {"locality", 6, 3, 1},   {"sharedSets", 32, 0, 1},
        {"tagEdge12", 4, 11, 4}, {"tagEdge13", 4, 10, 5},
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

// Filled to half its slots and, dense, to three quarters, with keys erased
// between insertions (whose probe runs then close up), against a plain map.
TEST(LineMap, KeepsEveryValueThroughGrowthIncludingTheExtremeKeys) {
    for (const bool dense : {false, true}) {
        SCOPED_TRACE(dense ? "dense" : "half full");
        sim::LineMap map(1, dense);
        std::map<std::uint32_t, std::uint32_t> expected;
        std::vector<std::uint32_t> keys;
        std::mt19937 random(5);
        for (std::uint32_t k = 0; k < 50000; ++k) {
            const std::uint32_t key = k < 2 ? (k ? 0xFFFFFFFFu : 0u) : static_cast<std::uint32_t>(random() % 200000);
            bool inserted = false;
            std::uint32_t& v = map.at(key, k, inserted);
            EXPECT_EQ(inserted, expected.count(key) == 0);
            if (!inserted) {
                EXPECT_EQ(v, expected[key]);
            }
            v = k;
            expected[key] = k;
            keys.push_back(key);
            if (k % 5 == 4) {
                const std::uint32_t gone = keys[random() % keys.size()];
                map.erase(gone);
                expected.erase(gone);
                EXPECT_EQ(map.find(gone), nullptr);
            }
        }
        EXPECT_EQ(map.size(), expected.size());
        std::size_t seen = 0;
        map.forEach([&](std::uint32_t key, std::uint32_t value) {
            ++seen;
            EXPECT_EQ(value, expected.at(key));
        });
        EXPECT_EQ(seen, expected.size());
        for (const auto& [key, value] : expected) {
            const std::uint32_t* found = map.find(key);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, value);
        }
    }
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
// last first), each with its own bitmap and hash set, count once joined what
// one counter counts; with blocks short enough that every share sees lines
// that the others see too, and page budgets small enough that lines go to
// the hash sets.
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
        std::vector<std::unique_ptr<sim::DistinctLines>> shares;
        for (unsigned s = 0; s < c.shares; ++s)
            shares.push_back(std::make_unique<sim::DistinctLines>(smallest, c.pages, s, c.shares));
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

// The lines that every size of a fully associative range is a multiple of,
// which lets its OPT stack keep blocks as sets; sizes in lines are rounded down.
TEST(Plan, AFullyAssociativeRangeKnowsTheLinesEverySizeIsAMultipleOf) {
    struct Case {
        std::vector<std::string> range;
        std::uint64_t granule;
    };
    const std::vector<Case> cases{
        {{"-l4", "-i512", "-M524288"}, 32},  // steps of 32 lines
        {{"-l5", "-i1024", "-M65536"}, 32}, {{"-l4", "-i256", "-M2097152"}, 16},
        {{"-l0", "-i171", "-M1710"}, 171},  {{"-l4", "-i24", "-M480"}, 1},  // 1, 3, 4, 6, ... lines
        {{"-l4", "-i528", "-M528"}, 33},                                    // one size only
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"ruravidure", "-ft.bin", "-Ropt", "-Cfa"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const auto plan = sim::makePlan(sim::parseCommandLine(args).options);
        ASSERT_TRUE(plan.ok()) << plan.message();
        ASSERT_EQ(plan->groups.size(), 1u);
        EXPECT_EQ(plan->groups[0].granule, c.granule) << c.range[1];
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
// The eight-wide code has the whole step only, which the plain steps check
// (OptHead.WholeStep...): it has no carry of its own here.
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
        steps.push_back({"wide", &sim::opthead::findVector, &sim::opthead::carryVector, &sim::opthead::boundsWide});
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

// The whole step of one reference over 32 places, in each build of it,
// against the plain steps one after the other: the line's place found and
// given the carried value, or the value carried past every place; places not
// in use (0) left as they are; and the bounds afterwards. Times of the line
// are drawn from the places themselves half the time, so that it is found at
// every depth, in every group of eight.
struct WholeStep {
    const char* name;
    sim::opthead::Step (*step)(std::uint32_t*, std::uint32_t, std::uint32_t);
};
std::vector<WholeStep> wholeSteps() {
    std::vector<WholeStep> steps{{"plain", &sim::opthead::stepPlain<true>}};
#ifdef SIM_OPT_HEAD_SSE2
    steps.push_back({"vector", &sim::opthead::stepVector<true>});
#endif
#ifdef SIM_OPT_HEAD_AVX2
    if (sim::opthead::kWide) steps.push_back({"wide", &sim::opthead::stepWide<true>});
#endif
    steps.push_back({"chosen", &sim::opthead::step<true>});
    return steps;
}

TEST(OptHead, WholeStepEqualsFindCarryAndBoundsOneAfterTheOther) {
    constexpr std::uint32_t kPlaces = sim::opthead::kPlaces;
    constexpr std::uint32_t kTop = 0x80000000u;
    // Hand-worked: the line at place 9 (the second eight), carried 4 over 5, 3, 9, ...
    std::uint32_t worked[kPlaces] = {5, 3, 9, 7, 2, 8, 6, 1, 11, 20, 10};
    for (const WholeStep& w : wholeSteps()) {
        std::uint32_t places[kPlaces];
        std::copy(std::begin(worked), std::end(worked), places);
        const sim::opthead::Step s = w.step(places, 20, 4);
        EXPECT_EQ(s.at, 9u) << w.name;
        const std::uint32_t after[] = {4, 3, 5, 7, 2, 8, 6, 1, 9, 11, 10};
        EXPECT_TRUE(std::equal(std::begin(after), std::end(after), places)) << w.name;
        EXPECT_TRUE(std::all_of(places + std::size(after), std::end(places), [](std::uint32_t v) { return v == 0; }))
            << w.name;
        EXPECT_EQ(s.bounds.most, 11u) << w.name;
        EXPECT_EQ(s.bounds.lowLess1, 0u) << w.name;
        // Not found: carried past all, places not in use untouched.
        std::copy(std::begin(worked), std::end(worked), places);
        EXPECT_EQ(w.step(places, 12, 4).at, kPlaces) << w.name;
        std::copy(std::begin(worked), std::end(worked), places);
        EXPECT_EQ(w.step(places, 12, 4).out, 20u) << w.name;
        EXPECT_EQ(places[11], 0u) << w.name;
    }
    std::mt19937 random(23);
    const std::uint32_t awkward[] = {0, 1, 2, 3, kTop - 1, kTop, kTop + 1, sim::kNever - 1, sim::kNever};
    const std::vector<WholeStep> steps = wholeSteps();
    for (int round = 0; round < 20000; ++round) {
        std::uint32_t places[kPlaces];
        for (std::uint32_t& v : places)
            v = random() % 4 == 0 ? 0 : awkward[random() % std::size(awkward)] + random() % 3;
        const std::uint32_t carried = awkward[random() % std::size(awkward)];
        const std::uint32_t time =
            random() % 2 ? places[random() % kPlaces] | 1 : awkward[random() % std::size(awkward)] | 1;
        std::uint32_t plain[kPlaces];
        std::copy(std::begin(places), std::end(places), plain);
        const std::uint32_t at = sim::opthead::findPlain(plain, time);
        const std::uint32_t out = sim::opthead::carryPlain(plain, at, carried);
        if (at < kPlaces) plain[at] = out;
        const sim::opthead::Bounds bounds = sim::opthead::boundsPlain(plain);
        for (const WholeStep& w : steps) {
            std::uint32_t mine[kPlaces];
            std::copy(std::begin(places), std::end(places), mine);
            const sim::opthead::Step s = w.step(mine, time, carried);
            ASSERT_EQ(s.at, at) << w.name << " round " << round;
            if (at == kPlaces) {
                ASSERT_EQ(s.out, out) << w.name << " round " << round;
            }
            ASSERT_TRUE(std::equal(std::begin(mine), std::end(mine), plain)) << w.name << " round " << round;
            ASSERT_EQ(s.bounds.most, bounds.most) << w.name << " round " << round;
            ASSERT_EQ(s.bounds.lowLess1, bounds.lowLess1) << w.name << " round " << round;
        }
        // The step that is told the time is not there, where it is not.
        if (at == kPlaces) {
            std::uint32_t mine[kPlaces];
            std::copy(std::begin(places), std::end(places), mine);
            const sim::opthead::Step s = sim::opthead::step<true, false>(mine, time, carried);
            ASSERT_EQ(s.at, kPlaces) << "round " << round;
            ASSERT_EQ(s.out, out) << "round " << round;
            ASSERT_TRUE(std::equal(std::begin(mine), std::end(mine), plain)) << "round " << round;
            ASSERT_EQ(s.bounds.most, bounds.most) << "round " << round;
            ASSERT_EQ(s.bounds.lowLess1, bounds.lowLess1) << "round " << round;
        }
    }
}

// Traces for the fully associative OPT engine that make the chain run long
// (cycles larger than the stack), break it often (random reuse), reach deep
// (many lines, some used once) or hold links one time apart.
const std::vector<std::pair<const char*, simtest::Trace>>& optStackTraces() {
    static const std::vector<std::pair<const char*, simtest::Trace>> traces = [] {
        const simtest::Trace mixed = withScatteredLines(simtest::localityTrace(60000, 21), 4, 10, 40000);
        return std::vector<std::pair<const char*, simtest::Trace>>{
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
    }();
    return traces;
}

// Runs the engine over the trace in blocks of awkward lengths; its misses at `capacities`.
std::vector<std::uint64_t> optEngineMisses(sim::FullyAssociativeOpt& engine, const simtest::Trace& trace,
                                           const std::vector<std::uint32_t>& next,
                                           const std::vector<std::uint64_t>& capacities) {
    for (std::size_t k = 0; k < trace.size();) {
        const std::size_t n = std::min<std::size_t>(trace.size() - k, 1 + (k * 7919) % 20000);
        engine.consume(trace.data() + k, next.data() + k, n);
        k += n;
    }
    engine.finish();
    return engine.histogram().missesFor(capacities);
}

// Each engine of the grid (stacks of `mosts` lines, first segments, helpers;
// all with the granule given) on each trace, against the reference at the
// capacities no deeper than its stack.
constexpr std::uint64_t kWholeStack = ~std::uint64_t{0};  // a first segment as deep as the stack
void checkOptEngines(const std::vector<std::uint64_t>& capacities, const std::vector<std::uint64_t>& mosts,
                     const std::vector<std::uint64_t>& firstSegments, std::uint64_t granule) {
    for (const auto& [name, trace] : optStackTraces()) {
        const std::vector<std::uint32_t> next = nextUses(trace, 4);
        std::vector<std::uint64_t> expected;
        for (std::uint64_t c : capacities)
            expected.push_back(simtest::referenceMisses(trace, {4, 1, c}, simtest::Replacement::Min));
        for (const std::uint64_t most : mosts) {
            for (std::uint64_t firstSegment : firstSegments) {
                if (firstSegment == kWholeStack) firstSegment = most;
                for (const unsigned helpers : {0u, 1u, 4u, 12u}) {
                    SCOPED_TRACE(std::string(name) + ", " + std::to_string(most) + " lines, first segment " +
                                 std::to_string(firstSegment) + ", " + std::to_string(helpers) + " helpers");
                    sim::platform::TaskPool pool(helpers);
                    sim::FullyAssociativeOpt engine(most, &pool, helpers, firstSegment, granule);
                    std::vector<std::uint64_t> within;
                    for (std::uint64_t c : capacities) within.push_back(std::min(c, most));
                    const std::vector<std::uint64_t> misses = optEngineMisses(engine, trace, next, within);
                    for (std::size_t c = 0; c < capacities.size(); ++c)
                        if (capacities[c] <= most) {
                            EXPECT_EQ(misses[c], expected[c]) << capacities[c] << " lines";
                        }
                }
            }
        }
    }
}

// The fully associative OPT engine on its own: the head, segments of every
// size from one place to all of them, fed on the calling thread or through
// the pipeline of threads (one stage of several segments, or up to 12 stages
// of one each), in blocks of awkward lengths, on each of the traces above.
TEST(FullyAssociativeOpt, EveryCapacityEqualsTheReferenceForEverySegmentingAndThreading) {
    checkOptEngines({1, 2, 33, 34, 35, 100, 129, 500, 1999, 2999, 3000, 3001, 6000}, {34, 3001, 3008, 6000},
                    {1, 7, 0, kWholeStack}, 1);
}

// The engine with its blocks as sets, as a run whose sizes are all whole
// blocks of 32 lines has it: the head, segments from one block to all of them
// (a first segment asked shorter than a block gets one), on the calling
// thread or the pipeline, equal to the reference at every whole block.
TEST(FullyAssociativeOpt, BlocksAsSetsEqualTheReferenceAtEveryWholeBlock) {
    checkOptEngines({32, 64, 96, 160, 1024, 2976, 3008, 6016}, {32, 64, 3008, 6016}, {1, 40, 0, kWholeStack}, 32);
}

// One segment of the OPT stack alone, deep enough for three levels of bounds
// (more than 32 x 32 blocks of 32 places), against the plain walk down a list
// of values: the place of every line found, and what is carried out of a
// segment that is full. The first lines fill it in order; then reuse at
// random, of old lines and new ones, moves values at every depth.
TEST(OptBlockStack, EveryPlaceEqualsAPlainWalkThroughThreeLevelsOfBounds) {
    struct PlainStack {
        std::vector<std::uint32_t> values;
        std::uint64_t room;
        std::uint64_t reference(std::uint32_t time, std::uint32_t carried, std::uint32_t& spill, bool& spilled) {
            spilled = false;
            for (std::size_t k = 0; k < values.size(); ++k) {
                if (values[k] == time) {
                    values[k] = carried;
                    return k;
                }
                if (values[k] > carried) std::swap(values[k], carried);
            }
            if (values.size() == room) {
                spill = carried;
                spilled = true;
                return sim::OptBlockStack::kAbsent;
            }
            values.push_back(carried);
            return sim::OptBlockStack::kAbsent;
        }
    };
    constexpr std::uint32_t kLines = 36000;
    simtest::Trace trace;
    for (std::uint32_t line = 0; line < kLines; ++line) trace.push_back(line << 4);
    std::mt19937 random(17);
    while (trace.size() < 2 * kLines)
        trace.push_back(static_cast<std::uint32_t>(random() % (kLines + kLines / 8)) << 4);
    const std::vector<std::uint32_t> next = nextUses(trace, 4);
    for (const std::uint64_t room : {std::uint64_t{2 * kLines}, std::uint64_t{33000}, std::uint64_t{12000}}) {
        SCOPED_TRACE("room " + std::to_string(room));
        PlainStack plain{{}, room};
        sim::OptBlockStack stack(room);
        // The engine keeps the top apart: what reaches the segment is the old top.
        std::uint32_t top = next[0];
        std::uint64_t found = 0, spills = 0;
        for (std::uint32_t t = 1; t < trace.size(); ++t) {
            const std::uint32_t carried = top;
            top = next[t];
            if (carried == t) continue;  // the line was on top
            std::uint32_t plainSpill = 0, spill = 0;
            bool plainSpilled = false, spilled = false;
            const std::uint64_t expected = plain.reference(t, carried, plainSpill, plainSpilled);
            ASSERT_EQ(stack.reference(t, carried, spill, spilled), expected) << "time " << t;
            ASSERT_EQ(spilled, plainSpilled) << "time " << t;
            if (spilled) {
                ASSERT_EQ(spill, plainSpill) << "time " << t;
            }
            ASSERT_EQ(stack.size(), plain.values.size()) << "time " << t;
            found += expected != sim::OptBlockStack::kAbsent;
            spills += spilled;
        }
        // The walk went deep and, where the room is short, out of the bottom.
        EXPECT_GT(found, kLines / 2);
        EXPECT_EQ(spills > 0, room < 2 * kLines);
    }
}

// As sets, a line found in the last block while that is not yet full, with a
// value carried in that is later than every other value there: it must take
// the line's place among the places in use, where the line's next reference
// finds it, not go past them.
TEST(OptBlockStack, AsSetsALineFoundInTheLastBlockNotFullKeepsTheValueCarriedIn) {
    constexpr std::uint64_t kAbsent = sim::OptBlockStack::kAbsent;
    sim::OptBlockStack stack(64, true);
    std::uint32_t spill = 0;
    bool spilled = false;
    // The first block: lines next used at 20001 .. 20032; then a line next
    // used at 40, for which the first block gives up 20032 to the second.
    for (std::uint32_t t = 1; t <= 32; ++t) ASSERT_EQ(stack.reference(t, 20000 + t, spill, spilled), kAbsent);
    ASSERT_EQ(stack.reference(33, 40, spill, spilled), kAbsent);
    ASSERT_EQ(stack.reference(40, 30000, spill, spilled), 31u);
    // The first block's other lines again, next used at 40001 .. 40031.
    for (std::uint32_t t = 20001; t <= 20031; ++t) ASSERT_EQ(stack.reference(t, t + 20000, spill, spilled), 31u);
    // The second block's line, its value carried in past the first block.
    EXPECT_EQ(stack.reference(20032, 50000, spill, spilled), 63u);
    // The first block's lines once more, then the second block's line again.
    ASSERT_EQ(stack.reference(30000, 70000, spill, spilled), 31u);
    for (std::uint32_t t = 40001; t <= 40031; ++t) ASSERT_EQ(stack.reference(t, t + 40000, spill, spilled), 31u);
    EXPECT_EQ(stack.reference(50000, 60000, spill, spilled), 63u);
    EXPECT_EQ(stack.size(), 33u);
    EXPECT_FALSE(spilled);
}

// The same segment with its blocks as sets, fed by a head of 32 values as the
// engine's head of sets feeds it, against plain sets: the line's block takes
// the carried value for its time, each block above it whose latest value is
// later gives that one up for it, and what is left takes the next free place.
// Every line comes again, in another order, so that the first ones have next
// uses in no order and blocks not yet full give up their latest values too.
TEST(OptBlockStack, AsSetsEveryBlockEqualsPlainSets) {
    constexpr std::uint32_t kLines = 6000, kPlaces = 32;
    simtest::Trace trace;
    for (std::uint32_t line = 0; line < kLines; ++line) trace.push_back(line << 4);
    std::mt19937 random(23);
    std::vector<std::uint32_t> again(trace.begin(), trace.end());
    std::shuffle(again.begin(), again.end(), random);
    trace.insert(trace.end(), again.begin(), again.end());
    while (trace.size() < 3 * kLines)
        trace.push_back(static_cast<std::uint32_t>(random() % (kLines + kLines / 8)) << 4);
    const std::vector<std::uint32_t> next = nextUses(trace, 4);
    for (const std::uint64_t room : {std::uint64_t{2 * kLines}, std::uint64_t{3200}, std::uint64_t{96}}) {
        SCOPED_TRACE("room " + std::to_string(room));
        std::multiset<std::uint32_t> head;
        std::vector<std::multiset<std::uint32_t>> blocks;
        std::uint64_t size = 0;
        sim::OptBlockStack stack(room, true);
        std::uint64_t found = 0, shortSwaps = 0;  // shortSwaps: latest values given up by blocks not full
        for (std::uint32_t t = 0; t < trace.size(); ++t) {
            // The head: a "never" of its own for each line, one value again below it.
            const std::uint32_t value = next[t] == sim::kNever ? sim::FullyAssociativeOpt::kNeverFrom | t : next[t];
            if (head.count(t)) {
                head.erase(t);
                head.insert(value);
                continue;
            }
            head.insert(value);
            if (head.size() <= kPlaces) continue;
            std::uint32_t carried = *head.rbegin();
            head.erase(std::prev(head.end()));
            if (carried >= sim::FullyAssociativeOpt::kNeverFrom) carried = sim::kNever;
            std::uint32_t spill = 0;
            bool spilled = false;
            const std::uint64_t place = stack.reference(t, carried, spill, spilled);
            // The plain sets.
            std::uint64_t expected = sim::OptBlockStack::kAbsent;
            for (std::size_t b = 0; b < blocks.size() && expected == sim::OptBlockStack::kAbsent; ++b) {
                auto& block = blocks[b];
                if (block.count(t)) {
                    block.erase(block.find(t));
                    block.insert(carried);
                    expected = b * kPlaces + kPlaces - 1;
                } else if (*block.rbegin() > carried) {
                    const std::uint32_t latest = *block.rbegin();
                    block.erase(std::prev(block.end()));
                    block.insert(carried);
                    carried = latest;
                    shortSwaps += block.size() < kPlaces && latest != sim::kNever;
                }
            }
            ASSERT_EQ(place, expected) << "time " << t;
            found += expected != sim::OptBlockStack::kAbsent;
            if (expected == sim::OptBlockStack::kAbsent) {
                ASSERT_EQ(spilled, size == room) << "time " << t;
                if (spilled) {
                    ASSERT_EQ(spill, carried) << "time " << t;
                } else {
                    if (size++ % kPlaces == 0) blocks.emplace_back();
                    blocks.back().insert(carried);
                }
            }
            ASSERT_EQ(stack.size(), size) << "time " << t;
        }
        EXPECT_GT(found, 300u);
        EXPECT_GT(shortSwaps, 0u);
    }
}

// The segmented LRU stack of the three Cs, fed alone: every segment size from
// one line up, segments of one line and of many, past the few lines on top, on
// traces that hit at every depth (cycles a little larger than a size, random
// reuse, locality with lines used once).
TEST(FewSizesLru, EverySizeEqualsTheReferenceForEverySegmenting) {
    const simtest::Trace mixed = withScatteredLines(simtest::localityTrace(40000, 23), 5, 10, 40000);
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

// The chunked LRU stack fed alone, with windows below the lines referenced
// (chunks that leave a full window, resolved on helpers, and chunks of a few
// windows, stepped on the pool, that leave a full window or not), just above them, and
// far beyond them (as the three Cs of a wide grid ask for), whose tables and
// counts must grow with the lines and still give every size: sizes at, around
// and above the distinct lines, reuse at exactly a power-of-two distance,
// chunks of one line and of many, in order and on helpers; counted at every
// depth and by powers of two.
TEST(FullyAssociativeLru, EverySizeEqualsTheReferenceWhateverTheWindowAndDepths) {
    using Depths = sim::FullyAssociativeLru::Depths;
    const simtest::Trace scattered = withScatteredLines(simtest::localityTrace(30000, 31), 7, 8, 3000);
    const std::vector<std::pair<const char*, simtest::Trace>> traces{
        {"cycle of 1024 lines", simtest::cyclicTrace(12000, 1024, 16)},
        {"cycle of 3000 lines", simtest::cyclicTrace(15000, 3000, 16)},
        {"locality with scattered lines", scattered},
    };
    struct Shape {
        std::uint64_t window;
        std::size_t chunkLines;
        unsigned helpers;
    };
    const std::vector<Shape> shapes{{512, 3, 0},
                                    {512, 5000, 2},
                                    {1024, 3000, 2},
                                    {2048, 2500, 3},
                                    {16384, 1, 0},
                                    {16384, 777, 2},
                                    {std::uint64_t{1} << 20, 64, 0},
                                    {std::uint64_t{1} << 20, 5000, 3},
                                    {std::uint64_t{1} << 27, 4096, 2}};
    sim::platform::TaskPool pool(3);
    for (const auto& [name, trace] : traces) {
        const std::uint64_t distinct = simtest::referenceDistinctLines(trace, 4);
        ASSERT_LT(distinct, 16384u);
        std::map<std::uint64_t, std::uint64_t> reference;
        const auto expected = [&](const std::vector<std::uint64_t>& sizes) {
            std::vector<std::uint64_t> misses;
            for (std::uint64_t c : sizes) {
                if (!reference.count(c))
                    reference[c] = simtest::referenceMisses(trace, {4, 1, c}, simtest::Replacement::Lru);
                misses.push_back(reference[c]);
            }
            return misses;
        };
        for (const Shape& shape : shapes) {
            for (const Depths depths : {Depths::Every, Depths::PowersOfTwo}) {
                SCOPED_TRACE(std::string(name) + ", window " + std::to_string(shape.window) + ", chunks of " +
                             std::to_string(shape.chunkLines) + ", helpers " + std::to_string(shape.helpers) +
                             (depths == Depths::Every ? ", every depth" : ", powers of two"));
                std::vector<std::uint64_t> sizes;
                if (depths == Depths::Every)
                    sizes = {1, 2, 3, 511, 512, 1023, 1024, 1025, distinct - 1, distinct, distinct + 1, 16384};
                else
                    for (std::uint64_t c = 1; c <= 16384; c *= 2) sizes.push_back(c);
                sizes.erase(
                    std::remove_if(sizes.begin(), sizes.end(), [&](std::uint64_t c) { return c > shape.window; }),
                    sizes.end());
                sim::FullyAssociativeLru engine(4, shape.window, &pool, shape.helpers, shape.chunkLines, depths);
                for (std::size_t k = 0; k < trace.size();) {
                    const std::size_t n = std::min<std::size_t>(trace.size() - k, 1 + (k * 7919) % 3000);
                    engine.consume(trace.data() + k, nullptr, n);
                    k += n;
                }
                engine.finish();
                EXPECT_EQ(engine.missesFor(sizes), expected(sizes));
                // The counts follow the lines referenced, not the window.
                EXPECT_LT(engine.histogram().hits.size(), 16 * distinct);
            }
        }
    }
}

// A window that holds more lines than its first room for times: the room
// grows as the window fills, and the counts stay exact across the growth.
TEST(FullyAssociativeLru, TheWindowsRoomGrowsPastItsStartWithTheLinesHeld) {
    using Depths = sim::FullyAssociativeLru::Depths;
    const simtest::Trace trace = withScatteredLines(simtest::cyclicTrace(300000, 90000, 16), 3, 5, 120000);
    sim::platform::TaskPool pool(2);
    for (const unsigned helpers : {0u, 2u}) {
        for (const Depths depths : {Depths::Every, Depths::PowersOfTwo}) {
            SCOPED_TRACE(std::to_string(helpers) + " helpers" +
                         (depths == Depths::Every ? ", every depth" : ", powers of two"));
            std::vector<std::uint64_t> sizes{65536, 131072, std::uint64_t{1} << 20};
            if (depths == Depths::Every) sizes.insert(sizes.begin() + 1, 90000);
            std::vector<std::uint64_t> expected;
            for (std::uint64_t c : sizes)
                expected.push_back(simtest::referenceMisses(trace, {4, 1, c}, simtest::Replacement::Lru));
            sim::FullyAssociativeLru engine(4, std::uint64_t{1} << 20, &pool, helpers, 1 << 16, depths);
            engine.consume(trace.data(), nullptr, trace.size());
            engine.finish();
            EXPECT_EQ(engine.missesFor(sizes), expected);
        }
    }
}

// A window that no chunk can leave whole has its chunks merged in order by a
// stepper on the pool, while the feeding thread goes on filling chunks: with
// threads free, with one, and with none, where whoever waits for the stepper
// runs it; counts against the reference at every depth and by powers of two.
TEST(FullyAssociativeLru, ChunksSteppedOnThePoolGiveTheSameCountsWithOrWithoutFreeThreads) {
    using Depths = sim::FullyAssociativeLru::Depths;
    const simtest::Trace trace = withScatteredLines(simtest::localityTrace(40000, 17), 5, 7, 5000);
    const std::vector<std::uint64_t> sizes{1, 2, 8, 64, 512, 4096, 8192};
    std::vector<std::uint64_t> expected;
    for (std::uint64_t c : sizes)
        expected.push_back(simtest::referenceMisses(trace, {4, 1, c}, simtest::Replacement::Lru));
    for (const unsigned threads : {0u, 1u, 3u}) {
        sim::platform::TaskPool pool(threads);
        for (const Depths depths : {Depths::Every, Depths::PowersOfTwo}) {
            SCOPED_TRACE(std::to_string(threads) + " threads" +
                         (depths == Depths::Every ? ", every depth" : ", powers of two"));
            sim::FullyAssociativeLru engine(4, 8192, &pool, 3, 600, depths);
            for (std::size_t k = 0; k < trace.size();) {
                const std::size_t n = std::min<std::size_t>(trace.size() - k, 1 + (k * 104729) % 1500);
                engine.consume(trace.data() + k, nullptr, n);
                k += n;
            }
            engine.finish();
            EXPECT_EQ(engine.missesFor(sizes), expected);
        }
    }
}

// A window of hundreds of thousands of lines, whose room for times stops at a
// time for each line beyond them, so that it compacts often: against a plain
// LRU list, its hits and, at the end, its lines in order of last use.
TEST(FullyAssociativeLru, AWindowOfManyLinesKeepsItsOrderAcrossCompactions) {
    constexpr std::uint32_t kWindow = 400000;
    sim::LruWindow window(kWindow);
    std::list<std::uint32_t> plain;  // most recent first
    std::unordered_map<std::uint32_t, std::list<std::uint32_t>::iterator> where;
    std::mt19937 random(23);
    std::uint64_t hits = 0;
    std::uint64_t expectedHits = 0;
    for (std::uint32_t k = 0; k < 3000000; ++k) {
        // Mostly lines among the last few hundred thousand, some far beyond the window.
        const std::uint32_t line = k < 600000 ? k : random() % 8 == 0 ? random() % 2000000 : k - random() % 500000;
        hits += window.use(line);
        if (const auto found = where.find(line); found != where.end()) {
            ++expectedHits;
            plain.erase(found->second);
        } else if (plain.size() == kWindow) {
            where.erase(plain.back());
            plain.pop_back();
        }
        plain.push_front(line);
        where[line] = plain.begin();
    }
    EXPECT_EQ(hits, expectedHits);
    std::vector<std::uint32_t> lines;
    window.appendLines(lines);
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), plain.rbegin(), plain.rend()));
}

// Lines lifted out and admitted back in batches, as chunks merged in order do,
// in a window of so many lines that its compactions walk the line table and
// meet the lifted lines there, whose times the admission sets again: each
// lift's distance against the lines used since, counted plainly by time.
TEST(FullyAssociativeLru, AWindowOfManyLinesLiftedAndAdmittedKeepsItsDistancesAcrossCompactions) {
    constexpr std::uint32_t kWindow = 300000;
    constexpr std::uint32_t kBatch = 4000;
    constexpr std::uint32_t kRounds = 800;
    sim::LruWindow window(kWindow);
    // The plain stack: each line's last time, the times in it (a Fenwick tree), oldest first.
    std::vector<std::uint32_t> tree(kBatch * kRounds + 1, 0);
    const auto add = [&](std::uint32_t t, int d) {
        for (++t; t < tree.size(); t += t & (0u - t)) tree[t] += d;
    };
    const auto upTo = [&](std::uint32_t t) {  // times in the stack at or before t
        std::uint32_t n = 0;
        for (++t; t > 0; t -= t & (0u - t)) n += tree[t];
        return n;
    };
    std::unordered_map<std::uint32_t, std::uint32_t> lastUse;    // lines in the stack
    std::deque<std::pair<std::uint32_t, std::uint32_t>> byTime;  // (time, line), stale ones skipped
    std::mt19937 random(29);
    std::uint32_t now = 0;
    std::uint32_t newLines = 0;
    std::uint64_t lifted = 0;
    for (std::uint32_t round = 0; round < kRounds; ++round) {
        std::vector<std::uint32_t> batch;
        std::unordered_set<std::uint32_t> inBatch;
        while (batch.size() < kBatch) {
            const std::uint32_t pick = random() % 4;
            std::uint32_t line = newLines;
            if (pick < 2 && newLines > 0)
                line = newLines - 1 - random() % std::min<std::uint32_t>(newLines, 250000);
            else if (pick == 2 && newLines > 0)
                line = random() % newLines;
            if (line == newLines) ++newLines;
            if (inBatch.insert(line).second) batch.push_back(line);
        }
        for (const std::uint32_t line : batch) {
            std::uint32_t expected = 0;
            if (const auto at = lastUse.find(line); at != lastUse.end()) {
                expected = upTo(now) - upTo(at->second) + 1;
                add(at->second, -1);
                lastUse.erase(at);
                ++lifted;
            }
            ASSERT_EQ(window.lift(line, 0), expected) << "round " << round;
        }
        window.admit(batch.data(), batch.size());
        for (const std::uint32_t line : batch) {
            lastUse[line] = now;
            add(now, 1);
            byTime.emplace_back(now++, line);
        }
        while (lastUse.size() > kWindow) {
            const auto [time, line] = byTime.front();
            byTime.pop_front();
            if (const auto at = lastUse.find(line); at != lastUse.end() && at->second == time) {
                add(time, -1);
                lastUse.erase(at);
            }
        }
    }
    EXPECT_GT(lifted, std::uint64_t{kBatch} * kRounds / 2);
    std::vector<std::uint32_t> lines;
    window.appendLines(lines);
    std::vector<std::uint32_t> expected;
    for (const auto& [time, line] : byTime)
        if (const auto at = lastUse.find(line); at != lastUse.end() && at->second == time) expected.push_back(line);
    EXPECT_EQ(lines, expected);
}

// Chunks merged one after another into the window, against a plain LRU list
// counting every depth: chunks of fewer lines than the window, whose first
// references go back into it as its new top, while older lines fall out of a
// full window; and chunks of more lines than the window, whose tail is not the
// lines first referenced. Merged in one step, and in three (looked up in two
// parts, the later first, passed, then counted), as helpers merge the chunks
// of fewer lines.
TEST(FullyAssociativeLru, ChunksMergedInOrderGiveEveryDepthOfAPlainStack) {
    std::mt19937 random(41);
    std::vector<std::uint32_t> lines;
    for (std::size_t k = 0; k < 40000; ++k) {
        // Mostly the last few dozen lines, some among a few hundred, a few new.
        const std::uint32_t pick = random() % 16;
        std::uint32_t line = pick < 10   ? random() % 48
                             : pick < 15 ? random() % 400
                                         : 1000 + static_cast<std::uint32_t>(k);
        if (!lines.empty() && line == lines.back()) line = lines.back() + 1;  // never the line just used
        lines.push_back(line);
    }
    for (const bool inThreeSteps : {false, true}) {
        for (const std::uint32_t window : {64u, 100u}) {
            SCOPED_TRACE("window " + std::to_string(window) + (inThreeSteps ? ", in three steps" : ", in one"));
            std::vector<std::uint64_t> expected(window, 0);
            std::list<std::uint32_t> plain;  // most recent first
            for (const std::uint32_t line : lines) {
                const auto at = std::find(plain.begin(), plain.end(), line);
                const auto depth = static_cast<std::size_t>(std::distance(plain.begin(), at)) + 1;
                if (at != plain.end()) {
                    if (depth <= window) ++expected[depth - 1];
                    plain.erase(at);
                }
                plain.push_front(line);
            }
            sim::LruChunkSummariser summariser;
            sim::LruChunkSummary summary;
            sim::LruChunkMerge merge(window);
            merge.restart({});
            sim::LruChunkMerge::Found found;
            sim::MarkCounter marks;
            std::vector<std::uint64_t> hits(window, 0);
            std::size_t apart = 0;  // chunks merged in three steps
            const std::size_t chunkLengths[] = {10, 37, 90, 150, 500, 63};
            for (std::size_t k = 0, c = 0; k < lines.size(); ++c) {
                const std::size_t n = std::min(lines.size() - k, chunkLengths[c % std::size(chunkLengths)]);
                summariser.summarise(lines.data() + k, n, window, summary);
                k += n;
                if (!inThreeSteps || summary.tail.size() == window) {
                    merge.merge(summary, hits.data());
                    continue;
                }
                ++apart;
                merge.startFinding(summary, found);
                const std::size_t firsts = found.usedSince.size();
                merge.find(firsts / 2, firsts, found);
                merge.find(0, firsts / 2, found);
                merge.pass(summary, found);
                marks.reset(sim::LruChunkMerge::placesFor(found, window));
                sim::LruChunkMerge::countFound(found, window, marks, hits.data(), false);
                for (std::size_t d = 0; d < summary.hits.size(); ++d) hits[d] += summary.hits[d];
                // Lines deeper than the window leave it, though the counts would not show them.
                ASSERT_LE(merge.lines(), window);
            }
            EXPECT_EQ(hits, expected);
            if (inThreeSteps) {
                EXPECT_GT(apart, 100u);
            }
        }
    }
}

// Counts by depth folded into counts by the power of two that bounds each
// depth, against slots found by doubling: lengths at and around powers of
// two, and none; the fold is done in place, keeping the vector's room.
TEST(FullyAssociativeLru, CountsByDepthFoldIntoTheirPowersOfTwoInPlace) {
    std::mt19937 random(5);
    for (const std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 1000u, 4097u}) {
        SCOPED_TRACE(std::to_string(length) + " depths");
        std::vector<std::uint32_t> hits(length);
        for (std::uint32_t& h : hits) h = static_cast<std::uint32_t>(random() % 1000);
        std::vector<std::uint32_t> expected;
        for (std::size_t d = 0; d < length; ++d) {
            std::size_t slot = 0;
            while ((std::uint64_t{1} << slot) < d + 1) ++slot;
            if (expected.size() <= slot) expected.resize(slot + 1, 0);
            expected[slot] += hits[d];
        }
        const std::uint32_t* room = hits.data();
        sim::foldIntoPowersOfTwo(hits);
        EXPECT_EQ(hits, expected);
        if (length) {
            EXPECT_EQ(hits.data(), room);
        }
    }
}

// The counts of marks after a time, at three and at four levels, against a
// plain count: times near and far back, across words, blocks, groups and
// regions, marks dense and sparse, with counting stopped early or not.
template <class Counter>
void expectCountsOfAPlainSet() {
    constexpr std::uint32_t kTimes = 3 * (1u << 18) + 1234;
    std::mt19937 random(17);
    for (const unsigned oneIn : {1u, 3u, 200u}) {
        SCOPED_TRACE("a mark in every " + std::to_string(oneIn) + " times");
        Counter counter(kTimes);
        std::vector<bool> marked(kTimes, false);
        for (std::uint32_t t = 0; t < kTimes; ++t)
            if (random() % oneIn == 0) {
                counter.mark(t);
                marked[t] = true;
            }
        for (int k = 0; k < 2000; ++k) {  // some go again
            const std::uint32_t t = random() % kTimes;
            if (marked[t]) {
                counter.unmark(t);
                marked[t] = false;
            }
        }
        std::vector<std::uint32_t> after(kTimes + 1, 0);  // after[t]: marks at t or later
        for (std::uint32_t t = kTimes; t-- > 0;) after[t] = after[t + 1] + (marked[t] ? 1 : 0);
        for (int k = 0; k < 3000; ++k) {
            const std::uint32_t t = k < 1000 ? kTimes - 1 - random() % 5000 : random() % kTimes;
            const std::uint32_t exact = after[t + 1];
            EXPECT_EQ(counter.countAfter(t, kTimes), exact) << "after " << t;
            const std::uint32_t enough = 1 + random() % (exact + 10);
            const std::uint32_t early = counter.countAfter(t, kTimes, enough);
            if (exact < enough) {
                EXPECT_EQ(early, exact) << "after " << t << ", enough " << enough;
            } else {
                EXPECT_GE(early, enough) << "after " << t;
                EXPECT_LE(early, exact) << "after " << t;
            }
        }
    }
}

TEST(MarkCounter, CountsAfterATimeEqualAPlainCountAtThreeAndFourLevels) {
    expectCountsOfAPlainSet<sim::MarkCounter>();
    expectCountsOfAPlainSet<sim::DeepMarkCounter>();
}

}  // namespace
