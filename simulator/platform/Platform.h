// The few file operations whose spelling differs between Linux and Windows:
// 64-bit positions and a scratch file that removes itself (output files are files/'s).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/Outcome.h"

namespace sim::platform {

// How far apart data that different threads write must lie, so that no two
// share a cache line, nor the pair of 64-byte lines that processors fetch together.
constexpr std::size_t kApartBytes = 128;

bool seekTo(std::FILE* file, std::uint64_t offset);
std::optional<std::uint64_t> lengthOf(std::FILE* file);
bool isFolder(const std::string& path);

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

// The reason of the last failed C library call, as a phrase.
std::string lastErrorText();

unsigned hardwareThreads();

// A hint, in a loop that waits for another thread, that this one only waits.
inline void pause() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#endif
}

// Spins until `ready` comes true, for at most `most`; whether it did. For a
// thread that waits a little for another, where sleeping would take longer.
template <class Ready>
bool spinUntil(Ready ready, std::chrono::microseconds most) {
    const auto until = std::chrono::steady_clock::now() + most;
    while (true) {
        for (int k = 0; k < 64; ++k) {
            if (ready()) return true;
            pause();
        }
        if (std::chrono::steady_clock::now() > until) return false;
    }
}

// True in the Windows build: reports written to files get CR LF line ends there.
constexpr bool kCrlfFiles =
#ifdef _WIN32
    true;
#else
    false;
#endif

}  // namespace sim::platform
