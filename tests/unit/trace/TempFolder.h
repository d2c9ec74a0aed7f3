// The trace tests use the shared temporary folders and file helpers.
#pragma once

#include "support/Files.h"

namespace tracetest {
using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;
}  // namespace tracetest
