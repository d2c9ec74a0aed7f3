// Memory running out at each allocation of a run in turn: the run ends with
// std::bad_alloc, or with the right counts where it could do without, and
// leaves no task on its pool for work that is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceCache.h"
#include "Traces.h"
#include "simulator/engines/FullyAssociativeLru.h"
#include "simulator/input/NextUsePass.h"
#include "simulator/input/TraceInput.h"
#include "simulator/platform/TaskPool.h"
#include "simulator/program/CommandLine.h"
#include "simulator/program/Program.h"
#include "simulator/run/Plan.h"
#include "simulator/run/Simulation.h"
#include "support/FailingAllocations.h"

// Chunks short beside the window go to a stepper on the pool; chunks of many
// windows are stepped by the feeding thread and resolved on the pool. With no
// thread, every task waits in the pool's queue until someone waits for it, so
// a task left behind for a chunk that is gone stays there to be seen.
TEST(OutOfMemory, AChunkedLruRunFailsCleanlyAtEveryAllocation) {
    using Depths = sim::FullyAssociativeLru::Depths;
    const simtest::Trace trace = simtest::localityTrace(5000, 29);
    struct Shape {
        const char* name;
        std::uint64_t window;
        std::size_t chunkLines;
    };
    const Shape shapes[] = {{"chunks stepped on the pool", 2048, 40}, {"chunks resolved on the pool", 4, 40}};
    for (const Shape& shape : shapes) {
        const std::vector<std::uint64_t> sizes{1, 2, 4, shape.window};
        std::vector<std::uint64_t> expected;
        for (std::uint64_t c : sizes)
            expected.push_back(simtest::referenceMisses(trace, {4, 1, c}, simtest::Replacement::Lru));
        for (const unsigned threads : {0u, 2u}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(threads) + " threads");
            bool failed = true;
            for (long n = 1; failed && n < simtest::kMostAllocationsSwept; ++n) {
                sim::platform::TaskPool pool(threads);
                {
                    sim::FullyAssociativeLru engine(4, shape.window, &pool, 3, shape.chunkLines, Depths::Every);
                    bool threw = false;
                    failed = simtest::failingAllocation(n, [&] {
                        try {
                            for (std::size_t k = 0; k < trace.size(); k += 700)
                                engine.consume(trace.data() + k, nullptr, std::min<std::size_t>(700, trace.size() - k));
                            engine.finish();
                        } catch (const std::bad_alloc&) {
                            threw = true;
                        }
                    });
                    ASSERT_TRUE(failed || !threw) << "allocation " << n;
                    if (!threw) {
                        EXPECT_EQ(engine.missesFor(sizes), expected) << "allocation " << n;
                    }
                }
                ASSERT_EQ(pool.queued(), 0u) << "a task outlived its engine; allocation " << n << " failed";
            }
            EXPECT_FALSE(failed) << "the run still allocates after " << simtest::kMostAllocationsSwept
                                 << " allocations";
        }
    }
}

// The other shares of the backward pass follow on the pool. Its threads are
// held by other work while the pass is set up, so that a follower posted and
// not kept would stay in the queue to be seen; they are let go once the pass
// has failed, or after a while, when it waits for its followers: then every
// one of them was posted and kept, and the sweep has seen all it can.
TEST(OutOfMemory, TheSharedBackwardPassLeavesNoFollowerBehind) {
    const simtest::Trace trace = simtest::localityTrace(3000, 23);
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "trace.bin", trace);
    constexpr unsigned kHelpers = 3;  // four shares, three followers
    bool failed = true, waitedForFollowers = false;
    for (long n = 1; failed && !waitedForFollowers && n < simtest::kMostAllocationsSwept; ++n) {
        auto opened = sim::TraceInput::open(path);
        ASSERT_TRUE(opened) << opened.message();
        std::mutex mutex;
        std::condition_variable changed;
        unsigned holding = 0;
        bool released = false;
        sim::platform::TaskPool pool(kHelpers);  // gone first: its threads are joined before what they use
        for (unsigned k = 0; k < kHelpers; ++k)
            pool.post([&] {
                std::unique_lock<std::mutex> lock(mutex);
                ++holding;
                changed.notify_all();
                if (!changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return released; }))
                    waitedForFollowers = true;
            });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return holding == kHelpers; });
        }
        std::string failure;
        failed = simtest::failingAllocation(n, [&] {
            try {
                auto built = sim::NextUseStream::build(*opened.value(), trace.size(), 4, 1000, 64, false, &pool);
                if (!built) failure = built.message();
            } catch (const std::bad_alloc&) {
                failure = "threw";
            }
        });
        const std::size_t left = pool.queued();
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
        ASSERT_TRUE(failed || failure.empty()) << "allocation " << n << ": " << failure;
        ASSERT_EQ(left, 0u) << "a follower outlived its pass; allocation " << n << " failed";
    }
    EXPECT_TRUE(waitedForFollowers || !failed) << "the sweep never got past the setting up of the pass";
}

