// The fast block reader against the byte-at-a-time model, on many generated inputs: random
// bytes from a trace-like alphabet, and realistic traces with random damage. Seeds are fixed,
// so a failure names an input that can be replayed.
#include "ConversionSupport.h"
#include "ReferenceModel.h"
#include "TempFolder.h"

#include "trace/MemoryStreams.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tracetest {
namespace {

using Random = std::mt19937;

int below(Random& random, int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }

// Bytes that matter to the rules, weighted so that records, line ends and numbers are common.
char traceByte(Random& random) {
    static const std::string common = "    \n\n\n0123456789abcdefABCDEFIRW";
    static const char rareBytes[] = "\r\r\txX-+,:gz\v\f\0\xff";
    static const std::string rare(rareBytes, sizeof rareBytes - 1);  // the NUL byte included
    const int pick = below(random, 2000);
    if (pick == 0) {
        return '\x1a';  // rare enough that most inputs run on past it
    }
    if (pick < 1600) {
        return common[below(random, static_cast<int>(common.size()))];
    }
    return rare[below(random, static_cast<int>(rare.size()))];
}

std::string randomBytes(Random& random, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += traceByte(random);
    }
    return text;
}

// A plausible trace: four header lines, then records "K address" with a few styles of address,
// with LF or CR LF line ends.
std::string realisticTrace(Random& random, int records) {
    const bool crlf = below(random, 3) == 0;
    const std::string end = crlf ? "\r\n" : "\n";
    std::string text = "# trace" + end + "# of a run" + end + "# kinds I R W" + end + "# end of header" + end;
    static const char* kinds[] = {"I", "R", "W", "IF", "LD"};
    char address[40];
    for (int i = 0; i < records; ++i) {
        const auto value = static_cast<unsigned>(random());
        switch (below(random, 6)) {
        case 0: std::snprintf(address, sizeof address, "0x%x", value); break;
        case 1: std::snprintf(address, sizeof address, "%X", value & 0xfff); break;
        case 2: std::snprintf(address, sizeof address, "%08x 4", value); break;
        default: std::snprintf(address, sizeof address, "%08x", value); break;
        }
        text += kinds[below(random, 5)];
        text += " ";
        text += address;
        text += end;
    }
    return text;
}

// Cuts, inserts, overwrites, repeats or drops pieces; sometimes a Ctrl-Z or a truncation.
std::string damaged(Random& random, std::string text) {
    const int edits = 1 + below(random, 8);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const int size = static_cast<int>(text.size());
        const int at = below(random, size);
        const int span = 1 + below(random, std::min(size - at, 24));
        switch (below(random, 7)) {
        case 0: text.erase(at, span); break;
        case 1: text.insert(at, randomBytes(random, span)); break;
        case 2: text[at] = traceByte(random); break;
        case 3: text.insert(at, text.substr(at, span)); break;
        case 4: text.insert(at, std::string(below(random, 2) ? "\r" : "\r\n")); break;
        case 5:
            if (below(random, 4) == 0) text.insert(text.begin() + at, '\x1a');
            break;
        default:
            if (below(random, 4) == 0) text.resize(at);
            break;
        }
    }
    return text;
}

// Compares one input; on a difference, says where and shows the input.
void expectSameAsModel(const std::string& input, std::size_t chunk, const std::string& what) {
    const ModelResult model = modelConvert(input);
    const FastResult fast = fastConvert(input, chunk);
    const auto expected = recordBytes(model.addresses);
    if (fast.bytes == expected && fast.progress == model.progress &&
        fast.result.records == static_cast<std::int64_t>(model.addresses.size())) {
        return;
    }
    std::size_t first = 0;
    while (first < fast.bytes.size() && first < expected.size() && fast.bytes[first] == expected[first]) {
        ++first;
    }
    ADD_FAILURE() << what << ", reads of " << chunk << " bytes: the model gives " << model.addresses.size()
                  << " records, the reader " << fast.result.records << "; first difference in record " << first / 4
                  << "; input: " << escaped(input);
}

