// The benchmark's synthetic traces, shared by bench_simulator and bench_make_trace.
#pragma once

#include <cstdint>
#include <random>

#include "Traces.h"

namespace bench {

// Code in loops and calls over 256 KiB, a hot stack of 16 KiB, and strided
// walks over 16 MiB of data: roughly what a program's unified trace looks like.
inline simtest::Trace localityTrace(std::size_t references, std::uint64_t seed) {
    simtest::Locality locality;
    locality.instructionShare = 0.6;
    locality.codeBytes = 1u << 18;
    locality.meanRun = 12;
    locality.hotShare = 0.5;
    locality.hotBytes = 1u << 14;
    locality.dataBytes = 1u << 24;
    return simtest::localityTrace(references, seed, locality);
}

// The same, with 3% of the addresses uniformly random over all 32 bits: lines
// spread as widely as they can be, most of them used once.
inline simtest::Trace scatteredTrace(std::size_t references, std::uint64_t seed) {
    simtest::Trace t = localityTrace(references, seed);
    std::mt19937_64 random(seed ^ 0x5CA77E2Eu);
    for (std::uint32_t& a : t)
        if (random() % 100 < 3) a = static_cast<std::uint32_t>(random());
    return t;
}

}  // namespace bench
