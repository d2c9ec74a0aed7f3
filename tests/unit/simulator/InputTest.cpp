// The trace as the engines get it: in memory or read from the file, in blocks
// of any size, cut short by -t inside a block or at its edge, on any number of
// workers; and a trace file that another program shortens after the run opened it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Traces.h"
#include "simulator/input/TraceInput.h"
#include "simulator/platform/TaskPool.h"
#include "simulator/run/BlockPipeline.h"

namespace {

using simtest::Trace;

// Keeps what it was fed, and may run actions on its first block and at the end.
class Recorder : public sim::StreamConsumer {
public:
    explicit Recorder(std::function<void()> onFirstBlock = {}, std::function<void()> onFinish = {})
        : onFirstBlock_(std::move(onFirstBlock)), onFinish_(std::move(onFinish)) {}
    void consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) override {
        if (seen.empty() && onFirstBlock_) onFirstBlock_();
        seen.insert(seen.end(), addresses, addresses + count);
    }
    void finish() override {
        ++finished;
        if (onFinish_) onFinish_();
    }

    Trace seen;
    int finished = 0;

private:
    std::function<void()> onFirstBlock_, onFinish_;
};

struct Source {
    std::unique_ptr<sim::TraceInput> trace;
    sim::StreamSource stream;
};

// The trace at `path` as a run streams its first `references`, in memory or
// read. Workers walking it in memory do so in windows of two blocks, which
// they give back once all have passed them.
Source open(const std::string& path, std::uint64_t references, std::size_t block, bool mapped) {
    auto opened = sim::TraceInput::open(path);
    EXPECT_TRUE(opened.ok()) << opened.message();
    Source s{std::move(opened.value()), {}};
    sim::TraceInput& t = *s.trace;
    s.stream = {.trace = &t.file(),
                .tracePath = path,
                .mappedTrace = mapped ? t.map(references) : nullptr,
                .damage = [&t] { return t.damage(); },
                .release = [&t](std::uint64_t first, std::uint64_t count) { t.release(first, count); },
                .windowRecords = 2 * block,
                .references = references,
                .blockRecords = block,
                .outOfMemory = {}};
    if (mapped) {
        EXPECT_NE(s.stream.mappedTrace, nullptr) << "a trace in a temporary folder can be mapped";
    }
    return s;
}

struct StreamCase {
    bool mapped;
    unsigned threads;  // of the pool; 0: the calling thread does all
    unsigned workers;  // lists of consumers
    std::size_t block;
    std::uint64_t references;  // of the 1000 records
};

class Streamed : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streamed, EveryWorkerSeesExactlyTheFirstReferencesOnceInOrder) {
    const StreamCase& c = GetParam();
    const Trace trace = simtest::localityTrace(1000, 3);
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "t.bin", trace);
    Source s = open(path, c.references, c.block, c.mapped);
    std::vector<Recorder> recorders(c.workers);
    std::vector<std::vector<sim::StreamConsumer*>> work;
    for (Recorder& r : recorders) work.push_back({&r});
    sim::platform::TaskPool pool(c.threads);
    const auto streamed = sim::streamBlocks(s.stream, work, pool);
    ASSERT_TRUE(streamed.ok()) << streamed.message();
    const Trace prefix(trace.begin(), trace.begin() + c.references);
    for (const Recorder& r : recorders) {
        EXPECT_EQ(r.seen, prefix);
        EXPECT_EQ(r.finished, 1);
    }
}

// Limits inside a block, at a block's edge, one past it, of all and of none.
INSTANTIATE_TEST_SUITE_P(Cases, Streamed,
                         ::testing::Values(StreamCase{true, 0, 1, 64, 1000}, StreamCase{false, 0, 1, 64, 1000},
                                           StreamCase{true, 3, 3, 7, 500}, StreamCase{false, 3, 3, 7, 500},
                                           StreamCase{true, 2, 5, 100, 700}, StreamCase{false, 2, 5, 100, 700},
                                           StreamCase{true, 4, 2, 100, 701}, StreamCase{false, 4, 2, 100, 701},
                                           StreamCase{true, 1, 1, 1 << 16, 999}, StreamCase{false, 1, 1, 1 << 16, 999},
                                           StreamCase{true, 2, 2, 1, 13}, StreamCase{false, 2, 2, 1, 13},
                                           StreamCase{false, 2, 2, 10, 0}));

