// Every miss count of every cache of a run against the reference simulator, on
// realistic and hostile traces, in all three organisations, under both policies,
// at the ends of each range, and for several thread counts and block sizes.
// The first rows are named after the specialised path they pin down: each
// per-set step, the side-by-side groups, fully associative LRU's chunks and
// merges at their edges, fully associative OPT, and the tables of lines seen
// beyond their page budgets, as a 32-bit build keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ReferenceCache.h"
#include "Traces.h"
#include "simulator/program/CommandLine.h"
#include "simulator/report/Report.h"
#include "simulator/run/Plan.h"
#include "simulator/run/Simulation.h"

namespace {

using simtest::Trace;

struct RunCase {
    std::string name;
    std::string trace;  // a key of traces()
    std::vector<std::string> modeArgs;
    std::vector<sim::Tuning> tunings = {};  // none: standardTunings()
};

// Threads, block records, chunk lines, the page budgets of the tables of lines
// seen, and whether the trace is read rather than mapped. One thread with large
// blocks; two; several with tiny blocks and chunks, so that block edges and
// chunk merges fall everywhere; many, with budgets of one page, so that lines
// go to the hash maps and are merged back; and tiny blocks through the reader's ring.
const std::vector<sim::Tuning>& standardTunings() {
    static const std::vector<sim::Tuning> all{{1, 1 << 16},           {2, 512, 128},           {3, 7, 50},
                                              {5, 1000, 333},         {1, 4096, 1000},         {16, 100, 64, 1, 1},
                                              {3, 7, 50, 0, 0, true}, {5, 100, 64, 1, 1, true}};
    return all;
}

// Chunks of 64 lines: traces of one reference, of exactly a chunk, and of a
// chunk and one more, fed in blocks that end inside and at the edges of chunks,
// by one thread to sixteen.
const std::vector<sim::Tuning>& chunkEdgeTunings() {
    static const std::vector<sim::Tuning> all{
        {1, 64, 64}, {2, 7, 64}, {3, 65, 64}, {8, 1 << 16, 64, 1, 1}, {16, 64, 64}};
    return all;
}

// `count` references to `lines` lines of 16 bytes, never the same line twice in
// a row (the fully associative LRU engine drops such repeats before chunking),
// mostly near the line before, so that reuse distances range from 1 to all lines.
Trace noRepeatsTrace(std::size_t count, std::uint32_t lines, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    Trace out;
    std::uint32_t line = 0;
    while (out.size() < count) {
        const std::uint32_t jump = random() % 4 == 0 ? static_cast<std::uint32_t>(random() % lines)
                                                     : 1 + static_cast<std::uint32_t>(random() % 3);
        const std::uint32_t next = (line + jump) % lines;
        if (!out.empty() && next == line) continue;
        line = next;
        out.push_back(0x20000000u + 16 * line);
    }
    return out;
}

// Chunks of 64 references without repeats, each over as many distinct lines as
// `distinct` says in turn, drawn from 100 lines: chunks of fewer lines than a
// window of 32, of exactly that many, and of more follow one another, so that a
// chunk's window is by turns the tail of the one before and a window kept
// from chunk to chunk.
Trace windowPhasesTrace(std::uint64_t seed) {
    const std::vector<std::uint32_t> distinct{40, 32, 31, 5, 31, 33, 64, 2, 32, 32, 20, 31, 31, 45, 3, 32, 50, 31};
    std::mt19937_64 random(seed);
    Trace out;
    std::uint32_t previous = ~0u;
    for (int round = 0; round < 3; ++round) {
        for (const std::uint32_t d : distinct) {
            std::vector<std::uint32_t> lines;
            while (lines.size() < d) {
                const auto line = static_cast<std::uint32_t>(random() % 100);
                if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
            }
            // Every line once, then any of them, never the line just used.
            std::shuffle(lines.begin(), lines.end(), random);
            if (lines.front() == previous) std::swap(lines.front(), lines.back());
            std::vector<std::uint32_t> chunk = lines;
            while (chunk.size() < 64) {
                const std::uint32_t line = lines[random() % d];
                if (line != chunk.back()) chunk.push_back(line);
            }
            for (const std::uint32_t line : chunk) out.push_back(0x30000000u + 16 * line);
            previous = chunk.back();
        }
    }
    return out;
}

const std::map<std::string, Trace>& traces() {
    static const std::map<std::string, Trace> all = [] {
        simtest::Locality tight;
        tight.hotShare = 0.9;
        tight.hotBytes = 1024;
        tight.codeBytes = 4096;
        tight.dataBytes = 8192;
        simtest::Locality loose;
        loose.instructionShare = 0.2;
        loose.hotShare = 0.2;
        loose.meanRun = 3;
        loose.dataBytes = 1u << 24;
        std::map<std::string, Trace> t;
        t["locality"] = simtest::localityTrace(20000, 1);
        t["long"] = simtest::localityTrace(150000, 6);
        t["tight"] = simtest::localityTrace(20000, 2, tight);
        t["loose"] = simtest::localityTrace(20000, 3, loose);
        t["uniform"] = simtest::uniformTrace(4000, 4);
        // 16 sets of 16-byte lines: a stride of 256 bytes lands every address in one set.
        t["setStride"] = simtest::strideTrace(6000, 16 * 16, 5, 0x40);
        // 65 lines in turn: one more than a cache of 64 lines holds.
        t["cyclic65"] = simtest::cyclicTrace(6000, 65, 16, 0x1000);
        t["cyclicMixed"] = [] {
            Trace a = simtest::cyclicTrace(3000, 9, 64);
            Trace b = simtest::localityTrace(3000, 5);
            Trace out;
            for (std::size_t k = 0; k < a.size(); ++k) {
                out.push_back(a[k]);
                out.push_back(b[k]);
            }
            return out;
        }();
        t["repeated"] = simtest::repeatedTrace(3000, 0xDEADBEEF);
        t["sample"] = simtest::sampleTrace();
        t["sharedSets"] = simtest::sharedSetsTrace(40000, 9, 6);
        t["oneReference"] = noRepeatsTrace(1, 48, 10);
        t["exactlyAChunk"] = noRepeatsTrace(64, 48, 11);
        t["aChunkAndOne"] = noRepeatsTrace(65, 48, 12);
        t["manyChunks"] = noRepeatsTrace(64 * 40 + 1, 200, 13);
        t["windowPhases"] = windowPhasesTrace(14);
        // Tags at the edges of 16 bits at 2^12 sets of 16-byte lines, then of 15 bits at 2^13.
        t["tagEdge"] = [] {
            Trace out = simtest::tagEdgeTrace(15000, 16, 4, 12);
            Trace narrow = simtest::tagEdgeTrace(15000, 17, 4, 13);
            out.insert(out.end(), narrow.begin(), narrow.end());
            return out;
        }();
        t["highAddresses"] = [] {
            Trace out = simtest::strideTrace(3000, 4, 700, 0xFFFFF000u);
            Trace low = simtest::strideTrace(3000, 8, 300, 0);
            out.insert(out.end(), low.begin(), low.end());
            return out;
        }();
        return t;
    }();
    return all;
}

std::vector<RunCase> cases() {
    return {
        // One way: one step for both policies; line sizes differ, so each
        // stack is fed in a group of its own, while one-way set counts share groups.
        {"DirectMappedStepOnSample", "sample", {"-Cdm", "-a2", "-b7", "-c12"}},
        {"DirectMappedStepGroupsOnSample", "sample", {"-Csa", "-a5", "-b10", "-l4", "-n0"}},
        // The dialog's default experiment, and two ways elsewhere.
        {"TwoWayStepsOnSample", "sample", {"-Csa", "-a7", "-b14", "-l4", "-n1"}},
        {"TwoWayStepsOnLocality", "long", {"-Csa", "-a0", "-b9", "-l4", "-n1"}},
        {"TwoWayStepsOnSharedSets", "sharedSets", {"-Csa", "-a0", "-b8", "-l4", "-n1"}},
        {"TwoWayStepsOnHighAddresses", "highAddresses", {"-Csa", "-a18", "-b27", "-l2", "-n1"}},
        {"TwoWayStepsOnTightLoops", "tight", {"-Csa", "-a0", "-b6", "-l2", "-n1"}},
        // The general steps with 4, 8 and 16 ways fixed, and with ways read at run time.
        {"GeneralStepsOf4WaysOnSample", "sample", {"-Csa", "-a4", "-b10", "-l5", "-n2"}},
        {"GeneralStepsOf8WaysOnLocality", "long", {"-Csa", "-a2", "-b8", "-l4", "-n3"}},
        {"GeneralStepsOf16WaysOnSharedSets", "sharedSets", {"-Csa", "-a0", "-b6", "-l4", "-n4"}},
        {"GeneralStepsOf32WaysOnLocality", "long", {"-Csa", "-a0", "-b4", "-l4", "-n5"}},
        {"GeneralStepsOf64WaysOnSharedSets", "sharedSets", {"-Csa", "-a0", "-b3", "-l3", "-n6"}},
        // Stacks of one shape fed side by side in groups of two, three, four and four plus one.
        {"SideBySideGroupOfTwo", "sharedSets", {"-Csa", "-a3", "-b4", "-l4", "-n1"}},
        {"SideBySideGroupOfThree", "long", {"-Csa", "-a3", "-b5", "-l4", "-n2"}},
        {"SideBySideGroupOfFour", "sample", {"-Csa", "-a3", "-b6", "-l4", "-n1"}},
        {"SideBySideGroupsOfFourAndOne", "sharedSets", {"-Csa", "-a2", "-b6", "-l5", "-n3"}},
        // The grid of set counts under LRU: references stopped at a coarse
        // level, coarse levels of fewer sets than parts, fine levels that
        // begin past the part bits, one set count, one way, and one set of
        // 1-byte lines left to the fully associative stack below the grid.
        {"SetGridCoarseAndFineOnLocality", "long", {"-Csa", "-a0", "-b12", "-l4", "-n4"}},
        {"SetGridFineOnlyOnTightLoops", "tight", {"-Csa", "-a5", "-b9", "-l2", "-n2"}},
        {"SetGridOneSetCountOnSharedSets", "sharedSets", {"-Csa", "-a7", "-b7", "-l4", "-n3"}},
        {"SetGridOneWayOnLocality", "long", {"-Csa", "-a0", "-b10", "-l5", "-n0"}},
        {"SetGridAboveOneSetOfByteLines", "cyclicMixed", {"-Csa", "-a0", "-b5", "-l0", "-n2"}},
        // Narrow entries from the set count where tags just fit, for 16, 8 and 32 ways.
        {"SetGridNarrowEntriesAtTheTagEdge", "tagEdge", {"-Csa", "-a11", "-b14", "-l4", "-n4"}},
        {"SetGridNarrowEntriesOf8Ways", "tagEdge", {"-Csa", "-a12", "-b15", "-l4", "-n3"}},
        {"SetGridNarrowEntriesOf32Ways", "tagEdge", {"-Csa", "-a12", "-b14", "-l4", "-n5"}},
        // Distinct lines at line sizes far apart, whose largest lines span pages of the smallest's bitmap.
        {"DistinctLinesAcrossPagesOnLocality", "long", {"-Cdm", "-a0", "-b17", "-c17"}},
        // Fully associative LRU: chunks, summaries and merges; fully associative OPT.
        {"FullyAssociativeOnSample", "sample", {"-Cfa", "-l4", "-i8192", "-M65536"}},
        {"FullyAssociativeOnSharedSets", "sharedSets", {"-Cfa", "-l4", "-i1024", "-M16384"}},
        {"FullyAssociativeChunkOfOneReference", "oneReference", {"-Cfa", "-l4", "-i16", "-M512"}, chunkEdgeTunings()},
        {"FullyAssociativeExactlyAChunk", "exactlyAChunk", {"-Cfa", "-l4", "-i16", "-M512"}, chunkEdgeTunings()},
        {"FullyAssociativeAChunkAndOne", "aChunkAndOne", {"-Cfa", "-l4", "-i16", "-M512"}, chunkEdgeTunings()},
        {"FullyAssociativeChunksBeyondTheWindow", "manyChunks", {"-Cfa", "-l4", "-i16", "-M128"}, chunkEdgeTunings()},
        {"FullyAssociativeChunksWithinTheWindow", "manyChunks", {"-Cfa", "-l4", "-i64", "-M4096"}, chunkEdgeTunings()},
        // Chunks that leave a full window and chunks that do not, by turns, in
        // a run of its own and as the three Cs' stack of a set-associative run
        // (all sizes) and of a direct-mapped one (a single size).
        {"FullyAssociativeTailsShortAndFull", "windowPhases", {"-Cfa", "-l4", "-i16", "-M512"}, chunkEdgeTunings()},
        {"ThreeCsTailsShortAndFull", "windowPhases", {"-Csa", "-a0", "-b3", "-l4", "-n2"}, chunkEdgeTunings()},
        {"ThreeCsOneSizeTailsShortAndFull", "windowPhases", {"-Cdm", "-a4", "-b4", "-c9"}, chunkEdgeTunings()},
        // Under OPT, the three Cs' fully associative caches of whole blocks of
        // 32 lines kept as one stack: shallow, and as deep as such a stack goes.
        {"ThreeCsStackedOptCompanion", "long", {"-Csa", "-a5", "-b9", "-l4", "-n2"}},
        {"ThreeCsDeepestStackedOptCompanion", "long", {"-Csa", "-a13", "-b14", "-l4", "-n1"}},
        {"LocalityDm", "locality", {"-Cdm", "-a2", "-b9", "-c12"}},
        {"LocalitySa", "locality", {"-Csa", "-a0", "-b7", "-l4", "-n3"}},
        {"LocalityFa", "locality", {"-Cfa", "-l4", "-i64", "-M8192"}},
        {"LocalityFaUnevenStep", "locality", {"-Cfa", "-l4", "-i40", "-M2000"}},
        // A stack of thousands of lines: long runs of the OPT chain over many blocks.
        {"LongFaDeepStack", "long", {"-Cfa", "-l4", "-i2048", "-M131072"}},
        // Blocks of 32 lines as sets: a stack that ends one block above the
        // first chain of blocks below the head, just at its end, one block
        // past it, and at the end of the second chain.
        {"FaSetsShortOfTheChain", "long", {"-Cfa", "-l4", "-i512", "-M2048"}},
        {"FaSetsEndingWithTheChain", "long", {"-Cfa", "-l4", "-i512", "-M2560"}},
        {"FaSetsOneBlockPastTheChain", "long", {"-Cfa", "-l4", "-i512", "-M3072"}},
        {"FaSetsEndingWithTwoChains", "long", {"-Cfa", "-l4", "-i512", "-M4608"}},
        {"TightSa", "tight", {"-Csa", "-a0", "-b5", "-l3", "-n4"}},
        {"TightFa", "tight", {"-Cfa", "-l2", "-i16", "-M2048"}},
        {"LooseDm", "loose", {"-Cdm", "-a4", "-b10", "-c14"}},
        {"LooseSa", "loose", {"-Csa", "-a2", "-b9", "-l5", "-n2"}},
        {"LooseFa", "loose", {"-Cfa", "-l5", "-i1024", "-M65536"}},
        {"UniformDm", "uniform", {"-Cdm", "-a0", "-b6", "-c8"}},
        {"UniformSa", "uniform", {"-Csa", "-a0", "-b4", "-l0", "-n2"}},
        {"UniformFa", "uniform", {"-Cfa", "-l2", "-i4", "-M256"}},
        {"StrideEqualToSetCount", "setStride", {"-Csa", "-a2", "-b6", "-l4", "-n3"}},
        {"StrideFa", "setStride", {"-Cfa", "-l4", "-i16", "-M128"}},
        {"CyclicJustLargerFa", "cyclic65", {"-Cfa", "-l4", "-i16", "-M1280"}},
        {"CyclicJustLargerSa", "cyclic65", {"-Csa", "-a0", "-b6", "-l4", "-n6"}},
        {"CyclicJustLargerDm", "cyclic65", {"-Cdm", "-a4", "-b6", "-c10"}},
        {"CyclicMixedSa", "cyclicMixed", {"-Csa", "-a0", "-b3", "-l6", "-n3"}},
        {"CyclicMixedFa", "cyclicMixed", {"-Cfa", "-l6", "-i64", "-M1024"}},
        {"RepeatedDm", "repeated", {"-Cdm", "-a0", "-b4", "-c4"}},
        {"RepeatedSa", "repeated", {"-Csa", "-a0", "-b2", "-l0", "-n1"}},
        {"RepeatedFa", "repeated", {"-Cfa", "-l0", "-i1", "-M4"}},
        {"OneSetManyWays", "locality", {"-Csa", "-a0", "-b0", "-l4", "-n7"}},
        {"OneWay", "loose", {"-Csa", "-a3", "-b8", "-l4", "-n0"}},
        {"CacheOfOneLineDm", "locality", {"-Cdm", "-a6", "-b6", "-c6"}},
        {"CacheOfOneLineFa", "locality", {"-Cfa", "-l6", "-i64", "-M64"}},
        {"CacheOfOneLineSa", "cyclicMixed", {"-Csa", "-a0", "-b0", "-l5", "-n0"}},
        {"LargestLinesDm", "highAddresses", {"-Cdm", "-a29", "-b32", "-c32"}},
        {"LargestSetIndexSa", "highAddresses", {"-Csa", "-a24", "-b26", "-l6", "-n1"}},
        {"LineOfWholeAddressSpaceSa", "highAddresses", {"-Csa", "-a0", "-b0", "-l32", "-n1"}},
        {"LargestLineFa", "highAddresses", {"-Cfa", "-l30", "-i1073741824", "-M2147483647"}},
        {"ByteLinesHighAddressesFa", "highAddresses", {"-Cfa", "-l0", "-i1", "-M300"}},
    };
}

struct Param {
    RunCase run;
    const char* policy;  // "lru" or "opt"
};

std::vector<Param> params() {
    std::vector<Param> out;
    for (const RunCase& c : cases())
        for (const char* p : {"lru", "opt"}) out.push_back({c, p});
    return out;
}

void PrintTo(const Param& p, std::ostream* os) { *os << p.run.name << " -R" << p.policy; }

class Differential : public ::testing::TestWithParam<Param> {};

TEST_P(Differential, EveryCountEqualsTheReferenceSimulator) {
    const Param& p = GetParam();
    const Trace& trace = traces().at(p.run.trace);
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "trace.bin", trace);

