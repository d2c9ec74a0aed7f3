// The steps of the fully associative OPT stack that take its blocks as sets,
// its head kept in order, the chain of blocks below it, and the scans of the
// nodes above its blocks: hand-worked cases for the plain code, then the
// vector code (where the processor has it) against the plain code on random
// blocks of awkward values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/engines/OptNodes.h"
#include "simulator/engines/OptSetChain.h"
#include "simulator/engines/OptSetStep.h"
#include "simulator/engines/OptSortedHead.h"

namespace {

using sim::opthead::kPlaces;
constexpr std::uint32_t kTop = 0x80000000u;

TEST(OptSetStep, TheLineOrElseTheLatestValueMakesWayForTheCarriedOne) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> values;  // the first places, in order; the rest hold kEmpty (not in use)
        bool found;                         // the block holds the line (its first value)
        std::uint32_t carried;
        std::vector<std::uint32_t> after;
        std::uint32_t out, most, least;
    };
    const std::vector<Case> cases{
        {"the line's value goes, the carried one takes its place in order",
         {3, 5, 7, 9},
         true,
         6,
         {5, 6, 7, 9},
         6,
         9,
         5},
        {"the carried value is the earliest", {3, 5, 7, 9}, true, 4, {4, 5, 7, 9}, 4, 9, 4},
        {"the carried value is the latest", {3, 5, 7, 9}, true, 12, {5, 7, 9, 12}, 12, 12, 5},
        {"the line alone", {3}, true, 8, {8}, 8, 8, 8},
        {"no line: the latest goes", {3, 5, 7, 9}, false, 4, {3, 4, 5, 7}, 9, 7, 3},
        {"no line: the carried value is the earliest", {3, 5, 7, 9}, false, 2, {2, 3, 5, 7}, 9, 7, 2},
        {"no line: the carried value goes last", {3, 5, 7, 9}, false, 8, {3, 5, 7, 8}, 9, 8, 3},
        {"a never goes",
         {4, 6, sim::kNever, sim::kNever},
         false,
         5,
         {4, 5, 6, sim::kNever},
         sim::kNever,
         sim::kNever,
         4},
        {"across the top bit",
         {3, kTop - 1, kTop + 1},
         true,
         kTop,
         {kTop - 1, kTop, kTop + 1},
         kTop,
         kTop + 1,
         kTop - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t places[kPlaces];
        std::fill(std::begin(places), std::end(places), sim::opthead::kEmpty);
        std::copy(c.values.begin(), c.values.end(), places);
        const auto inUse = static_cast<std::uint32_t>(c.values.size());
        const sim::opthead::Step s = c.found ? sim::opthead::setStepFoundPlain(places, c.carried, places[inUse - 1])
                                             : sim::opthead::setStepPassedPlain(places, inUse, c.carried, places[0]);
        EXPECT_EQ(s.out, c.out);
        EXPECT_TRUE(std::equal(c.after.begin(), c.after.end(), places));
        EXPECT_TRUE(std::all_of(places + c.after.size(), std::end(places),
                                [](std::uint32_t v) { return v == sim::opthead::kEmpty; }));
        EXPECT_EQ(s.bounds.most, c.most);
        EXPECT_EQ(s.bounds.lowLess1 + 1, c.least);
    }
}

