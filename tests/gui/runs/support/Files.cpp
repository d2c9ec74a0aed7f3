// Win32 file helpers of the run tests.
#include "Files.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace runstest {

std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    // The backslash is kept, so "C:\b\t.exe" gives "C:\b\" and callers can append a file name
    // directly.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string makeFreshFolder(const std::string& name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The tick count only picks a starting number. Creating the folder is itself the test for a
    // free name: a taken one moves on to the next number, and any other error throws, since it
    // would otherwise repeat without end.
    for (unsigned n = GetTickCount() % 100000;; ++n) {
        const std::string folder = std::string(temp) + name + "-" + std::to_string(n) + "\\";
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("The test folder " + folder + " could not be created.");
    }
}

// True for folders too, as any attributes count.
bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file that cannot be opened reads as "", just like an empty one.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("The test file " + path + " could not be written.");
}

// FALSE lets the copy replace an existing target.
void copyFileOrFail(const std::string& from, const std::string& to) {
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE))
        throw std::runtime_error("Copying " + from + " to " + to + " failed.");
}

// The folder must end in a backslash, because the search pattern is joined from the pieces as they
// are. No match gives an empty list.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + prefix + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found.push_back(folder + entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace runstest