    std::vector<std::string> args{"ruravidure", "-f" + path, std::string("-R") + p.policy, "-Tu"};
    args.insert(args.end(), p.run.modeArgs.begin(), p.run.modeArgs.end());
    const sim::ParsedCommand command = sim::parseCommandLine(args);
    ASSERT_EQ(command.error, "");
    const auto plan = sim::makePlan(command.options);
    ASSERT_TRUE(plan.ok()) << plan.message();

    const auto policy = std::string(p.policy) == "opt" ? simtest::Replacement::Min : simtest::Replacement::Lru;
    std::vector<std::uint64_t> expectedMisses, expectedCompulsory, expectedFully;
    std::map<std::pair<unsigned, std::uint64_t>, std::uint64_t> fullyBySize;  // (line, lines) -> misses
    for (const sim::Configuration& c : plan->configurations) {
        expectedMisses.push_back(simtest::referenceMisses(trace, {c.lineLog2, c.sets, c.ways}, policy));
        expectedCompulsory.push_back(simtest::referenceDistinctLines(trace, c.lineLog2));
        // The three Cs compare against the fully associative cache of the same size and line size.
        auto [at, fresh] = fullyBySize.try_emplace({c.lineLog2, c.lines}, 0);
        if (fresh) at->second = simtest::referenceMisses(trace, {c.lineLog2, 1, c.lines}, policy);
        expectedFully.push_back(at->second);
    }

