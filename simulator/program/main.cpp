// ruravidure: the cache simulator's entry point.
#include <iostream>
#include <string>
#include <vector>

#include "simulator/program/Program.h"

// Copies the arguments, supplies a program name when there are none, and returns runProgram's
// status to the system.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) args.push_back("ruravidure");
    return sim::runProgram(args, std::cout, std::cerr);
}