TEST(OptSetStep, VectorStepsEqualPlainOnRandomBlocks) {
    struct Steps {
        const char* name;
        sim::opthead::Step (*found)(std::uint32_t*, std::uint32_t, std::uint32_t);
        sim::opthead::Step (*passed)(std::uint32_t*, std::uint32_t, std::uint32_t);
    };
    std::vector<Steps> steps;
#ifdef SIM_OPT_HEAD_AVX2
    if (sim::opthead::kWide) steps.push_back({"AVX2", sim::opthead::setStepFoundWide, sim::opthead::setStepPassedWide});
#endif
    if (steps.empty()) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 random(31);
    // Several nevers, as below the head; the line's time is 3, when the block holds it.
    const std::uint32_t awkward[] = {5, 6, kTop - 1, kTop, kTop + 1, sim::kNever - 1, sim::kNever};
    for (const Steps& vector : steps) {
        SCOPED_TRACE(vector.name);
        for (int round = 0; round < 20000; ++round) {
            // A full block in order, or for the line found, one with places not in use.
            const bool here = random() % 2;
            const std::uint32_t inUse = here && random() % 4 == 0 ? 1 + random() % kPlaces : kPlaces;
            std::uint32_t places[kPlaces];
            std::fill(std::begin(places), std::end(places), sim::opthead::kEmpty);
            for (std::uint32_t j = 0; j < inUse; ++j) places[j] = awkward[random() % std::size(awkward)];
            if (here) places[0] = 3;
            std::sort(places, places + inUse);
            const std::uint32_t most = places[inUse - 1];
            const std::uint32_t carried =
                here ? awkward[random() % std::size(awkward)] : (random() % 2 ? 2 : places[random() % kPlaces]);
            if (!here && carried >= most) continue;
            std::uint32_t plain[kPlaces], wide[kPlaces];
            std::copy(std::begin(places), std::end(places), plain);
            std::copy(std::begin(places), std::end(places), wide);
            const sim::opthead::Step p = here ? sim::opthead::setStepFoundPlain(plain, carried, most)
                                              : sim::opthead::setStepPassedPlain(plain, inUse, carried, places[0]);
            const sim::opthead::Step w =
                here ? vector.found(wide, carried, most) : vector.passed(wide, carried, places[0]);
            ASSERT_EQ(w.out, p.out) << "round " << round;
            ASSERT_TRUE(std::equal(std::begin(wide), std::end(wide), plain)) << "round " << round;
            ASSERT_TRUE(std::is_sorted(plain, plain + inUse)) << "round " << round;
            // Both against the bounds of the block as it now stands.
            ASSERT_EQ(p.bounds.most, *std::max_element(plain, plain + inUse)) << "round " << round;
            ASSERT_EQ(p.bounds.lowLess1 + 1, plain[0]) << "round " << round;
            ASSERT_EQ(w.bounds.most, p.bounds.most) << "round " << round;
            ASSERT_EQ(w.bounds.lowLess1, p.bounds.lowLess1) << "round " << round;
        }
    }
}

// A head as the engine drives it, from empty: one step per reference, its
// line there or not, against a plain set of values (the line's time leaves
// for the new value, else the latest does, or nothing while places are
// free). Blocks of references of any length, some ending while it fills.
template <typename Head>
void checkHeadAgainstASet(const char* name) {
    SCOPED_TRACE(name);
    std::mt19937 random(37);
    std::uint32_t array[kPlaces];
    std::fill(std::begin(array), std::end(array), sim::opthead::kEmpty);
    std::set<std::uint32_t> values;
    std::uint32_t fresh = 0;  // of the nevers, far above the other values
    // A value later than `time` that the head does not hold, anywhere among those it does.
    const auto newValue = [&](std::uint32_t time) {
        if (random() % 8 == 0) return kTop | fresh++;
        std::uint32_t v = 0;
        do v = time + 1 + static_cast<std::uint32_t>(random() % 3000);
        while (values.count(v));
        return v;
    };
    std::uint32_t now = 5000;
    for (int block = 0; block < 80; ++block) {
        {
            Head head(array);
            const int steps = block < 4 ? 1 + static_cast<int>(random() % 12) : 300;
            for (int k = 0; k < steps; ++k) {
                // The line: the earliest held value (as a reference's time is),
                // or none, its time then earlier than every held value.
                const bool here = !values.empty() && random() % 2;
                const std::uint32_t earliest = values.empty() ? now + 1 : *values.begin();
                const std::uint32_t time = here ? earliest : earliest - 1;
                now = time;
                const std::uint32_t value = newValue(time);
                std::uint32_t out = 0;
                ASSERT_EQ(head.step(time, value, out), here ? 1u : 0u) << "block " << block << " step " << k;
                if (here) {
                    values.erase(time);
                } else if (values.size() < kPlaces) {
                    ASSERT_EQ(out, sim::opthead::kEmpty) << "block " << block << " step " << k;
                } else {
                    ASSERT_EQ(out, *values.rbegin()) << "block " << block << " step " << k;
                    values.erase(std::prev(values.end()));
                }
                values.insert(value);
            }
        }
        // What the head wrote back is the set in order, then places not in use.
        std::vector<std::uint32_t> expected(values.begin(), values.end());
        expected.resize(kPlaces, sim::opthead::kEmpty);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), array)) << "block " << block;
    }
}

