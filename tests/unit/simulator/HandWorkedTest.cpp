// Small runs whose counts were worked out on paper, checked against both the
// reference simulator and ruravidure, among them a published textbook example
// and cases where OPT and LRU part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReferenceCache.h"
#include "Traces.h"
#include "simulator/program/CommandLine.h"
#include "simulator/run/Plan.h"
#include "simulator/run/Simulation.h"

namespace {

struct Worked {
    const char* name;
    simtest::Trace trace;
    std::vector<std::string> modeArgs;
    std::vector<std::uint64_t> lruMisses;  // one per cache of the run, in report order
    std::vector<std::uint64_t> optMisses;
    std::vector<std::uint64_t> compulsory;
};

std::vector<Worked> worked() {
    return {
        // Lines A B C A B C of one byte each. Two lines under LRU: always the
        // line just thrown out comes next, so all six miss. Under OPT the third
        // reference keeps A (wanted at 3) over B (wanted at 4), A hits, then B
        // evicts A (never wanted again) and C hits: four misses.
        {"CycleOfThreeLines", {0, 1, 2, 0, 1, 2}, {"-Cfa", "-l0", "-i1", "-M3"}, {6, 6, 3}, {6, 4, 3}, {3, 3, 3}},
        // One line, A B A: without bypass B must come in and push A out, so
        // OPT misses all three as LRU does (with bypass it would be two).
        {"NoBypassWithOneLine", {0, 1, 0}, {"-Cfa", "-l0", "-i1", "-M1"}, {3}, {3}, {2}},
        // The textbook string 7 0 1 2 0 3 0 4 2 3 0 3 2 1 2 0 1 7 0 1 in three
        // frames: 12 faults under LRU, 9 under OPT.
        {"TextbookThreeFrames",
         {7, 0, 1, 2, 0, 3, 0, 4, 2, 3, 0, 3, 2, 1, 2, 0, 1, 7, 0, 1},
         {"-Cfa", "-l0", "-i3", "-M3"},
         {12},
         {9},
         {6}},
        // A cache of 8 bytes, addresses 0 1 2 3 8 0. Lines of 2 bytes (4 sets):
        // lines 0 0 1 1 4 0, and line 4 evicts line 0 from set 0: 4 misses.
        // Lines of 4 bytes (2 sets): 0 0 0 0 2 0 all in set 0: 3 misses. One
        // line of 8 bytes: 0 0 0 0 1 0: 3 misses. One way: OPT is LRU.
        {"DirectMappedLineSizes", {0, 1, 2, 3, 8, 0}, {"-Cdm", "-a1", "-b3", "-c3"}, {4, 3, 3}, {4, 3, 3}, {3, 2, 2}},
        // Two sets of one-byte lines: set 0 sees 0 2 4 0 2 4, set 1 sees 1 1.
        // One way: 6 + 1 misses. Two ways: LRU still misses all of set 0 (a
        // cycle one longer than the set), OPT misses 4 there as in the first case.
        {"TwoSetsOptAndLruPart", {0, 2, 4, 0, 2, 4, 1, 1}, {"-Csa", "-a1", "-b1", "-l0", "-n1"}, {7, 7}, {7, 5}, {4, 4}},
    };
}

void PrintTo(const Worked& w, std::ostream* os) { *os << w.name; }

class HandWorked : public ::testing::TestWithParam<Worked> {};

TEST_P(HandWorked, ReferenceAndSimulatorGiveThePaperCounts) {
    const Worked& w = GetParam();
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "trace.bin", w.trace);
    for (const char* policy : {"lru", "opt"}) {
        SCOPED_TRACE(policy);
        const bool opt = std::string(policy) == "opt";
        const std::vector<std::uint64_t>& expected = opt ? w.optMisses : w.lruMisses;
        std::vector<std::string> args{"ruravidure", "-f" + path, std::string("-R") + policy};
        args.insert(args.end(), w.modeArgs.begin(), w.modeArgs.end());
        const auto plan = sim::makePlan(sim::parseCommandLine(args).options);
        ASSERT_TRUE(plan.ok()) << plan.message();
        ASSERT_EQ(plan->configurations.size(), expected.size());
        const auto counts = sim::simulate(path, plan.value(), {1});
        ASSERT_TRUE(counts.ok()) << counts.message();
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const sim::Configuration& c = plan->configurations[k];
            const auto replacement = opt ? simtest::Replacement::Min : simtest::Replacement::Lru;
            EXPECT_EQ(simtest::referenceMisses(w.trace, {c.lineLog2, c.sets, c.ways}, replacement), expected[k])
                << "reference, cache " << k;
            EXPECT_EQ(counts->misses[k], expected[k]) << "ruravidure, cache " << k;
            EXPECT_EQ(counts->compulsory[k], w.compulsory[k]) << "cache " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandWorked, ::testing::ValuesIn(worked()),
                         [](const ::testing::TestParamInfo<Worked>& info) { return std::string(info.param.name); });

}  // namespace
