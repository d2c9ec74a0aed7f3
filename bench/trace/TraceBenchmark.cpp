// trcconv against the byte-at-a-time conversion (bench_plain_convert), both timed as whole
// processes, side by side in one run on one generated trace of 10M records, with the bytes they
// write compared; then trcconv on the same references in din, lackey and ls, plain and gzip,
// whose binary traces must be the same bytes. Prints MB/s of text and the ratios of the goals.
#include <zlib.h>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// One list of references, made once from a fixed seed, feeds the whole run: it is rendered as text
// in a format, put on disk, and a converter is spawned on it and timed. The output of the plain
// converter becomes the yardstick for all later outputs, so the alternating pairs must come before
// the loop over formats. A child that cannot start or fails ends the benchmark at once. Differing
// bytes turn the exit code to 1, while a missed speed goal is only printed.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 10'000'000;

struct Reference {
    char kind;  // I, R or W
    std::uint32_t address;
};

// A program's mix: runs of instruction fetches, reads and writes over a few regions.
std::vector<Reference> references() {
    std::vector<Reference> refs;
    refs.reserve(kRecords);
    // The standard fixes the output of this engine, and plain remainders are used instead of
    // distributions, so each run gets the same references.
    std::mt19937 random(12345);
    std::uint32_t pc = 0x8000;
    for (int i = 0; i < kRecords; ++i) {
        // Of 16 values, 0 to 9 give a fetch (62.5%), 10 to 13 a read (25%), 14 and 15 a write
        // (12.5%).
        const std::uint32_t pick = random() % 16;
        if (pick < 10) {
            // One fetch in ten on average jumps to a random word of the 16 KiB from 0x8000; the
            // others go on 4 bytes after the last fetch, even when reads or writes came between.
            pc = pick == 0 ? 0x8000 + (random() % 4096) * 4 : pc + 4;
            refs.push_back({'I', pc});
        } else if (pick < 14) {
            refs.push_back({'R', static_cast<std::uint32_t>(0x20000u + (random() % 65536) * 4)});
        } else {
            refs.push_back({'W', static_cast<std::uint32_t>(0x7fff0000u + (random() % 1024) * 4)});
        }
    }
    return refs;
}

