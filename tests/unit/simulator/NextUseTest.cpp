// The next uses OPT reads: the backward pass over the trace into the scratch
// file, against a plain map of the latest use of each line, and the pass's
// failure when the scratch file cannot grow.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#endif

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <unordered_map>

#include "Traces.h"
#include "simulator/engines/Engine.h"
#include "simulator/input/NextUsePass.h"
#include "simulator/input/TraceInput.h"
#include "simulator/platform/TaskPool.h"

namespace {

using simtest::Trace;

// Of the first `references` of trace only, as a run with -t sees them.
Trace expectedNextUses(const Trace& trace, std::size_t references, unsigned lineLog2) {
    Trace next(references);
    std::unordered_map<std::uint32_t, std::uint32_t> later;
    for (std::size_t k = references; k-- > 0;) {
        const std::uint32_t line = sim::lineOf(trace[k], lineLog2);
        const auto it = later.find(line);
        next[k] = it == later.end() ? sim::kNever : it->second;
        later[line] = static_cast<std::uint32_t>(k);
    }
    return next;
}

struct Built {
    Trace next;
    std::string failure;
    std::uint64_t lines = 0;  // distinct, as the pass counted them
};

// beside: the reads and writes on a thread of their own, as a run's lone pass does them
// over 16 blocks or more. helpers: threads of the shares beyond the caller's.
Built build(const std::string& path, std::size_t references, unsigned lineLog2, std::size_t block,
            std::size_t mostPages, bool beside, unsigned helpers = 0) {
    auto opened = sim::TraceInput::open(path);
    if (!opened) return {{}, opened.message()};
    sim::platform::TaskPool pool(helpers);
    auto built = sim::NextUseStream::build(*opened.value(), references, lineLog2, block, mostPages, beside,
                                           helpers ? &pool : nullptr);
    if (!built) return {{}, built.message()};
    Built out{Trace(references), {}, built.value()->lines()};
    if (!built.value()->file().read(0, references, out.next.data())) out.failure = "the stream reads short";
    return out;
}

struct PassCase {
    const char* name;
    Trace trace;
    std::size_t references;  // of the trace, from its start
    unsigned lineLog2;
    std::size_t block;      // records read at once
    std::size_t mostPages;  // of the line table; 0: every line hashed
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class NextUses : public ::testing::TestWithParam<PassCase> {};

TEST_P(NextUses, TheStreamEqualsTheReference) {
    const PassCase& c = GetParam();
    simtest::TempFolder folder;
    const std::string path = simtest::writeTrace(folder, "t.bin", c.trace);
    const Trace expected = expectedNextUses(c.trace, c.references, c.lineLog2);
    // Alone, and in 2, 4 and 8 shares (helpers round down to a power of two).
    for (const bool beside : {false, true})
        for (const unsigned helpers : {0u, 1u, 3u, 8u}) {
            const Built built = build(path, c.references, c.lineLog2, c.block, c.mostPages, beside, helpers);
            const std::string how = "beside " + std::to_string(beside) + ", helpers " + std::to_string(helpers);
            ASSERT_EQ(built.failure, "") << how;
            ASSERT_EQ(built.next.size(), expected.size());
            for (std::size_t k = 0; k < expected.size(); ++k)
                ASSERT_EQ(built.next[k], expected[k]) << "reference " << k << " of " << expected.size() << ", " << how;
            // Each line has one last reference, the one with no next use.
            EXPECT_EQ(built.lines,
                      static_cast<std::uint64_t>(std::count(expected.begin(), expected.end(), sim::kNever)))
                << how;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextUses,
    ::testing::Values(PassCase{"BlocksOfOne", simtest::localityTrace(300, 1), 300, 4, 1, 8},
                      PassCase{"BlocksNotDividingTheTrace", simtest::localityTrace(10007, 3), 10007, 5, 500, 64},
                      PassCase{"OneBlockLongerThanTheTrace", simtest::cyclicTrace(5000, 7, 16), 5000, 4, 8192, 8},
                      PassCase{"CutShortInsideABlock", simtest::localityTrace(20000, 2), 12345, 4, 500, 64},
                      PassCase{"CutShortAtABlockEdge", simtest::cyclicTrace(4000, 300, 16), 3000, 4, 100, 8},
                      PassCase{"EveryLineHashed", simtest::uniformTrace(20000, 4), 20000, 4, 256, 0},
                      PassCase{"PagesAndHashedLines", simtest::uniformTrace(30000, 5), 30000, 4, 512, 2},
                      PassCase{"OneByteLines", simtest::localityTrace(20000, 6), 20000, 0, 333, 64},
                      PassCase{"WholeTraceOneLine", simtest::repeatedTrace(1000, 0xFFFFFFF0u), 1000, 4, 64, 8},
                      // Lines 128 apart: a stride of the shares' groups, which the high bits spread.
                      PassCase{"LinesAStrideOfGroupsApart", simtest::strideTrace(20000, 2048, 300), 20000, 4, 700, 64},
                      PassCase{"GroupsOfTheTopLines", simtest::strideTrace(5000, 16, 200, 0xFFFFF000u), 5000, 4, 64, 8},
                      PassCase{"LinesOfAGigabyte", simtest::localityTrace(5000, 8), 5000, 30, 100, 8}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// A trace cut short after the run opened it fails the pass with the sentence of
// a failed read, whether the read is the pass's own or its thread's, and
// whether or not other shares wait for the block.
TEST(NextUses, ATraceCutShortAfterOpeningFailsThePass) {
    simtest::TempFolder folder;
    const Trace trace = simtest::localityTrace(50000, 17);
    const std::string path = simtest::writeTrace(folder, "t.bin", trace);
    for (const bool beside : {false, true})
        for (const unsigned helpers : {0u, 3u}) {
            auto opened = sim::TraceInput::open(path);
            ASSERT_TRUE(opened);
            std::filesystem::resize_file(path, 4 * 20000);
            sim::platform::TaskPool pool(helpers);
            auto built = sim::NextUseStream::build(*opened.value(), trace.size(), 4, 2048, 64, beside,
                                                   helpers ? &pool : nullptr);
            ASSERT_FALSE(built) << "beside " << beside << ", helpers " << helpers;
            EXPECT_EQ(built.message().find("Reading the trace file '" + path + "' failed at record 47952"), 0u)
                << built.message();
            simtest::writeTrace(folder, "t.bin", trace);
        }
}

#ifndef _WIN32
// Under a file size limit that stands in for a full disk (the trace is read,
// only the scratch file is written): 0 when the pass fails with the sentence
// of a failed write.
int passUnderFileLimit(const std::string& path, std::size_t references, bool beside, unsigned helpers) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Built built = build(path, references, 4, 8192, 64, beside, helpers);
    return built.failure.find("Writing the next uses to the scratch file failed") == 0 ? 0 : 1;
}

TEST(NextUsesDeathTest, AScratchFileThatCannotGrowFailsThePass) {
    simtest::TempFolder folder;
    const Trace trace = simtest::localityTrace(200000, 13);
    const std::string path = simtest::writeTrace(folder, "t.bin", trace);
    for (const bool beside : {false, true})
        for (const unsigned helpers : {0u, 3u})
            EXPECT_EXIT(std::exit(passUnderFileLimit(path, trace.size(), beside, helpers)),
                        ::testing::ExitedWithCode(0), "")
                << "beside " << beside << ", helpers " << helpers;
}
#endif

}  // namespace
