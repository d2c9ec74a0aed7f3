// The converter's command line: [options] INPUT OUTPUT, or --help.
#pragma once

#include "trace/Formats.h"
#include "trace/Kinds.h"

#include <optional>
#include <string>
#include <vector>

namespace tools {

struct Arguments {
    bool help = false;
    bool quiet = false;
    std::optional<trace::Format> from;  // empty: recognised from the first lines
    trace::KindSet kinds = trace::kAllKinds;
    bool refuseWide = false;
    bool strict = false;
    std::string input;  // "-" for standard input
    std::string output;
    std::string error;  // a sentence when the command line is wrong, else empty
};

Arguments parseArguments(const std::vector<std::string>& args);

// The text that --help prints.
std::string usageText();

// Reads the value of "--name=VALUE" or of "--name VALUE" (taking the next argument); shared by the
// tools' command lines. Returns false when arg is not that option.
bool optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
                 std::string& error);

// Parses --kinds's value into kinds, or sets error.
void parseKindsOption(const std::string& value, trace::KindSet& kinds, std::string& error);

// The help text's lines about --kinds, shared by the tools.
std::string kindsHelp();

}  // namespace tools
