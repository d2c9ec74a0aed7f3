// Temporary names and the final move; the move is the one place where Windows differs.
#include "tools/OutputFile.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tools {

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string temporaryNameBeside(const std::string& path) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (;;) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
        std::string name = path + suffix;
        if (!exists(name)) {
            return name;
        }
    }
}

std::string replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // rename refuses an existing target on Windows.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        return {};
    }
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof text, nullptr);
    std::string reason = text;
#else
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return {};
    }
    std::string reason = std::strerror(errno);
#endif
    while (!reason.empty() &&
           (reason.back() == '.' || reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return "The output \"" + to + "\" cannot be replaced: " + reason + ".";
}

}  // namespace tools