TEST(OptSortedHead, EachHeadKeepsTheSetInOrder) {
    checkHeadAgainstASet<sim::opthead::SortedHeadInPlace>("in place");
#ifdef SIM_OPT_HEAD_AVX2
    if (sim::opthead::kWide) checkHeadAgainstASet<sim::opthead::SortedHeadInRegisters>("in registers");
#endif
#ifdef SIM_OPT_HEAD_AVX512
    if (sim::opthead::kWide512) checkHeadAgainstASet<sim::opthead::SortedHeadIn512>("in AVX-512 registers");
#endif
}

// The chain below the head, reference by reference and in runs of any length,
// against blocks kept as plain multisets of values (kEmpty where not in use):
// the block that holds the line swaps its time for the carried value, and
// every block above it whose latest value is later than the one carried
// swaps that one for it. References come as the engine sends them: the
// line's time is the earliest value held, or earlier than all of them; the
// carried value is later than it, and kEmpty (a line used no more) too.
TEST(OptSetChain, EveryBlockKeepsItsSetAndTheRestGoesOn) {
    constexpr std::uint32_t kBlocks = sim::OptSetChain::kBlocks;
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way == 0 ? "one by one" : way == 1 ? "in runs, plain" : "in runs, in registers if any");
        std::mt19937 random(41);
        sim::OptSetChain chain;
        std::vector<std::multiset<std::uint32_t>> blocks(kBlocks, std::multiset<std::uint32_t>());
        for (auto& b : blocks)
            for (std::uint32_t j = 0; j < kPlaces; ++j) b.insert(sim::opthead::kEmpty);
        std::set<std::uint32_t> held;     // every value of the blocks but kEmpty
        std::uint32_t now = kTop - 3000;  // so that values cross the top bit
        for (int round = 0; round < 400; ++round) {
            struct Pass {
                std::uint32_t time, carried;
            };
            std::vector<Pass> passes;
            std::vector<Pass> expected;
            std::vector<std::uint64_t> expectedHits(kBlocks, 0);
            const int count = round < 8 ? static_cast<int>(random() % 5) : 1 + static_cast<int>(random() % 200);
            for (int k = 0; k < count; ++k) {
                const bool here = !held.empty() && random() % 3 == 0;
                const std::uint32_t time = here ? *held.begin() : std::min(now, held.empty() ? now : *held.begin()) - 1;
                now = time;
                std::uint32_t carried = sim::opthead::kEmpty;
                if (random() % 10) {
                    do carried = time + 1 + static_cast<std::uint32_t>(random() % 2000);
                    while (held.count(carried));
                }
                passes.push_back({time, carried});
                // The model.
                bool found = false;
                for (std::uint32_t b = 0; b < kBlocks && !found; ++b) {
                    auto& block = blocks[b];
                    if (block.count(time)) {
                        block.erase(block.find(time));
                        held.erase(time);
                        block.insert(carried);
                        if (carried != sim::opthead::kEmpty) held.insert(carried);
                        ++expectedHits[b];
                        found = true;
                    } else if (carried < *block.rbegin()) {
                        const std::uint32_t latest = *block.rbegin();
                        block.erase(std::prev(block.end()));
                        block.insert(carried);
                        held.insert(carried);
                        if (latest != sim::opthead::kEmpty) held.erase(latest);
                        carried = latest;
                    }
                }
                if (!found) expected.push_back({time, carried});
            }
            std::vector<std::uint64_t> hits(kBlocks, 0);
            std::vector<Pass> onward = passes;
            if (way == 1) {
                onward.resize(chain.runPlain(onward.data(), onward.size(), hits.data()));
            } else if (way == 2) {
                onward.resize(chain.run(onward.data(), onward.size(), hits.data()));
            } else {
                onward.clear();
                for (Pass p : passes) {
                    const std::uint32_t at = chain.pass(p.time, p.carried);
                    if (at < kBlocks)
                        ++hits[at];
                    else
                        onward.push_back(p);
                }
            }
            ASSERT_EQ(hits, expectedHits) << "round " << round;
            ASSERT_EQ(onward.size(), expected.size()) << "round " << round;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                ASSERT_EQ(onward[k].time, expected[k].time) << "round " << round << ", pass " << k;
                ASSERT_EQ(onward[k].carried, expected[k].carried) << "round " << round << ", pass " << k;
            }
        }
    }
}

