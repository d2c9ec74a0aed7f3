// The whole program behind main: read the command line, plan, simulate, report;
// every failure becomes one sentence in the report file and on standard error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "simulator/run/Simulation.h"

namespace sim {

// args[0] is the program's name. Returns the exit status: 0 for a complete report.
int runProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const Tuning& tuning = {});

}  // namespace sim
