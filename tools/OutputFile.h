// Writing an output so that it appears whole or not at all: write beside it under a temporary
// name, then move that over the output.
#pragma once

#include <string>

#include "common/Outcome.h"

namespace tools {

// A name in the same folder as path that no other file there has now, so the final move stays
// on one file system.
std::string temporaryNameBeside(const std::string& path);

// Moves from over to, replacing a file there; fails with a sentence.
common::Status replaceFile(const std::string& from, const std::string& to);

}  // namespace tools
