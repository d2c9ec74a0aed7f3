// Benchmark of ruravidure, printed side by side from one run on a synthetic
// trace it makes itself: the floor (streaming and summing the trace), the naive
// way (the reference simulator once per cache, on a sample of the caches where
// all would take too long, scaled up), and ruravidure run as a child process on
// the front end's default settings and on a larger grid, with its peak memory;
// then fully associative OPT against LRU in alternating pairs, on this trace and
// on any binary traces named after it, and OPT's memory on scattered lines.
//   bench_simulator [ruravidure [references [trace.bin ...]]]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchTraces.h"
#include "ReferenceCache.h"
#include "Traces.h"
#include "simulator/program/CommandLine.h"
#include "simulator/run/Plan.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct ChildRun {
    bool ok = false;
    double wall = 0, cpu = 0;
    double peakMiB = 0;
};

// Runs a program as a process of its own, with its output thrown away, and
// reads its time and peak resident memory. The peak that the system reports
// counts the pages of the process the child was forked from, so this is done
// by a small helper: this program started afresh with --measure.
ChildRun measure(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    std::vector<std::string> all = command;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ChildRun r;
    r.wall = secondsSince(start);
    r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    r.peakMiB = usage.ru_maxrss / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

ChildRun runChild(const std::string& self, const std::string& resultFile, const std::string& exe,
                  const std::vector<std::string>& args) {
    std::vector<std::string> command{self, "--measure", resultFile, exe};
    command.insert(command.end(), args.begin(), args.end());
    const ChildRun helper = measure(command);
    ChildRun r;
    std::ifstream in(resultFile);
    int ok = 0;
    if (!helper.ok || !(in >> ok >> r.wall >> r.cpu >> r.peakMiB)) return {};
    r.ok = ok != 0;
    return r;
}

// The floor: read the trace file in the simulator's block size and add up the addresses.
double floorSeconds(const std::string& path, std::uint64_t& sum) {
    const auto start = Clock::now();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<std::uint32_t> block(1 << 16);
    sum = 0;
    for (std::size_t n; (n = std::fread(block.data(), 4, block.size(), f)) > 0;)
        for (std::size_t k = 0; k < n; ++k) sum += block[k];
    std::fclose(f);
    return secondsSince(start);
}

// Column `column` of every row of a csv report; an empty cell reads as 0.
std::vector<std::int64_t> csvColumn(const std::string& path, std::size_t column) {
    std::ifstream in(path);
    std::vector<std::int64_t> values;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream s(line);
        for (std::string c; std::getline(s, c, ',');) cells.push_back(c);
        values.push_back(column < cells.size() && !cells[column].empty() ? std::stoll(cells[column]) : 0);
    }
    return values;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Fully associative OPT against LRU on the default range of one trace, in
// alternating pairs, so that both see the same load on the machine; the counts
// of the two runs must differ only where OPT is better.
bool optAgainstLru(const std::string& self, const simtest::TempFolder& folder, const std::string& exe,
                   const std::string& name, const std::string& path, std::vector<std::string>& targets) {
    double wall[2][5];
    std::vector<std::int64_t> misses[2];
    for (int pair = 0; pair < 5; ++pair) {
        for (int p = 0; p < 2; ++p) {
            const std::string report = folder.file(p ? "opt.csv" : "lru.csv");
            const ChildRun r = runChild(self, folder.file("measured.txt"), exe,
                                        {"-Fcsv", "-f" + path, p ? "-Ropt" : "-Rlru", "-Tu", "-Cfa", "-l4", "-i512",
                                         "-M524288", "-o" + report});
            if (!r.ok) {
                std::printf("%s: ruravidure failed\n", name.c_str());
                return false;
            }
            wall[p][pair] = r.wall;
            if (pair == 0) misses[p] = csvColumn(report, 7);
        }
    }
    for (std::size_t k = 0; k < misses[0].size(); ++k)
        if (misses[1].at(k) > misses[0][k]) {
            std::printf("%s: OPT misses more than LRU at cache %zu\n", name.c_str(), k);
            return false;
        }
    const double lru = median({wall[0], wall[0] + 5}), opt = median({wall[1], wall[1] + 5});
    std::printf("  %-28s LRU %7.3f s  OPT %7.3f s  OPT / LRU %5.2f\n", name.c_str(), lru, opt, opt / lru);
    char what[160];
    std::snprintf(what, sizeof what, "fa default opt within 3x of fa default lru on %s: %.2fx", name.c_str(),
                  opt / lru);
    targets.push_back((opt / lru <= 3 ? "met:     " : "NOT MET: ") + std::string(what));
    return true;
}

struct Run {
    const char* name;
    std::vector<std::string> modeArgs;
    const char* policy;
    bool isDefault;
    std::size_t naiveSamples;  // caches the reference simulator runs; the rest is scaled
};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--measure") {
        const ChildRun r = measure(std::vector<std::string>(argv + 3, argv + argc));
        std::ofstream(argv[2]) << r.ok << ' ' << r.wall << ' ' << r.cpu << ' ' << r.peakMiB << '\n';
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--floor") {
        std::uint64_t sum = 0;
        floorSeconds(argv[2], sum);
        std::printf("%llu\n", static_cast<unsigned long long>(sum));
        return 0;
    }
    char self[4096];
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLength <= 0) return 1;
    self[selfLength] = 0;
    const std::string exe = argc > 1 && *argv[1] ? argv[1] : RURAVIDURE_PATH;
    const std::size_t references = argc > 2 ? std::stoull(argv[2]) : 20000000;
    simtest::TempFolder folder;

    auto made = Clock::now();
    const simtest::Trace trace = bench::localityTrace(references, 2024);
    const std::string path = simtest::writeTrace(folder, "bench.bin", trace);
    std::printf("Synthetic trace: %zu references (%.0f MiB), %llu distinct 16-byte lines; made in %.1f s\n",
                trace.size(), trace.size() * 4 / 1048576.0,
                static_cast<unsigned long long>(simtest::referenceDistinctLines(trace, 4)), secondsSince(made));

    std::uint64_t sum = 0;
    double floor = floorSeconds(path, sum);
    for (int k = 0; k < 4; ++k) floor = std::min(floor, floorSeconds(path, sum));  // page cache warm
    // The same loop as a process of its own, what every whole run of ruravidure is set against.
    double processFloor = 1e9;
    for (int k = 0; k < 5; ++k) {
        const ChildRun r = runChild(self, folder.file("measured.txt"), self, {"--floor", path});
        if (r.ok) processFloor = std::min(processFloor, r.wall);
    }
    std::printf(
        "Floor, streaming and summing the trace: %.4f s in this process, %.4f s as a process of its own\n"
        "(best of 5; sum %llu)\n\n",
        floor, processFloor, static_cast<unsigned long long>(sum));

    const std::vector<Run> runs{
        {"dm default", {"-Cdm", "-a7", "-b14", "-c16"}, "lru", true, 8},
        {"dm default", {"-Cdm", "-a7", "-b14", "-c16"}, "opt", true, 0},
        {"sa default", {"-Csa", "-a7", "-b14", "-l4", "-n1"}, "lru", true, 4},
        {"sa default", {"-Csa", "-a7", "-b14", "-l4", "-n1"}, "opt", true, 4},
        {"fa default", {"-Cfa", "-l4", "-i512", "-M524288"}, "lru", true, 3},
        {"fa default", {"-Cfa", "-l4", "-i512", "-M524288"}, "opt", true, 3},
        {"dm larger", {"-Cdm", "-a4", "-b16", "-c20"}, "lru", false, 3},
        {"sa larger", {"-Csa", "-a4", "-b16", "-l4", "-n3"}, "lru", false, 3},
        {"sa larger", {"-Csa", "-a4", "-b16", "-l4", "-n3"}, "opt", false, 3},
        {"fa larger", {"-Cfa", "-l4", "-i256", "-M1048576"}, "lru", false, 2},
        {"fa larger", {"-Cfa", "-l4", "-i256", "-M1048576"}, "opt", false, 2},
        {"sa widest", {"-Csa", "-a0", "-b20", "-l4", "-n4"}, "lru", false, 3},
        {"fa widest", {"-Cfa", "-l4", "-i256", "-M2097152"}, "lru", false, 2},
        // One cheap cache without the three Cs: what the input costs beyond the floor.
        {"dm one", {"-Cdm", "-a4", "-b4", "-c14", "--no-classify"}, "lru", false, 0},
    };

    std::printf("%-11s %-3s %6s | %9s %9s %8s %9s | %10s %9s | %8s %8s\n", "run", "R", "caches", "wall s", "1 thread",
                "cpu s", "peak MiB", "naive s", "sampled", "x naive", "x floor");
    std::vector<std::string> targets;
    auto judge = [&](bool met, const std::string& what) {
        targets.push_back((met ? "met:     " : "NOT MET: ") + what);
    };
    for (const Run& run : runs) {
        std::vector<std::string> args{"-Fcsv", "-f" + path, std::string("-R") + run.policy, "-Tu"};
        args.insert(args.end(), run.modeArgs.begin(), run.modeArgs.end());
        const std::string report = folder.file("report.csv");
        std::vector<std::string> withReport = args;
        withReport.push_back("-o" + report);
        const std::string measured = folder.file("measured.txt");
        const ChildRun many = runChild(self, measured, exe, withReport);
        std::vector<std::string> single = withReport;
        single.push_back("--threads=1");
        const ChildRun one = runChild(self, measured, exe, single);
        if (!many.ok || !one.ok) {
            std::printf("%-11s %-3s  ruravidure failed\n", run.name, run.policy);
            return 1;
        }
        const std::vector<std::int64_t> misses = csvColumn(report, 7);
        // The fully associative cache of each size: compulsory plus capacity misses.
        std::vector<std::int64_t> fully = csvColumn(report, 9);
        const std::vector<std::int64_t> capacity = csvColumn(report, 10);
        for (std::size_t k = 0; k < fully.size(); ++k) fully[k] += capacity[k];

        // The naive way on evenly spread caches of the run, checked against ruravidure's counts.
        std::vector<std::string> planArgs{"ruravidure"};
        planArgs.insert(planArgs.end(), args.begin(), args.end());
        const auto plan = sim::makePlan(sim::parseCommandLine(planArgs).options);
        const std::size_t caches = plan->configurations.size();
        const std::size_t samples = std::min(run.naiveSamples ? run.naiveSamples : caches, caches);
        const auto replacement =
            std::string(run.policy) == "opt" ? simtest::Replacement::Min : simtest::Replacement::Lru;
        const auto naiveStart = Clock::now();
        for (std::size_t s = 0; s < samples; ++s) {
            const std::size_t k = samples == 1 ? caches - 1 : s * (caches - 1) / (samples - 1);
            const sim::Configuration& c = plan->configurations[k];
            const std::uint64_t expected = simtest::referenceMisses(trace, {c.lineLog2, c.sets, c.ways}, replacement);
            if (std::int64_t(expected) != misses.at(k)) {
                std::printf("MISMATCH in %s %s cache %zu: reference %llu, ruravidure %llu\n", run.name, run.policy, k,
                            static_cast<unsigned long long>(expected), static_cast<unsigned long long>(misses.at(k)));
                return 1;
            }
        }
        double naive = secondsSince(naiveStart) * double(caches) / double(samples);
        // The three Cs of dm and sa runs need the fully associative cache of each
        // size as well: naively, one more simulation per distinct size, sampled alike.
        std::vector<std::size_t> fullySizes;  // a configuration of each distinct (line, lines)
        for (std::size_t k = 0; k < caches && plan->mode != sim::Mode::FullyAssociative && plan->classify; ++k) {
            const sim::Configuration& c = plan->configurations[k];
            bool seen = false;
            for (std::size_t f : fullySizes)
                seen = seen ||
                       (plan->configurations[f].lineLog2 == c.lineLog2 && plan->configurations[f].lines == c.lines);
            if (!seen) fullySizes.push_back(k);
        }
        if (!fullySizes.empty()) {
            const std::size_t fullySamples = std::min(samples, fullySizes.size());
            const auto fullyStart = Clock::now();
            for (std::size_t s = 0; s < fullySamples; ++s) {
                const std::size_t k = fullySizes[fullySamples == 1 ? fullySizes.size() - 1
                                                                   : s * (fullySizes.size() - 1) / (fullySamples - 1)];
                const sim::Configuration& c = plan->configurations[k];
                const std::uint64_t expected = simtest::referenceMisses(trace, {c.lineLog2, 1, c.lines}, replacement);
                if (std::int64_t(expected) != fully.at(k)) {
                    std::printf(
                        "MISMATCH in %s %s fully associative cache of %llu lines: reference %llu, ruravidure "
                        "%lld\n",
                        run.name, run.policy, static_cast<unsigned long long>(c.lines),
                        static_cast<unsigned long long>(expected), static_cast<long long>(fully.at(k)));
                    return 1;
                }
            }
            naive += secondsSince(fullyStart) * double(fullySizes.size()) / double(fullySamples);
        }
        char sampled[32];
        std::snprintf(sampled, sizeof sampled, samples == caches ? "all" : "%zu of %zu", samples, caches);
        std::printf("%-11s %-3s %6zu | %9.3f %9.3f %8.3f %9.1f | %10.1f %9s | %8.0f %8.1f\n", run.name, run.policy,
                    caches, many.wall, one.wall, many.cpu, many.peakMiB, naive, sampled, naive / many.wall,
                    many.wall / floor);
        std::fflush(stdout);
        const std::string label = std::string(run.name) + " " + run.policy;
        if (run.isDefault) {
            const double least = label == "fa default lru" ? 200 : 20;
            char what[128];
            std::snprintf(what, sizeof what, "%s at least %.0fx faster than naive: %.0fx", label.c_str(), least,
                          naive / many.wall);
            judge(naive / many.wall >= least, what);
        }
        if (std::string(run.policy) == "lru") {
            char what[128];
            std::snprintf(what, sizeof what, "%s within 30x of the floor: %.1fx", label.c_str(), many.wall / floor);
            judge(many.wall / floor <= 30, what);
            std::snprintf(what, sizeof what, "%s within 3x of the floor as a process: %.1fx", label.c_str(),
                          many.wall / processFloor);
            judge(many.wall / processFloor <= 3, what);
        }
    }
    // OPT against LRU on this trace and on any the caller names.
    std::printf("\nFully associative OPT against LRU, default range (-l4 -i512 -M524288), medians of 5 pairs:\n");
    std::vector<std::pair<std::string, std::string>> compared{{"this benchmark's trace", path}};
    for (int a = 3; a < argc; ++a) compared.push_back({argv[a], argv[a]});
    for (const auto& [name, file] : compared)
        if (!optAgainstLru(self, folder, exe, name, file, targets)) return 1;

    // OPT memory where lines are spread as widely as they can be.
    {
        const simtest::Trace scattered = bench::scatteredTrace(references, 2024);
        const std::string scatteredPath = simtest::writeTrace(folder, "scattered.bin", scattered);
        std::printf("\nOPT memory on the same number of references, 3%% of them uniformly random over 32 bits:\n");
        for (const std::vector<std::string>& mode : {std::vector<std::string>{"-Cfa", "-l4", "-i512", "-M524288"},
                                                     std::vector<std::string>{"-Csa", "-a7", "-b14", "-l4", "-n1"}}) {
            std::vector<std::string> args{"-Fcsv", "-f" + scatteredPath, "-Ropt", "-Tu", "-o" + folder.file("s.csv")};
            args.insert(args.end(), mode.begin(), mode.end());
            const ChildRun r = runChild(self, folder.file("measured.txt"), exe, args);
            if (!r.ok) {
                std::printf("scattered %s: ruravidure failed\n", mode[0].c_str());
                return 1;
            }
            const std::int64_t distinct = csvColumn(folder.file("s.csv"), 9).at(0);
            const double perLine = std::max(0.0, r.peakMiB - 64) * 1048576.0 / double(distinct);
            std::printf("  %s opt: %.3f s, peak %.1f MiB, %llu distinct lines, %.1f bytes per line beyond 64 MiB\n",
                        mode[0].c_str(), r.wall, r.peakMiB, static_cast<unsigned long long>(distinct), perLine);
            char what[160];
            std::snprintf(what, sizeof what, "%s opt on scattered lines within 64 MiB + 100 bytes per line: %.1f",
                          mode[0].c_str(), perLine);
            targets.push_back((perLine <= 100 ? "met:     " : "NOT MET: ") + std::string(what));
        }
    }

    // The three Cs on the front end's default experiments: the basic report the
    // dialog asks for, against the same without the split (--no-classify), in
    // turns, best of three each.
    std::printf("\nThree Cs: the basic report with them against --no-classify, default grids, best of 3\n");
    std::printf("%-11s %-3s | %12s %14s %8s\n", "run", "R", "three Cs s", "no-classify s", "ratio");
    for (const Run& run : runs) {
        if (!run.isDefault) continue;
        std::vector<std::string> args{"-Fbasic", "-f" + path, std::string("-R") + run.policy, "-Tu",
                                      "-o" + folder.file("report.txt")};
        args.insert(args.end(), run.modeArgs.begin(), run.modeArgs.end());
        std::vector<std::string> without = args;
        without.push_back("--no-classify");
        const std::string measured = folder.file("measured.txt");
        double with = 1e30, plain = 1e30;
        for (int round = 0; round < 3; ++round) {
            const ChildRun a = runChild(self, measured, exe, args), b = runChild(self, measured, exe, without);
            if (!a.ok || !b.ok) {
                std::printf("%-11s %-3s  ruravidure failed\n", run.name, run.policy);
                return 1;
            }
            with = std::min(with, a.wall);
            plain = std::min(plain, b.wall);
        }
        std::printf("%-11s %-3s | %12.3f %14.3f %8.2f\n", run.name, run.policy, with, plain, with / plain);
        std::fflush(stdout);
        if (std::string(run.policy) == "lru") {
            char what[128];
            std::snprintf(what, sizeof what, "%s lru basic report with the three Cs within 1.5x of without: %.2fx",
                          run.name, with / plain);
            judge(with / plain <= 1.5, what);
        }
    }

    std::printf(
        "\nGrids: dm default -a7 -b14 -c16, larger -a4 -b16 -c20; sa default -a7 -b14 -l4 -n1, larger\n"
        "-a4 -b16 -l4 -n3, widest -a0 -b20 -l4 -n4; fa default -l4 -i512 -M524288, larger -i256 -M1048576,\n"
        "widest -i256 -M2097152.\n");
    std::printf(
        "wall s: ruravidure with its threads (up to 8, 16 for fa opt); 1 thread: with --threads=1; cpu s: user + "
        "system of\n"
        "the threaded run; naive s: the reference simulator once per cache, timed on the sampled caches\n"
        "and scaled to all, with the fully associative caches of the three Cs alike; x naive = naive s / wall s; x "
        "floor = wall s / floor. Every sampled count\n"
        "equalled ruravidure's.\n\nTargets:\n");
    for (const std::string& t : targets) std::printf("  %s\n", t.c_str());
    return 0;
}
