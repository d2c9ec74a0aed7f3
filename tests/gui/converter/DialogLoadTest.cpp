// The dialog's Load Trace of a large trace: a 500,000-record trace in the mix of a program's
// references, loaded as a person loads it; the figure and the binary trace must be exact, and the
// time from choosing the file to the end of the handler is printed (a measurement, not a limit).
#include "Driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kLoadButton = 6;
constexpr int kFigure = 1014;

struct Generated {
    std::string text;
    std::string binary;
};

// Fetches in runs, reads and writes over a few regions, now and then a line with a further field.
Generated programLikeTrace(int records) {
    Generated trace;
    trace.text = "# a program-like trace\n# kinds I R W\n# addresses in hex\n# end of header\n";
    std::mt19937 random(2024);
    std::uint32_t pc = 0x8000;
    char line[40];
    for (int i = 0; i < records; ++i) {
        const std::uint32_t pick = random() % 16;
        std::uint32_t address;
        if (pick < 10) {
            address = pc = pick == 0 ? 0x8000 + (random() % 4096) * 4 : pc + 4;
            std::snprintf(line, sizeof line, "I %08x\n", address);
        } else if (pick < 14) {
            address = 0x20000u + (random() % 65536) * 4;
            std::snprintf(line, sizeof line, "R %08x\n", address);
        } else if (pick < 15) {
            address = 0x7fff0000u + (random() % 1024) * 4;
            std::snprintf(line, sizeof line, "W %08x\n", address);
        } else {
            address = 0x40000u + (random() % 4096) * 16;
            std::snprintf(line, sizeof line, "R %08x 4 word\n", address);
        }
        trace.text += line;
        for (int shift = 0; shift < 32; shift += 8) trace.binary += static_cast<char>((address >> shift) & 0xFF);
    }
    return trace;
}

double secondsToLoad(const driver::Program& program, const driver::Window& dialog, const std::filesystem::path& file) {
    dialog.click(kLoadButton);
    driver::OpenDialog open = program.waitForOpenDialog();
    const auto start = std::chrono::steady_clock::now();
    open.choose(file.string());
    dialog.sync(std::chrono::minutes(5));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(DialogLoad, AHalfMillionRecordTraceExactlyAndItsTime) {
    constexpr int kRecords = 500000;
    const Generated trace = programLikeTrace(kRecords);
    driver::Sandbox box;
    const std::filesystem::path small = box.writeFile("small.trc", "h\nh\nh\nh\nI 10\n");
    const std::filesystem::path large = box.writeFile("large.trc", trace.text);
    driver::Program program(box, {.program = driver::windowsPath(ZV_FRONT_END)});
    driver::Window dialog = program.mainDialog();

    const double fixed = secondsToLoad(program, dialog, small);
    ASSERT_EQ(dialog.text(kFigure), "1");
    const double seconds = secondsToLoad(program, dialog, large);
    EXPECT_EQ(dialog.text(kFigure), std::to_string(kRecords));

    const std::vector<std::string> traces = box.tmpFiles("trc", ".tmp");
    ASSERT_EQ(traces.size(), 2u);
    std::string newest;
    for (const std::string& name : traces) {
        const std::string bytes = driver::readFile(box.tmp() / name);
        if (bytes.size() > newest.size()) newest = bytes;
    }
    EXPECT_TRUE(newest == trace.binary) << "the binary trace differs from the records written";
    // The driver's choosing and waiting cost the same for any trace: the one-record load shows
    // how much, and the difference is the conversion's own share.
    std::printf("Load Trace of %d records (%.1f MB): %.3f s; a one-record load: %.3f s; difference: %.3f s\n", kRecords,
                trace.text.size() / 1e6, seconds, fixed, seconds - fixed);
}

}  // namespace