// Records in memory that the pipeline gives back turn to other values at
// once, so that a worker that read one after its release would see them: a
// stricter test than a mapped file, whose released pages are read again from
// the file. Each worker goes at its own pace and checks, block by block, that
// it is within the windows open to it and that what it reads is the trace's.
struct WindowCase {
    unsigned workers;
    std::size_t block, window;
    unsigned lead;
    std::uint64_t references;  // of the 3000 records
};

class Windows : public ::testing::TestWithParam<WindowCase> {};

class PacedRecorder : public sim::StreamConsumer {
public:
    PacedRecorder(const Trace& trace, const Trace& nextUses, const std::atomic<std::uint64_t>& released,
                  const WindowCase& c, std::chrono::microseconds pause)
        : trace_(trace), nextUses_(nextUses), released_(released), case_(c), pause_(pause) {}
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override {
        const std::uint64_t first = seen_;
        // The block starts in an open window: no more than `lead` past the first not given back.
        if (first / case_.window > released_.load() / case_.window + case_.lead) ++outside;
        for (std::size_t k = 0; k < count; ++k)
            if (addresses[k] != trace_[first + k] || nextUse[k] != nextUses_[first + k]) ++wrong;
        seen_ += count;
        std::this_thread::sleep_for(pause_);
    }
    void finish() override { ++finished; }

    std::uint64_t seen() const { return seen_; }
    std::uint64_t wrong = 0, outside = 0;
    int finished = 0;

private:
    const Trace &trace_, &nextUses_;
    const std::atomic<std::uint64_t>& released_;
    const WindowCase case_;
    const std::chrono::microseconds pause_;
    std::uint64_t seen_ = 0;
};

TEST_P(Windows, WorkersAtTheirOwnPacesReadEveryRecordOnceBeforeItIsGivenBack) {
    const WindowCase& c = GetParam();
    const Trace trace = simtest::localityTrace(3000, 9);
    Trace nextUses(trace.size());
    for (std::size_t k = 0; k < nextUses.size(); ++k) nextUses[k] = static_cast<std::uint32_t>(k * 7 + 1);
    Trace memory = trace, nextMemory = nextUses;
    std::atomic<std::uint64_t> released{0};
    std::atomic<std::uint64_t> gaps{0};
    sim::StreamSource source{.trace = nullptr,
                             .tracePath = "in memory",
                             .mappedTrace = memory.data(),
                             .damage = {},
                             .release =
                                 [&](std::uint64_t first, std::uint64_t count) {
                                     // Given back in order, each record once.
                                     if (first != released.load()) ++gaps;
                                     for (std::uint64_t k = first; k < first + count; ++k) {
                                         memory[k] = ~trace[k];
                                         nextMemory[k] = ~nextUses[k];
                                     }
                                     released.store(first + count);
                                 },
                             .windowRecords = c.window,
                             .leadWindows = c.lead,
                             .mappedNextUse = nextMemory.data(),
                             .references = c.references,
                             .blockRecords = c.block,
                             .outOfMemory = {}};
    std::vector<std::unique_ptr<PacedRecorder>> recorders;
    std::vector<std::vector<sim::StreamConsumer*>> work;
    for (unsigned w = 0; w < c.workers; ++w) {
        // The first worker is the slowest, then the last; the others race ahead.
        const auto pause = std::chrono::microseconds(w == 0 ? 300 : w + 1 == c.workers ? 100 : 0);
        recorders.push_back(std::make_unique<PacedRecorder>(trace, nextUses, released, c, pause));
        work.push_back({recorders.back().get()});
    }
    sim::platform::TaskPool pool(c.workers);
    const auto streamed = sim::streamBlocks(source, work, pool);
    ASSERT_TRUE(streamed.ok()) << streamed.message();
    for (const auto& r : recorders) {
        EXPECT_EQ(r->seen(), c.references);
        EXPECT_EQ(r->wrong, 0u) << "records read after they were given back";
        EXPECT_EQ(r->outside, 0u) << "blocks begun beyond the open windows";
        EXPECT_EQ(r->finished, 1);
    }
    EXPECT_EQ(gaps.load(), 0u);
    EXPECT_EQ(released.load(), c.references) << "all is given back at the end";
}

// Windows of whole blocks and of blocks cut across them, windows smaller than a
// block, no lead and a lead of two, and traces shorter than one window or one block.
INSTANTIATE_TEST_SUITE_P(Cases, Windows,
                         ::testing::Values(WindowCase{4, 10, 40, 0, 3000}, WindowCase{4, 10, 40, 1, 2999},
                                           WindowCase{3, 7, 20, 0, 1001}, WindowCase{3, 7, 20, 2, 3000},
                                           WindowCase{2, 25, 10, 1, 3000}, WindowCase{5, 16, 64, 1, 50},
                                           WindowCase{3, 100, 300, 0, 13}, WindowCase{1, 10, 30, 0, 3000}));