std::string text(const std::vector<Reference>& refs, const std::string& format) {
    std::string out;
    // The longest record is 15 bytes, as in "s 0x7fff0000 1" with its newline, so 18 for each
    // leaves room for the header and the string never regrows.
    out.reserve(refs.size() * 18);
    if (format == "trc") {
        // Exactly four lines: the plain converter drops the first four unread and would take a
        // fifth for a record.
        out = "# benchmark trace\n# kinds I R W\n# addresses in hex\n# end of header\n";
    } else if (format == "lackey") {
        out = "==1== Lackey, the benchmark's\n==1== \n";
    }
    char line[48];
    for (const Reference& r : refs) {
        int n;
        if (format == "trc") {
            n = std::snprintf(line, sizeof line, "%c %08x\n", r.kind, r.address);
        } else if (format == "din") {
            n = std::snprintf(line, sizeof line, "%c %x\n", r.kind == 'I' ? '2' : r.kind == 'R' ? '0' : '1', r.address);
        } else if (format == "lackey") {
            // Fetches start in the first column, while data records start with a space and their
            // letter follows.
            n = r.kind == 'I' ? std::snprintf(line, sizeof line, "I  %08x,4\n", r.address)
                              : std::snprintf(line, sizeof line, " %c %08x,4\n", r.kind == 'R' ? 'L' : 'S', r.address);
        } else {
            // Any other format name lands here. Fetches and reads both become 'l'; the binary
            // trace can still match, as it holds addresses alone, four bytes each.
            n = std::snprintf(line, sizeof line, "%c 0x%x 1\n", r.kind == 'W' ? 's' : 'l', r.address);
        }
        out.append(line, static_cast<std::size_t>(n));
    }
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the file is flushed before a
    // converter is started on it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string gzip(const std::string& raw) {
    z_stream z{};
    // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound covers the worst case for these settings, so it is asked for after the init, and
    // one deflate call with Z_FINISH can then take all the input.
    std::string out(deflateBound(&z, raw.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Runs a program to its end; the seconds from its start to its exit.
double runSeconds(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // The pointers borrow from args, which outlives the child's start; the cast only satisfies
        // the signature of posix_spawn.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "%s cannot be started\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> values) {
    // Sorts its own copy. The list must not be empty; the callers pass 3, 5, 7 or 15 values, so
    // the middle one is exact, such as index 7 of 15.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// trcconv on input into a fresh output (the old one removed before the clock starts).
double converterSeconds(const std::string& input, const std::string& output) {
    // Removing a file that is not there is no error, so the first run needs no special case.
    fs::remove(output);
    return runSeconds({ZV_TRCCONV, "-q", input, output});
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("zv-bench-trace-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const auto path = [&folder](const std::string& name) { return (folder / name).string(); };

    const std::vector<Reference> refs = references();
    const std::string trcText = text(refs, "trc");
    writeFile(path("bench.trc"), trcText);
    // Millions of bytes, not MiB: 10M records of 11 bytes make about 110 MB.
    const double megabytes = static_cast<double>(trcText.size()) / 1e6;
    std::printf("trace: %d records, %.1f MB of text in %s\n\n", kRecords, megabytes, folder.c_str());

    // Pairs, alternating, so that both see the same machine; medians of each.
    std::vector<double> plain, fast;
    for (int pair = 0; pair < 5; ++pair) {
        fs::remove(path("plain.bin"));
        plain.push_back(runSeconds({ZV_PLAIN_CONVERT, path("bench.trc"), path("plain.bin")}));
        fast.push_back(converterSeconds(path("bench.trc"), path("fast.bin")));
    }
    for (int more = 0; more < 10; ++more) {
        fast.push_back(converterSeconds(path("bench.trc"), path("fast.bin")));
    }
    const std::string reference = readFile(path("plain.bin"));
    // The size check, 40,000,000 bytes, is needed because two equally short or empty outputs would
    // also compare equal.
    const bool same = reference == readFile(path("fast.bin")) && reference.size() == 4u * kRecords;
    const double plainSeconds = median(plain), fastSeconds = median(fast);
    std::printf("%-44s %10s %10s\n", "whole process, today's format", "seconds", "MB/s");
    std::printf("%-44s %10.3f %10.1f\n", "byte at a time (fgetc, fscanf, fprintf)", plainSeconds,
                megabytes / plainSeconds);
    std::printf("%-44s %10.3f %10.1f\n", "trcconv", fastSeconds, megabytes / fastSeconds);
    std::printf("output: %s\n", same ? "identical" : "DIFFERENT");
    std::printf("goal: at least 1000 MB/s of text: %.0f MB/s, %s\n", megabytes / fastSeconds,
                megabytes / fastSeconds >= 1000 ? "met" : "NOT MET");
    std::printf("goal: at least 20 times the byte-at-a-time conversion: %.1f times, %s\n\n", plainSeconds / fastSeconds,
                plainSeconds / fastSeconds >= 20 ? "met" : "NOT MET");

    // The same references in every format, plain and gzip: the same binary trace.
    std::printf("%-20s %10s %10s %10s %12s\n", "trcconv on", "MB", "seconds", "MB/s", "vs trc");
    // Starts from the first comparison, so a mismatch there also decides the exit code.
    bool allSame = same;
    double dinSpeed = 0;
    for (const std::string format : {"trc", "din", "lackey", "ls"}) {
        const std::string raw = format == "trc" ? trcText : text(refs, format);
        const std::string plainName = path("bench." + format);
        writeFile(plainName, raw);
        const std::string packedName = plainName + ".gz";
        writeFile(packedName, gzip(raw));
        for (const bool packed : {false, true}) {
            const std::string input = packed ? packedName : plainName;
            std::vector<double> times;
            for (int run = 0; run < (packed ? 3 : 7); ++run) {
                times.push_back(converterSeconds(input, path("format.bin")));
            }
            // Each run replaces format.bin, so the last run's output is the one compared.
            const bool equal = readFile(path("format.bin")) == reference;
            allSame = allSame && equal;
            const double mb = static_cast<double>(raw.size()) / 1e6;
            const double speed = mb / median(times);
            if (format == "din" && !packed) {
                dinSpeed = speed;
            }
            std::printf("%-20s %10.1f %10.3f %10.1f %11.2fx%s\n", (format + (packed ? ".gz" : "")).c_str(), mb,
                        median(times), speed, speed / (megabytes / fastSeconds), equal ? "" : "  DIFFERENT OUTPUT");
        }
        // Keeps one format's inputs on disk at a time. This also deletes bench.trc, whose timings
        // are finished by then.
        fs::remove(plainName);
        fs::remove(packedName);
    }
    std::printf("(MB/s of text, the uncompressed bytes for .gz; the trace's own files for each format)\n");
    std::printf("goal: din at no less than half the speed of today's format: %.2f, %s\n",
                dinSpeed / (megabytes / fastSeconds), dinSpeed * 2 >= megabytes / fastSeconds ? "met" : "NOT MET");
    std::printf("outputs: %s\n", allSame ? "identical in every format" : "DIFFERENT");

    std::error_code ignored;
    // With an error code passed in, a failed clean-up does not throw and leaves the result as it
    // is.
    fs::remove_all(folder, ignored);
    return allSame ? 0 : 1;
}