std::size_t chunkFor(Random& random) {
    static const std::size_t sizes[] = {1, 2, 3, 4, 7, 13, 64, 4096, trace::kReadBlockSize};
    return sizes[below(random, 9)];
}

TEST(Differential, RandomTraceLikeBytes) {
    Random random(20240611);
    for (int i = 0; i < 4000; ++i) {
        const std::string input = randomBytes(random, below(random, i % 10 == 0 ? 20000 : 600));
        expectSameAsModel(input, chunkFor(random), "random input " + std::to_string(i));
    }
}

// Random bytes rarely hold enough records for progress figures; these have hundreds.
TEST(Differential, RandomBytesBetweenManyRecords) {
    Random random(77);
    for (int i = 0; i < 300; ++i) {
        std::string input = kHeader;
        const int records = 50 + below(random, 600);
        for (int r = 0; r < records; ++r) {
            input += "I " + randomBytes(random, below(random, 6)) + "\n";
        }
        expectSameAsModel(input, chunkFor(random), "records with random bytes " + std::to_string(i));
    }
}

TEST(Differential, DamagedRealisticTraces) {
    Random random(4242);
    for (int i = 0; i < 1500; ++i) {
        const std::string input = damaged(random, realisticTrace(random, below(random, 1200)));
        expectSameAsModel(input, chunkFor(random), "damaged trace " + std::to_string(i));
    }
}

// Inputs over several read blocks, with the source handing out whole blocks.
TEST(Differential, DamagedTracesOverManyBlocks) {
    Random random(99);
    for (int i = 0; i < 20; ++i) {
        const std::string input = damaged(random, realisticTrace(random, 20000 + below(random, 30000)));
        expectSameAsModel(input, trace::kReadBlockSize, "large damaged trace " + std::to_string(i));
    }
}

TEST(Differential, SampleTraceWholeAndDamaged) {
    const std::string sample = readFile(ZV_SAMPLE_TRACE);
    ASSERT_FALSE(sample.empty()) << "cannot read " << ZV_SAMPLE_TRACE;
    expectSameAsModel(sample, trace::kReadBlockSize, "the sample trace");
    Random random(5);
    for (int i = 0; i < 10; ++i) {
        const std::size_t start = static_cast<std::size_t>(below(random, static_cast<int>(sample.size())));
        const std::string piece = sample.substr(start, 200000);
        expectSameAsModel(damaged(random, piece), chunkFor(random), "damaged piece of the sample " + std::to_string(i));
    }
}

// Files large enough that the reader maps them and cuts blocks in place: LF and CR LF, damage,
// a Ctrl-Z near the end, and first fields whose address stands on the next line.
TEST(Differential, LargeFilesReadInPlace) {
    Random random(6174);
    TempFolder folder;
    for (int i = 0; i < 4; ++i) {
        std::string input = realisticTrace(random, 900000);
        for (int d = 0; d < 200; ++d) {
            const auto at = static_cast<std::size_t>(below(random, static_cast<int>(input.size())));
            input.insert(at, i % 2 == 0 ? std::string("I \n\n  ") : randomBytes(random, 6));
        }
        if (i == 3) {
            input.insert(input.size() - 1000, 1, '\x1a');
        }
        const std::string path = folder.file("large" + std::to_string(i) + ".trc");
        writeFile(path, input);
        auto source = trace::openFileSource(path);
        ASSERT_NE(source, nullptr);
        trace::MemorySink sink;
        std::vector<std::int64_t> figures;
        const trace::ConversionResult result =
            trace::convert(*source, sink, [&figures](std::int64_t n) { figures.push_back(n); });
        const ModelResult model = modelConvert(input);
        EXPECT_EQ(result.records, static_cast<std::int64_t>(model.addresses.size())) << "file " << i;
        EXPECT_TRUE(sink.bytes() == recordBytes(model.addresses)) << "file " << i;
        EXPECT_EQ(figures, model.progress) << "file " << i;
    }
}

}  // namespace
}  // namespace tracetest