struct ShrinkCase {
    const char* name;
    bool mapped;
    bool whileRead;           // shortened on the first block, else before the pass
    std::uint64_t keptBytes;  // what is left of 20000 records (80000 bytes)
    bool restored = false;    // made as long as before (of zeros) after the last block
};

class Shortened : public ::testing::TestWithParam<ShrinkCase> {};

void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

TEST_P(Shortened, TheRunFailsNamingTheTraceAndNothingCrashes) {
    const ShrinkCase& c = GetParam();
    const Trace trace = simtest::localityTrace(20000, 5);
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "t.bin", trace);
    Source s = open(path, trace.size(), 100, c.mapped);
    const auto shorten = [&] { std::filesystem::resize_file(path, c.keptBytes); };
    if (!c.whileRead) shorten();
    const auto restore = [&] { std::filesystem::resize_file(path, trace.size() * 4); };
    Recorder recorder(c.whileRead ? std::function<void()>(shorten) : nullptr,
                      c.restored ? std::function<void()>(restore) : nullptr);
    sim::platform::TaskPool pool(1);
    const auto streamed = sim::streamBlocks(s.stream, {{&recorder}}, pool);
    ASSERT_FALSE(streamed.ok());
    EXPECT_NE(streamed.message().find("trace file '" + path + "'"), std::string::npos) << streamed.message();
    EXPECT_NE(streamed.message().find("changed or removed during the run"), std::string::npos) << streamed.message();
}

INSTANTIATE_TEST_SUITE_P(Cases, Shortened,
                         ::testing::Values(ShrinkCase{"MappedEmptiedBefore", true, false, 0},
                                           ShrinkCase{"MappedCutInAPageBefore", true, false, 4000},
                                           ShrinkCase{"MappedCutInItsLastPageBefore", true, false, 79000},
                                           ShrinkCase{"MappedEmptiedWhileRead", true, true, 0},
                                           ShrinkCase{"MappedCutInAPageWhileRead", true, true, 4000},
                                           ShrinkCase{"MappedCutAtAPageWhileRead", true, true, 3 * 4096},
                                           ShrinkCase{"MappedEmptiedWhileReadThenRestored", true, true, 0, true},
                                           ShrinkCase{"ReadEmptiedBefore", false, false, 0},
                                           ShrinkCase{"ReadEmptiedWhileReadThenRestored", false, true, 0, true},
                                           ShrinkCase{"ReadCutWhileRead", false, true, 4000}),
                         [](const ::testing::TestParamInfo<ShrinkCase>& info) { return std::string(info.param.name); });

// The bytes of the process's memory that the mapping holding `address` takes, from /proc/self/smaps.
std::uint64_t residentBytesOfMapping(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &begin, &end) == 2 && line.find(':') > 8)
            inside = at >= begin && at < end;
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::stoull(line.substr(4)) * 1024;
    }
    ADD_FAILURE() << "no mapping holds the trace in /proc/self/smaps";
    return 0;
}

// Walking 8 MiB of trace in memory, the worker keeps only what it has not yet passed.
TEST(TraceInputMapping, AWalkingWorkerGivesBackThePagesBehindIt) {
    const Trace trace = simtest::localityTrace(std::size_t{1} << 21, 7);
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "t.bin", trace);
    Source s = open(path, trace.size(), 4096, true);
    std::uint64_t resident = 0;
    Recorder recorder({}, [&] { resident = residentBytesOfMapping(s.stream.mappedTrace); });
    sim::platform::TaskPool pool(1);
    ASSERT_TRUE(sim::streamBlocks(s.stream, {{&recorder}}, pool).ok());
    EXPECT_EQ(recorder.seen, trace);
    EXPECT_LT(resident, std::uint64_t{1} << 20) << "of " << trace.size() * 4 << " bytes mapped";
}

// A view is made only of what the file still holds.
TEST(TraceInputMapping, AFileShorterThanItsOpenedLengthIsReadNotMapped) {
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "t.bin", simtest::localityTrace(5000, 1));
    auto opened = sim::TraceInput::open(path);
    ASSERT_TRUE(opened.ok()) << opened.message();
    std::filesystem::resize_file(path, 4000);
    EXPECT_EQ(opened.value()->map(5000), nullptr);
    EXPECT_NE(opened.value()->map(1000), nullptr);
}

}  // namespace
