// Files and folders as the run tests look at them: fresh folders under the
// test's own temporary folder, whole-file reads, and the files of one prefix.
#pragma once

#include <string>
#include <vector>

namespace runstest {

// The folder of the running test program, where every Windows program of the
// build lies (ending in a backslash).
std::string programFolder();

// A new empty folder below the process's temporary folder; `name` may hold
// spaces. Ends in a backslash.
std::string makeFreshFolder(const std::string& name);

bool fileExists(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
void copyFileOrFail(const std::string& from, const std::string& to);

// Full paths of the files in `folder` whose names start with `prefix`
// (letter case ignored, as the system does), in name order.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix);

}  // namespace runstest
