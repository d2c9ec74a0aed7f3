// Measures the library's conversion against a plain byte-at-a-time conversion with fgetc and
// fscanf, side by side on one generated trace of at least 100 MB, and checks that both write
// the same bytes. Prints the times and the ratio.
#include "trace/Conversion.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMinimumBytes = 100u * 1000 * 1000;

// A trace that looks like a program's: mostly fetches of nearby instructions, reads and writes
// scattered over a few regions, now and then a line with a further field.
void writeTrace(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "The benchmark trace %s cannot be created.\n", path.c_str());
        std::exit(1);
    }
    std::fputs("# benchmark trace\n# kinds I R W\n# addresses in hex\n# end of header\n", out);
    std::mt19937 random(12345);
    const auto next = [&random](std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); };
    std::uint32_t pc = 0x8000;
    std::uintmax_t written = 0;
    char line[40];
    while (written < kMinimumBytes) {
        const std::uint32_t pick = next(16);
        int length;
        if (pick < 10) {
            pc = pick == 0 ? 0x8000 + next(4096) * 4 : pc + 4;
            length = std::snprintf(line, sizeof line, "I %08x\n", pc);
        } else if (pick < 14) {
            length = std::snprintf(line, sizeof line, "R %08x\n", 0x20000u + next(65536) * 4);
        } else if (pick < 15) {
            length = std::snprintf(line, sizeof line, "W %08x\n", 0x7fff0000u + next(1024) * 4);
        } else {
            length = std::snprintf(line, sizeof line, "R %08x 4 word\n", 0x40000u + next(4096) * 16);
        }
        std::fwrite(line, 1, static_cast<std::size_t>(length), out);
        written += static_cast<std::uintmax_t>(length);
    }
    std::fclose(out);
}

// The conversion as a straightforward program writes it: a byte at a time through the C
// stream, one fscanf per address, one fprintf per record.
std::int64_t convertByteAtATime(const std::string& textPath, const std::string& binaryPath) {
    std::FILE* in = std::fopen(textPath.c_str(), "r");
    std::FILE* out = std::fopen(binaryPath.c_str(), "wb");
    if (in == nullptr || out == nullptr) {
        std::fprintf(stderr, "The plain conversion cannot open its files.\n");
        std::exit(1);
    }
    std::int64_t count = 0;
    unsigned int address = 0;
    int c = 0;
    for (int line = 0; line < 4 && c != EOF; ++line) {
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
        }
    }
    while (c != EOF) {
        while ((c = std::fgetc(in)) != EOF && c != ' ') {
        }
        if (c == EOF || std::fscanf(in, "%x", &address) == EOF) {
            break;
        }
        std::fprintf(out, "%c%c%c%c", address & 0xff, (address >> 8) & 0xff, (address >> 16) & 0xff, address >> 24);
        ++count;
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
        }
    }
    std::fclose(in);
    std::fclose(out);
    return count;
}

std::int64_t convertFast(const std::string& textPath, const std::string& binaryPath) {
    auto source = trace::openFileSource(textPath);
    std::int64_t figures = 0;  // the dialog shows every figure; count them so the calls are made
    const trace::ConversionResult result =
        source ? trace::convertToFile(*source, binaryPath, [&figures](std::int64_t) { ++figures; })
               : trace::ConversionResult{};
    if (!result.ok) {
        std::fprintf(stderr, "The library's conversion failed: %s\n", result.message.c_str());
        std::exit(1);
    }
    return result.records;
}

template <typename Convert>
double seconds(Convert convert, std::int64_t& records) {
    const auto start = std::chrono::steady_clock::now();
    records = convert();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool sameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("zv-bench-trace-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const std::string text = (folder / "bench.trc").string();
    const std::string plainOut = (folder / "plain.bin").string();
    const std::string fastOut = (folder / "fast.bin").string();

    writeTrace(text);
    const double megabytes = static_cast<double>(fs::file_size(text)) / 1e6;
    std::printf("trace: %.1f MB in %s\n", megabytes, text.c_str());

    // Two rounds, alternating, best of each: both read the trace from the same warm cache.
    double plainBest = 1e30, fastBest = 1e30;
    std::int64_t plainRecords = 0, fastRecords = 0;
    for (int round = 0; round < 2; ++round) {
        plainBest = std::min(plainBest, seconds([&] { return convertByteAtATime(text, plainOut); }, plainRecords));
        fastBest = std::min(fastBest, seconds([&] { return convertFast(text, fastOut); }, fastRecords));
    }
    const bool same = plainRecords == fastRecords && sameBytes(plainOut, fastOut);

    std::printf("%-28s %12s %10s %10s\n", "conversion", "records", "seconds", "MB/s");
    std::printf("%-28s %12lld %10.3f %10.1f\n", "byte at a time (fgetc)", static_cast<long long>(plainRecords),
                plainBest, megabytes / plainBest);
    std::printf("%-28s %12lld %10.3f %10.1f\n", "library (64 KiB blocks)", static_cast<long long>(fastRecords),
                fastBest, megabytes / fastBest);
    std::printf("ratio: the library is %.1f times as fast (goal: at least 10)\n", plainBest / fastBest);
    std::printf("output: %s\n", same ? "identical" : "DIFFERENT");

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return same ? 0 : 1;
}
