// The few file operations whose spelling differs between Linux and Windows:
// 64-bit positions, a scratch file that removes itself, replacing a file whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/Outcome.h"

namespace sim::platform {

bool seekTo(std::FILE* file, std::uint64_t offset);
std::optional<std::uint64_t> lengthOf(std::FILE* file);
bool isFolder(const std::string& path);
// Whether both paths name one existing file, by whatever names.
bool sameFile(const std::string& a, const std::string& b);

// A file for the run's own use in the system's temporary folder; it is gone
// when closed, and on Linux even when the process is killed.
class ScratchFile {
public:
    ScratchFile() = default;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { close(); }

    // Fails with the reason, as a phrase.
    common::Status create();
    std::FILE* file() const { return file_; }
    void close();

private:
    std::FILE* file_ = nullptr;
    std::string removeOnClose_;  // where the system does not remove it by itself
};

// Moves `from` over `to`, replacing it in one step; fails with the reason, as a phrase.
common::Status replaceFile(const std::string& from, const std::string& to);

// The reason of the last failed C library call, as a phrase.
std::string lastErrorText();

unsigned hardwareThreads();

// True in the Windows build: reports written to files get CR LF line ends there.
constexpr bool kCrlfFiles =
#ifdef _WIN32
    true;
#else
    false;
#endif

}  // namespace sim::platform