    // One thread with large blocks; several with tiny blocks and chunks, so
    // that block edges and the merging of chunks fall everywhere.
    for (const sim::Tuning& tuning : p.run.tunings.empty() ? standardTunings() : p.run.tunings) {
        SCOPED_TRACE("threads " + std::to_string(tuning.threads) + ", block " + std::to_string(tuning.blockRecords) +
                     ", chunk " + std::to_string(tuning.chunkLines) + ", pages " +
                     std::to_string(tuning.distinctPages) + " and " + std::to_string(tuning.nextUsePages) +
                     (tuning.readTrace ? ", read" : ", mapped"));
        const auto counts = sim::simulate(path, plan.value(), tuning);
        ASSERT_TRUE(counts.ok()) << counts.message();
        EXPECT_EQ(counts->references, trace.size());
        ASSERT_EQ(counts->misses.size(), plan->configurations.size());
        const sim::Report report{sim::Format::Csv, plan.value(), counts.value(), 0};
        ASSERT_TRUE(sim::classified(report));
        for (std::size_t k = 0; k < plan->configurations.size(); ++k) {
            const sim::Configuration& c = plan->configurations[k];
            EXPECT_EQ(counts->misses[k], expectedMisses[k])
                << "line bytes 2^" << c.lineLog2 << ", " << c.sets << " sets, " << c.ways << " ways";
            EXPECT_EQ(counts->compulsory[k], expectedCompulsory[k]) << "line bytes 2^" << c.lineLog2;
            const sim::ThreeCs cs = sim::threeCs(report, k);
            EXPECT_EQ(cs.compulsory, expectedCompulsory[k]);
            EXPECT_EQ(cs.capacity, expectedFully[k] - expectedCompulsory[k]) << c.lines << " lines";
            EXPECT_EQ(cs.conflict, std::int64_t(expectedMisses[k]) - std::int64_t(expectedFully[k]))
                << "line bytes 2^" << c.lineLog2 << ", " << c.sets << " sets, " << c.ways << " ways";
            // MIN misses least of all caches of as many lines; a fully associative cache is its own.
            if (policy == simtest::Replacement::Min) {
                EXPECT_GE(cs.conflict, 0);
            }
            if (plan->mode == sim::Mode::FullyAssociative) {
                EXPECT_EQ(cs.conflict, 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Differential, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return info.param.run.name + "_" + info.param.policy;
                         });

// A prefix of the trace is simulated exactly as if it were the whole trace.
TEST(DifferentialLimit, TheFirstTReferencesAreSimulatedAsATraceOfTheirOwn) {
    const Trace& trace = traces().at("locality");
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "trace.bin", trace);
    for (const char* policy : {"lru", "opt"}) {
        for (std::int32_t limit : {0, 1, 777, 19999, 20000, 50000}) {
            SCOPED_TRACE(std::string(policy) + " -t" + std::to_string(limit));
            const auto command = sim::parseCommandLine({"ruravidure", "-f" + path, std::string("-R") + policy, "-Cfa",
                                                        "-l4", "-i256", "-M4096", "-t" + std::to_string(limit)});
            const auto plan = sim::makePlan(command.options);
            ASSERT_TRUE(plan.ok()) << plan.message();
            const Trace prefix(trace.begin(), trace.begin() + std::min<std::size_t>(limit, trace.size()));
            const auto replacement =
                std::string(policy) == "opt" ? simtest::Replacement::Min : simtest::Replacement::Lru;
            // The trace in memory and read from the file, cut inside blocks and at their edges.
            for (const bool read : {false, true}) {
                SCOPED_TRACE(read ? "read" : "mapped");
                const auto counts = sim::simulate(path, plan.value(), {2, 100, 64, 0, 0, read});
                ASSERT_TRUE(counts.ok()) << counts.message();
                EXPECT_EQ(counts->references, prefix.size());
                EXPECT_EQ(counts->records, trace.size());
                for (std::size_t k = 0; k < plan->configurations.size(); ++k) {
                    const sim::Configuration& c = plan->configurations[k];
                    EXPECT_EQ(counts->misses[k],
                              simtest::referenceMisses(prefix, {c.lineLog2, c.sets, c.ways}, replacement))
                        << c.lines << " lines";
                    EXPECT_EQ(counts->compulsory[k], simtest::referenceDistinctLines(prefix, c.lineLog2));
                }
            }
        }
    }
}

}  // namespace
