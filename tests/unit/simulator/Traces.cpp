// Trace generators and the files the tests run on.
#include "Traces.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "trace/Conversion.h"
#include "trace/MemoryStreams.h"

namespace simtest {

// Builds address traces from a count and, where they draw at random, a seed that repeats them, and
// moves traces between memory and files. Cyclic traces are stride traces with the arguments in
// another order, and the shared-set traces rework the output of the locality generator with its
// default mix, so a change to that generator changes both. The sample trace is converted once and
// then shared by later callers.
Trace localityTrace(std::size_t count, std::uint64_t seed, const Locality& l) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::uint32_t codeBase = 0x00400000u, hotTop = 0x7FFF0000u, dataBase = 0x10000000u;
    std::uint32_t pc = codeBase, walk = dataBase, stride = 4;
    Trace trace;
    trace.reserve(count);
    while (trace.size() < count) {
        if (unit(random) < l.instructionShare) {
            trace.push_back(pc);
            pc += 4;
            // A jump follows a fetch with chance 1 / meanRun, which makes runs meanRun long on
            // average. pc is already past the fetch, so a step back of one word repeats it; with
            // meanRun 8 a loop goes back 1 to 32 words.
            if (unit(random) < 1.0 / l.meanRun) {
                // Mostly loops back a little, sometimes a call anywhere in the code.
                if (unit(random) < 0.7)
                    pc -= 4 * static_cast<std::uint32_t>(1 + unit(random) * 4 * l.meanRun);
                else
                    pc = codeBase + (static_cast<std::uint32_t>(unit(random) * l.codeBytes) & ~3u);
                if (pc < codeBase || pc >= codeBase + l.codeBytes) pc = codeBase;
            }
        } else if (unit(random) < l.hotShare) {
            // Skewed towards the top of the hot region, as a stack is.
            const double u = unit(random);
            // Cubing pulls u towards 0: with hotBytes 4096, u = 0.5 lands 0.125 * 4096 = 512 bytes
            // below the top.
            trace.push_back(hotTop - (static_cast<std::uint32_t>(u * u * u * l.hotBytes) & ~3u));
        } else {
            if (unit(random) < 0.05) {
                walk = dataBase + (static_cast<std::uint32_t>(unit(random) * l.dataBytes) & ~3u);
                stride = 4u << static_cast<unsigned>(unit(random) * 5);
            }
            trace.push_back(walk);
            walk += stride;
            if (walk >= dataBase + l.dataBytes) walk = dataBase;
        }
    }
    return trace;
}

Trace uniformTrace(std::size_t count, std::uint64_t seed) {
    // The seed is cut to its low 32 bits, so seeds that differ only above them give the same
    // trace.
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    Trace trace(count);
    for (auto& a : trace) a = static_cast<std::uint32_t>(random());
    return trace;
}

Trace cyclicTrace(std::size_t count, std::uint32_t lines, std::uint32_t lineBytes, std::uint32_t base) {
    return strideTrace(count, lineBytes, lines, base);
}

Trace strideTrace(std::size_t count, std::uint32_t stride, std::uint32_t distinct, std::uint32_t base) {
    Trace trace(count);
    // distinct must not be 0 unless count is, as k is divided by it. Stride 64 and distinct 3 give
    // base, base + 64, base + 128, then base again; sums wrap at 2^32.
    for (std::size_t k = 0; k < count; ++k) trace[k] = base + static_cast<std::uint32_t>(k % distinct) * stride;
    return trace;
}

Trace repeatedTrace(std::size_t count, std::uint32_t address) { return Trace(count, address); }

