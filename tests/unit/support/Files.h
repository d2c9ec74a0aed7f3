// Files for the unit tests: a fresh folder under the system's temporary
// directory, removed with everything in it when the test ends, and whole-file
// reads and writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testfiles {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// The names of what a folder holds, sorted.
std::vector<std::string> namesIn(const std::string& folder);

}  // namespace testfiles
