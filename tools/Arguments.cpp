// Parsing of the converter's command line.
#include "tools/Arguments.h"

namespace tools {

Arguments parseArguments(const std::vector<std::string>& args) {
    Arguments parsed;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            parsed.help = true;
        } else if (!optionsEnded && (arg == "--quiet" || arg == "-q")) {
            parsed.quiet = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            parsed.error = "The option " + arg + " is not known.";
            return parsed;
        } else {
            paths.push_back(arg);
        }
    }
    if (parsed.help) {
        return parsed;
    }
    if (paths.size() != 2) {
        parsed.error = paths.size() < 2 ? "An input trace and an output file must be given."
                                        : "Only one input trace and one output file can be given.";
        return parsed;
    }
    if (paths[0].empty() || paths[1].empty()) {
        parsed.error = "The input and output paths must not be empty.";
        return parsed;
    }
    parsed.input = paths[0];
    parsed.output = paths[1];
    return parsed;
}

std::string usageText() {
    return "Usage: trcconv [--quiet] INPUT OUTPUT\n"
           "Converts the text address trace INPUT into the binary address trace OUTPUT:\n"
           "4 bytes per record, least significant byte first.\n"
           "\n"
           "  -q, --quiet  print nothing but errors\n"
           "  -h, --help   print this help and exit\n"
           "\n"
           "OUTPUT is replaced only when the conversion succeeds.\n";
}

}  // namespace tools