Trace sharedSetsTrace(std::size_t count, std::uint64_t seed, unsigned setBit) {
    Trace trace = localityTrace(count, seed);
    // What lay above 2^setBit, spread over the top 12 bits; the bits between stay 0.
    const std::uint32_t low = (1u << setBit) - 1;
    // With setBit 12, 0x00400004 keeps its low 4, and 0x400 times the factor, wrapped to 32 bits,
    // is 0xDDE6C400, of which 0xDDE00000 stays: 0xDDE00004. setBit must be at most 20, or the two
    // parts overlap.
    for (std::uint32_t& a : trace) a = (a & low) | (((a >> setBit) * 2654435761u) & 0xFFF00000u);
    return trace;
}

Trace tagEdgeTrace(std::size_t count, std::uint64_t seed, unsigned lineLog2, unsigned setsLog2) {
    const unsigned below = lineLog2 + setsLog2, width = 32 - below;
    const std::uint32_t top = 1u << (width - 1), all = static_cast<std::uint32_t>((std::uint64_t{1} << width) - 1);
    std::vector<std::uint32_t> tags{0, 1, 2, top - 1, top - 2, all, all - 1, all - 2};
    std::mt19937_64 random(seed);
    while (tags.size() < 12) tags.push_back(static_cast<std::uint32_t>(random()) & all);
    // n is taken before the loop because the list grows in it, from 12 tags to 24. Some flips
    // repeat a tag already there: all ^ top is top - 1, so such a line has two places in the
    // recency list.
    for (std::size_t k = 0, n = tags.size(); k < n; ++k) tags.push_back(tags[k] ^ top);
    const std::uint32_t lastSet = static_cast<std::uint32_t>((std::uint64_t{1} << setsLog2) - 1);
    const std::vector<std::uint32_t> sets{0, lastSet, lastSet / 3, 1 & lastSet};
    // Lines from most to least recently used; each reference takes one at a
    // random depth, shallow ones likelier, and moves it to the front.
    std::vector<std::uint32_t> recent;
    for (const std::uint32_t set : sets)
        for (const std::uint32_t tag : tags)
            recent.push_back(static_cast<std::uint32_t>((std::uint64_t{tag} << below) | (set << lineLog2)));
    std::shuffle(recent.begin(), recent.end(), random);
    Trace trace;
    const std::uint32_t within = (1u << lineLog2) - 1;
    while (trace.size() < count) {
        // One draw in eight reaches any of the 96 entries (4 sets of 24 tags); the others stay
        // within the first 24.
        const std::size_t depth =
            std::min<std::size_t>(random() % 8 == 0 ? random() % recent.size() : random() % 24, recent.size() - 1);
        const std::uint32_t line = recent[depth];
        recent.erase(recent.begin() + static_cast<std::ptrdiff_t>(depth));
        recent.insert(recent.begin(), line);
        trace.push_back(line | (static_cast<std::uint32_t>(random()) & within));
    }
    return trace;
}

const Trace& sampleTrace() {
    // The static is initialised on the first call. If that throws, it stays uninitialised and the
    // next call tries again.
    static const Trace trace = [] {
        auto opened = trace::openTraceFile(ZV_SAMPLE_TRACE);
        if (!opened.source) throw std::runtime_error(opened.message);
        trace::MemorySink sink;
        const trace::ConversionResult converted = trace::convert(*opened.source, sink, [](std::int64_t) {});
        if (!converted.ok) throw std::runtime_error(converted.message);
        Trace out(sink.bytes().size() / 4);
        for (std::size_t k = 0; k < out.size(); ++k)
            for (int b = 0; b < 4; ++b) out[k] |= std::uint32_t{sink.bytes()[4 * k + b]} << (8 * b);
        return out;
    }();
    return trace;
}

std::string writeTrace(const TempFolder& folder, const std::string& name, const Trace& trace) {
    std::string bytes;
    bytes.reserve(trace.size() * 4);
    for (std::uint32_t a : trace)
        for (int b = 0; b < 4; ++b) bytes += static_cast<char>((a >> (8 * b)) & 0xFF);
    const std::string path = folder.file(name);
    writeFile(path, bytes);
    return path;
}

}  // namespace simtest
