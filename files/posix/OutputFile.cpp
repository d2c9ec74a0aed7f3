// Linux and other POSIX systems: an unnamed temporary file (O_TMPFILE) linked in place at the
// end where the system has it, else a named one that the cleanup on signals knows; devices,
// FIFOs and terminals written straight.
#include "files/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "files/posix/NamedTemporaries.h"
#include "files/posix/SignalCleanup.h"

namespace files {

struct OutputFile::State {
    enum class Kind { Closed, Through, Unnamed, Named };
    Kind kind = Kind::Closed;
    int fd = -1;
    std::string target;    // the file to replace: the path with its symbolic links followed
    bool existed = false;  // a file was there when open looked
    std::string tempName;  // Named: the temporary file's name
    int slot = -1;         // Named: its place in the cleanup on signals
};

namespace {

bool namedOnly = false;

Cause causeOf(int error) {
    switch (error) {
    case EISDIR: return Cause::Folder;
    case ENOENT:
    case ENOTDIR: return Cause::NoFolder;
    case EACCES:
    case EPERM:
    case EROFS: return Cause::Denied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return Cause::NoSpace;
    default: return Cause::Other;
    }
}

Problem problem(int error) {
    std::string reason = std::strerror(error);
    if (reason.empty()) reason = "error " + std::to_string(error);
    return {causeOf(error), reason};
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// path with its symbolic links followed to what they lead to, which may not exist yet. A link in
// /proc (where /dev/stdout and /dev/fd/N lead) names a file that a process has open, not a path:
// it is not followed, and opened says so.
bool followLinks(std::string& path, bool& opened, int& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (path.rfind("/proc/", 0) == 0) {
            opened = true;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) {
            error = errno;
            return false;
        }
        const std::string to(link, static_cast<std::size_t>(n));
        path = to[0] == '/' ? to : folderOf(path) + "/" + to;
    }
    error = ELOOP;
    return false;
}

// <folder>/<name>.<16 hex digits>.part, a name for a file of our own.
std::string temporaryName(const std::string& target) {
    static std::mt19937_64 random{std::random_device{}() ^ (std::uint64_t(::getpid()) << 32)};
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx.part", static_cast<unsigned long long>(random()));
    return folderOf(target) + "/" + nameOf(target) + suffix;
}

// A new file that nobody else has, with the mode a new file gets; -1 with errno set.
int createNamed(const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives what stands at name the place of target in one step; a name of our own is removed on
// failure. Runs under Held, so that no signal ends the program between the two.
Problem renameOver(const std::string& name, const std::string& target) {
    if (::rename(name.c_str(), target.c_str()) == 0) return {};
    const int error = errno;
    ::unlink(name.c_str());
    return problem(error);
}

#ifdef O_TMPFILE
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the unnamed file fd a name: target itself when nothing stood there, else a new name
// beside it that is then renamed over target.
Problem linkInPlace(int fd, const std::string& target, bool existed) {
    const std::string from = procPath(fd);
    auto link = [&](const std::string& to) {
        return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!existed && link(target)) return {};
    if (!existed && errno != EEXIST) return problem(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(target);
        if (link(name)) return renameOver(name, target);
        if (errno != EEXIST) return problem(errno);
    }
    return problem(EEXIST);
}
#endif

Problem writeAll(int fd, const void* data, std::size_t size) {
    auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return problem(errno);
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

void posix::preferNamedTemporaries(bool named) { namedOnly = named; }

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x {
    }, y{};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::writesThrough() const { return state_->kind == State::Kind::Through; }

Problem OutputFile::open(const std::string& path) {
    State& s = *state_;
    if (s.kind != State::Kind::Closed) return {Cause::Other, "it is open already"};
    if (path.empty()) return problem(ENOENT);
    s.target = path;
    bool openedFile = false;
    int error = 0;
    if (!followLinks(s.target, openedFile, error)) return problem(error);

    struct stat st {};
    if (::stat(s.target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {Cause::Folder, "it is a folder"};
        if (!S_ISREG(st.st_mode) || openedFile) {
            // A device, FIFO, socket or terminal, or a process's open file: written straight, as
            // a shell's > would; a file that way is added to, as its opener (> or >>) left it.
            const int append = S_ISREG(st.st_mode) ? O_APPEND : 0;
            s.fd = ::open(s.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | append);
            if (s.fd < 0) return problem(errno);
            // A reader that leaves early must give a failed write and a sentence, not end the
            // program silently by SIGPIPE.
            ::signal(SIGPIPE, SIG_IGN);
            s.kind = State::Kind::Through;
            return {};
        }
        s.existed = true;
    } else if (errno != ENOENT) {
        return problem(errno);
    }

#ifdef O_TMPFILE
    if (!namedOnly) s.fd = ::open(folderOf(s.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Linking it in place at the end goes through /proc; without /proc the named way serves.
    if (s.fd >= 0 && ::access(procPath(s.fd).c_str(), F_OK) != 0) {
        ::close(s.fd);
        s.fd = -1;
    }
    if (s.fd >= 0) s.kind = State::Kind::Unnamed;
#endif
    if (s.fd < 0) {
        posix::Held held;  // no signal between making the file and remembering it
        s.fd = createNamed(s.target, s.tempName);
        if (s.fd < 0) return problem(errno);
        s.slot = posix::rememberForSignals(s.tempName);
        s.kind = State::Kind::Named;
    }
    // The new file keeps the old one's owner (where that may be given) and permissions.
    if (s.existed) {
        // Only root may give a file away; for anyone else the new file simply stays theirs.
        const int given = ::fchown(s.fd, st.st_uid, st.st_gid);
        (void)given;
        ::fchmod(s.fd, st.st_mode & 07777);
    }
    return {};
}

Problem OutputFile::write(const void* data, std::size_t size) {
    if (state_->fd < 0) return problem(EBADF);
    return writeAll(state_->fd, data, size);
}

Problem OutputFile::commit() {
    State& s = *state_;
    if (s.fd < 0) return problem(EBADF);
    Problem result;
    if (s.kind != State::Kind::Through && ::fsync(s.fd) != 0) result = problem(errno);
    if (result.ok()) {
        posix::Held held;
#ifdef O_TMPFILE
        if (s.kind == State::Kind::Unnamed) result = linkInPlace(s.fd, s.target, s.existed);
#endif
        if (s.kind == State::Kind::Named) {
            result = renameOver(s.tempName, s.target);
            posix::forget(s.slot);
            s.tempName.clear();
        }
    }
    const bool closed = ::close(s.fd) == 0;
    const int closeError = errno;
    s.fd = -1;
    if (result.ok() && !closed) result = problem(closeError);
    if (!s.tempName.empty()) discard();
    s.kind = State::Kind::Closed;
    return result;
}

void OutputFile::discard() {
    State& s = *state_;
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    if (!s.tempName.empty()) {
        posix::Held held;
        ::unlink(s.tempName.c_str());
        posix::forget(s.slot);
        s.tempName.clear();
    }
    s.kind = State::Kind::Closed;
}

}  // namespace files
