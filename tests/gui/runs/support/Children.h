// The processes a program started that still run, found by their parent's id
// in the system's process list.
#pragma once

#include <windows.h>

#include <vector>

namespace runstest {

std::vector<DWORD> childProcesses(DWORD parentId);

}  // namespace runstest
