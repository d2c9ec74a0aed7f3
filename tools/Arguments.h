// The converter's command line: [--quiet] INPUT OUTPUT, or --help.
#pragma once

#include <string>
#include <vector>

namespace tools {

struct Arguments {
    bool help = false;
    bool quiet = false;
    std::string input;
    std::string output;
    std::string error;  // a sentence when the command line is wrong, else empty
};

Arguments parseArguments(const std::vector<std::string>& args);

// The text that --help prints.
std::string usageText();

}  // namespace tools
