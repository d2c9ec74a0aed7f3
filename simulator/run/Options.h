// What one run of the simulator is asked to do, as read from its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

enum class Format { Basic, Csv, Json, Html };
enum class Policy { Lru, Opt };
enum class Mode { DirectMapped, SetAssociative, FullyAssociative };
enum class Contents { Instruction, Data, Unified };

struct Options {
    Format format = Format::Basic;
    std::string tracePath;
    Policy policy = Policy::Lru;
    Mode mode = Mode::SetAssociative;
    Contents contents = Contents::Unified;
    std::optional<std::int32_t> maxReferences;  // -t; without it the whole trace
    std::optional<std::string> reportPath;      // -o; without it standard output

    // Mode options, each present only when given (the plan checks which a mode needs).
    std::optional<std::int32_t> a, b, c, l, n, i, M;

    unsigned threads = 0;     // 0: as many as the machine offers, capped
    bool classify = true;     // split the misses into the three Cs (--no-classify: not)
    std::string commandLine;  // as received, for the report and error messages
};

const char* formatToken(Format f);
const char* policyToken(Policy p);
const char* modeToken(Mode m);
const char* contentsToken(Contents c);
const char* contentsLabel(Contents c);  // "instruction", "data", "unified"

}  // namespace sim
