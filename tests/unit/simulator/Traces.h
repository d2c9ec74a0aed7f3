// Address traces for the simulator's tests and benchmark: realistic mixes with
// tunable locality, and the patterns that trouble caches most.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"

namespace simtest {

using Trace = std::vector<std::uint32_t>;

struct Locality {
    double instructionShare = 0.5;  // fetches: straight runs with loops and calls
    std::uint32_t codeBytes = 1u << 16;
    std::uint32_t meanRun = 8;  // instructions between jumps
    double hotShare = 0.6;      // of the data: a small region used over and over
    std::uint32_t hotBytes = 1u << 12;
    std::uint32_t dataBytes = 1u << 20;  // the rest: short strided walks anywhere in here
};

Trace localityTrace(std::size_t count, std::uint64_t seed, const Locality& locality = {});
// Every address equally likely, all 32 bits of it.
Trace uniformTrace(std::size_t count, std::uint64_t seed);
// `lines` lines of `lineBytes` bytes in turn, again and again.
Trace cyclicTrace(std::size_t count, std::uint32_t lines, std::uint32_t lineBytes, std::uint32_t base = 0);
// 0, stride, 2 * stride ... (distinct - 1) * stride, again and again.
Trace strideTrace(std::size_t count, std::uint32_t stride, std::uint32_t distinct, std::uint32_t base = 0);
Trace repeatedTrace(std::size_t count, std::uint32_t address);
// Realistic references crowded into few sets: the locality trace with what
// lay above bit `setBit` of each address spread over its top 12 bits, and the
// bits between cleared, so that at most 2^setBit bytes' worth of sets are used
// by any cache of up to 2^20 bytes per way.
Trace sharedSetsTrace(std::size_t count, std::uint64_t seed, unsigned setBit);
// References to a few sets of 2^setsLog2 sets of 2^lineLog2-byte lines (the
// first and the last among them), with tags at the edges of their width:
// 0 and 1, the largest, around the highest bit, and the same with the highest
// bit flipped, so that lines differ only there. Reuse at every depth from 1 to
// beyond 16. lineLog2 + setsLog2 is below 32.
Trace tagEdgeTrace(std::size_t count, std::uint64_t seed, unsigned lineLog2, unsigned setsLog2);
// The project's sample trace (samples/sample.trc), converted by the converter's own code.
const Trace& sampleTrace();

using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;

// Writes the trace as 4-byte little-endian addresses and returns the path.
std::string writeTrace(const TempFolder& folder, const std::string& name, const Trace& trace);

}  // namespace simtest
