// Linux and Windows spellings of the file operations of Platform.h.
#include "simulator/platform/Platform.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace sim::platform {

// Wraps file calls that Linux and Windows spell differently, along with error texts, the thread
// count and the scratch file's life. Failures come back as values, and lastErrorText puts errno
// into words, so it must be called before another library call changes errno. A scratch file loses
// its name at once on Linux; on Windows it is deleted on closing.
bool seekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::optional<std::uint64_t> lengthOf(std::FILE* file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return std::nullopt;
    const __int64 end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ftello(file);
#endif
    // The stream goes back to byte 0, so that the caller's next read starts at the beginning.
    if (end < 0 || !seekTo(file, 0)) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

bool isFolder(const std::string& path) {
#ifdef _WIN32
    struct _stat64 st;
    return _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR);
#else
    struct stat st;
    // A path that does not exist also gives false, which leaves that failure for fopen to report.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

common::Status ScratchFile::create() {
    // A second create drops the earlier file.
    close();
#ifdef _WIN32
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH) return common::Failure{"the temporary folder is not known"};
    if (GetTempFileNameA(folder, "rvd", 0, name) == 0)
        return common::Failure{"no file can be made in " + std::string(folder)};
    // "D": the system removes the file when it is closed, also when the process is ended.
    file_ = std::fopen(name, "w+bD");
    if (!file_) {
        file_ = std::fopen(name, "w+b");
        // The system was not asked to delete this one, so close() does it by name.
        removeOnClose_ = name;
    }
    if (!file_) {
        // Read before std::remove, which may change errno.
        std::string reason = lastErrorText();
        std::remove(name);
        removeOnClose_.clear();
        return common::Failure{reason + " (" + name + ")"};
    }
#else
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkstemp writes the real name over the X's, and unlink then
    // uses it.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ruravidure-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return common::Failure{lastErrorText() + " (" + pattern + ")"};
    ::unlink(pattern.c_str());
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
        ::close(fd);
        return common::Failure{lastErrorText()};
    }
#endif
    return common::succeeded();
}

void ScratchFile::close() {
    // Closed before removal, since Windows does not remove a file opened this way. Clearing both
    // members lets the destructor call close() again without effect.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!removeOnClose_.empty()) std::remove(removeOnClose_.c_str());
    removeOnClose_.clear();
}

std::string lastErrorText() {
    const int e = errno;
    std::string text = std::strerror(e);
    return text.empty() ? "error " + std::to_string(e) : text;
}

unsigned hardwareThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    // The library may return 0 when the number is not known.
    return n ? n : 1;
}

}  // namespace sim::platform
