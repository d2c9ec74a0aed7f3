// Creating the empty results file of one analysis in the temporary folder.
#pragma once

#include <string>

#include "common/Outcome.h"

namespace run::win32 {

// A new empty file named "res...tmp" in the user's temporary folder, made by
// the system so that no other file has its name; its full path, or the
// sentence that says why none could be made.
common::Outcome<std::string> createResultsFile();

}  // namespace run::win32
