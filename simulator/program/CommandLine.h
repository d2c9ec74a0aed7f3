// Reading the simulator's command line: values right behind their letter or as
// the next argument, options in any order, one sentence for the first mistake.
#pragma once

#include <string>
#include <vector>

#include "simulator/run/Options.h"

namespace sim {

struct ParsedCommand {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    Options options;     // reportPath and tracePath are filled whenever -o and -f were readable, even on error
    std::string error;   // empty when the command line is sound
};

// args[0] is the program's name, as in main's argv.
ParsedCommand parseCommandLine(const std::vector<std::string>& args);

// The arguments joined by blanks, those with blanks or nothing in them quoted.
std::string joinCommandLine(const std::vector<std::string>& args);

std::string usageText();

}  // namespace sim