TEST(OptNodes, NodesWorthWalkingAndTheirBounds) {
    // Hand-worked: a node holding the line, one not in use, one with a later
    // value than the one carried, one with none later.
    std::uint32_t most[kPlaces] = {5, 0, 9, 6}, least[kPlaces] = {2, 0, 7, 3};
    EXPECT_EQ(sim::opthead::worthPlain(most, least, 8, 2, 6), 0b101u);
    EXPECT_EQ(sim::opthead::worthPlain(most, least, 8, 4, 9), 0u);
    EXPECT_EQ(sim::opthead::nodesLatestPlain(most, 8), 9u);
    EXPECT_EQ(sim::opthead::nodesEarliestPlain(least, 8), 2u);
    // Nodes past the span are not looked at.
    most[20] = sim::kNever;
    least[20] = 1;
    EXPECT_EQ(sim::opthead::worthPlain(most, least, 16, 1, 6), 0b100u);
    EXPECT_EQ(sim::opthead::nodesEarliestPlain(least, 16), 2u);
    EXPECT_EQ(sim::opthead::worthPlain(most, least, 24, 1, 6), 0b100u | 1u << 20);
    EXPECT_EQ(sim::opthead::nodesLatestPlain(most, 24), sim::kNever);
    EXPECT_EQ(sim::opthead::nodesEarliestPlain(least, 24), 1u);
    // No node in use.
    const std::uint32_t none[kPlaces] = {};
    EXPECT_EQ(sim::opthead::nodesEarliestPlain(none, kPlaces), 0u);
    // The vector scans, where the processor has them, against the plain ones.
    struct Scans {
        const char* name;
        std::uint32_t (*worth)(const std::uint32_t*, const std::uint32_t*, std::uint32_t, std::uint32_t, std::uint32_t);
        std::uint32_t (*latest)(const std::uint32_t*, std::uint32_t);
        std::uint32_t (*earliest)(const std::uint32_t*, std::uint32_t);
    };
    std::vector<Scans> scans;
#ifdef SIM_OPT_HEAD_AVX2
    if (sim::opthead::kWide)
        scans.push_back(
            {"AVX2", sim::opthead::worthWide, sim::opthead::nodesLatestWide, sim::opthead::nodesEarliestWide});
#endif
    std::mt19937 random(41);
    const std::uint32_t awkward[] = {0, 1, 2, kTop - 1, kTop, kTop + 1, sim::kNever - 1, sim::kNever};
    for (const Scans& scan : scans) {
        SCOPED_TRACE(scan.name);
        EXPECT_EQ(scan.earliest(none, kPlaces), 0u);
        for (int round = 0; round < 20000; ++round) {
            for (std::uint32_t j = 0; j < kPlaces; ++j) {
                const bool inUse = random() % 4 != 0;
                least[j] = inUse ? awkward[1 + random() % (std::size(awkward) - 1)] : 0;
                most[j] = inUse ? std::max(least[j], awkward[1 + random() % (std::size(awkward) - 1)]) : 0;
            }
            const std::uint32_t span = 8 * (1 + static_cast<std::uint32_t>(random() % 4));
            const std::uint32_t time = least[random() % kPlaces] | 1;
            const std::uint32_t carried =
                random() % 2 ? most[random() % kPlaces] : awkward[random() % std::size(awkward)];
            ASSERT_EQ(scan.worth(most, least, span, time, carried),
                      sim::opthead::worthPlain(most, least, span, time, carried))
                << "round " << round;
            ASSERT_EQ(scan.latest(most, span), sim::opthead::nodesLatestPlain(most, span)) << "round " << round;
            ASSERT_EQ(scan.earliest(least, span), sim::opthead::nodesEarliestPlain(least, span)) << "round " << round;
        }
    }
}

}  // namespace