// Whole runs of each organisation and policy, the three Cs included, on a few
// threads with small blocks and chunks, the trace in memory and read through
// the ring of buffers (as the Windows build reads it): each allocation that
// fails ends the run with the sentence for memory that ran out, or leaves its
// counts as they are. The last range has, under OPT, its three Cs' caches in
// one stack with its stages on the thread beyond the feeders.
TEST(OutOfMemory, EveryRunSaysItRanOutOfMemoryAtEveryAllocation) {
    const simtest::Trace trace = simtest::localityTrace(1500, 31);
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "trace.bin", trace);
    struct Range {
        std::vector<std::string> args;
        unsigned threads;
    };
    const std::vector<Range> ranges{{{"-Cdm", "-a4", "-b6", "-c10"}, 3},
                                    {{"-Csa", "-a0", "-b4", "-l4", "-n2"}, 3},
                                    {{"-Cfa", "-l4", "-i64", "-M2048"}, 3},
                                    {{"-Csa", "-a5", "-b5", "-l4", "-n1"}, 5}};
    for (const auto& [mode, threads] : ranges) {
        for (const auto& [policy, read] :
             {std::pair{"-Rlru", false}, {"-Ropt", false}, {"-Rlru", true}, {"-Ropt", true}}) {
            std::vector<std::string> args{"ruravidure", "-f" + path, policy};
            args.insert(args.end(), mode.begin(), mode.end());
            SCOPED_TRACE(mode.front() + " " + mode[1] + " " + policy + (read ? ", read" : ", in memory"));
            const auto plan = sim::makePlan(sim::parseCommandLine(args).options);
            ASSERT_TRUE(plan.ok()) << plan.message();
            sim::Tuning tuning;
            tuning.threads = threads;
            tuning.blockRecords = 200;
            tuning.chunkLines = 64;
            tuning.readTrace = read;
            const auto whole = sim::simulate(path, plan.value(), tuning);
            ASSERT_TRUE(whole.ok()) << whole.message();
            bool failed = true;
            for (long n = 1; failed && n < simtest::kMostAllocationsSwept; ++n) {
                std::optional<common::Outcome<sim::RunCounts>> outcome;
                failed =
                    simtest::failingAllocation(n, [&] { outcome.emplace(sim::simulate(path, plan.value(), tuning)); });
                const common::Outcome<sim::RunCounts>& counts = *outcome;
                if (counts.ok()) {
                    EXPECT_EQ(counts->misses, whole->misses) << "allocation " << n;
                    EXPECT_EQ(counts->fullyAssociative, whole->fullyAssociative) << "allocation " << n;
                    EXPECT_EQ(counts->compulsory, whole->compulsory) << "allocation " << n;
                } else {
                    ASSERT_TRUE(failed) << counts.message();
                    EXPECT_NE(counts.message().find("ran out of memory"), std::string::npos)
                        << "allocation " << n << ": " << counts.message();
                }
            }
            EXPECT_FALSE(failed) << "the run still allocates after " << simtest::kMostAllocationsSwept
                                 << " allocations";
        }
    }
}

// The program around the run, the report included: each allocation that fails
// ends it with the sentence, on standard error and in the report file, and a
// status that says it failed; or it writes the whole report it writes anyway.
TEST(OutOfMemory, TheProgramSaysItRanOutOfMemoryAtEveryAllocation) {
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "trace.bin", simtest::localityTrace(2000, 37));
    const std::string report = folder.file("report.csv");
    const std::vector<std::string> args{"ruravidure", "-f" + path, "-Fcsv", "-Csa",        "-a0",
                                        "-b3",        "-l4",       "-n2",   "--threads=3", "-o" + report};
    std::ostringstream plainOut, plainErr;
    ASSERT_EQ(sim::runProgram(args, plainOut, plainErr), 0) << plainErr.str();
    const std::string whole = simtest::readFile(report);
    bool failed = true;
    for (long n = 1; failed && n < simtest::kMostAllocationsSwept; ++n) {
        std::ostringstream out, err;
        int status = 0;
        failed = simtest::failingAllocation(n, [&] { status = sim::runProgram(args, out, err); });
        const std::string written = simtest::readFile(report);
        if (status == 0) {
            EXPECT_EQ(written, whole) << "allocation " << n;
        } else {
            ASSERT_TRUE(failed) << err.str();
            EXPECT_NE(err.str().find("ran out of memory"), std::string::npos)
                << "allocation " << n << ": " << err.str();
            EXPECT_TRUE(written == whole || written.find("ran out of memory") != std::string::npos)
                << "allocation " << n << ": " << written;
        }
    }
    EXPECT_FALSE(failed) << "the program still allocates after " << simtest::kMostAllocationsSwept << " allocations";
}
