// Writes the benchmark's synthetic traces for runs of ruravidure by hand:
//   bench_make_trace locality|scattered|uniform <references> <file> [seed]
// `locality` is the benchmark's own mix (loops and calls over 256 KiB of code,
// a hot stack of 16 KiB, strided walks over 16 MiB); `scattered` is that mix
// with 3% of the addresses uniformly random over all 32 bits; `uniform` is all
// random. Written in
// pieces of a few million references, so that a trace of billions needs no
// more memory than one piece.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchTraces.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s locality|scattered|uniform <references> <file> [seed]\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    if (kind != "locality" && kind != "scattered" && kind != "uniform") {
        std::fprintf(stderr, "unknown kind '%s'; give locality, scattered or uniform\n", kind.c_str());
        return 2;
    }
    const unsigned long long references = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 2024;
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    constexpr std::size_t kPiece = std::size_t{1} << 26;
    for (unsigned long long done = 0, piece = 0; done < references; ++piece) {
        const std::size_t count = static_cast<std::size_t>(std::min<unsigned long long>(kPiece, references - done));
        const simtest::Trace t = kind == "locality"    ? bench::localityTrace(count, seed + piece)
                                 : kind == "scattered" ? bench::scatteredTrace(count, seed + piece)
                                                       : simtest::uniformTrace(count, seed + piece);
        if (std::fwrite(t.data(), 4, t.size(), out) != t.size()) {
            std::perror(argv[3]);
            return 1;
        }
        done += count;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
