// Mapping with mmap on Linux, and the SIGBUS handler that keeps a shortened
// file from killing the process. Other builds have no views.
#include "files/MappedFile.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#endif

namespace files {

#ifdef _WIN32

std::unique_ptr<MappedFile> MappedFile::map(std::FILE*, std::uint64_t, bool) { return nullptr; }
void MappedFile::release(std::size_t, std::size_t) const {}
MappedFile::~MappedFile() {}
bool MappedFile::damaged() const { return false; }

#else

namespace {

// The views the handler knows, in fixed slots: a signal handler may not lock
// or allocate, so it reads these through atomics only.
struct Slot {
    std::atomic<unsigned char*> begin{nullptr};
    std::atomic<std::size_t> length{0};
    std::atomic<bool> damaged{false};
    std::atomic<bool> writable{false};  // a private copy: the zeros put in may be written over too
    std::atomic<bool> taken{false};
};
constexpr unsigned kSlots = 16;
Slot slots[kSlots];
std::size_t pageBytes = 4096;
struct sigaction previous;

void onBusError(int signal, siginfo_t* info, void* context) {
    auto* at = static_cast<unsigned char*>(info->si_addr);
    if (info->si_code > 0)  // raised by a fault, not sent by a program
        for (Slot& s : slots) {
            unsigned char* begin = s.begin.load();
            const std::size_t length = s.length.load();
            if (!begin || at < begin || at >= begin + length) continue;
            // Every page from the faulting one to the end of the view turns to
            // zeros; the access is then retried and reads them.
            unsigned char* page = begin + (static_cast<std::size_t>(at - begin) & ~(pageBytes - 1));
            const std::size_t rest = static_cast<std::size_t>(begin + length - page);
            const int access = s.writable.load() ? PROT_READ | PROT_WRITE : PROT_READ;
            if (::mmap(page, rest, access, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) break;
            s.damaged.store(true);
            return;
        }
    // Not a view's: whatever handled SIGBUS before does, or the default ends the process.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) return previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        return previous.sa_handler(signal);
    }
    ::signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0) ::raise(SIGBUS);  // a fault raises it again on return
}

bool installHandler() {
    static const bool installed = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) pageBytes = static_cast<std::size_t>(page);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previous) == 0;
    }();
    return installed;
}

int takeSlot() {
    for (unsigned k = 0; k < kSlots; ++k) {
        bool free = false;
        if (slots[k].taken.compare_exchange_strong(free, true)) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::map(std::FILE* file, std::uint64_t length, bool privateCopy) {
    if (!file || length == 0 || length > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
    const int fd = ::fileno(file);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) < length)
        return nullptr;
    if (!installHandler()) return nullptr;
    const int slot = takeSlot();
    if (slot < 0) return nullptr;
    const auto bytes = static_cast<std::size_t>(length);
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    void* view = own < 0       ? MAP_FAILED
                 : privateCopy ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0)
                               : ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        if (own >= 0) ::close(own);
        slots[slot].taken.store(false);
        return nullptr;
    }
    Slot& s = slots[slot];
    s.damaged.store(false);
    s.writable.store(privateCopy);
    s.length.store(bytes);
    s.begin.store(static_cast<unsigned char*>(view));
    return std::unique_ptr<MappedFile>(
        new MappedFile(static_cast<unsigned char*>(view), bytes, static_cast<unsigned>(slot), own, privateCopy));
}

MappedFile::~MappedFile() {
    Slot& s = slots[slot_];
    s.begin.store(nullptr);
    s.length.store(0);
    ::munmap(data_, length_);
    ::close(file_);
    s.taken.store(false);
}

void MappedFile::release(std::size_t offset, std::size_t length) const {
    if (offset >= length_) return;
    const std::size_t end = (std::min(length, length_ - offset) + offset) & ~(pageBytes - 1);
    const std::size_t begin = (offset + pageBytes - 1) & ~(pageBytes - 1);
    if (begin < end) ::madvise(data_ + begin, end - begin, MADV_DONTNEED);
}

bool MappedFile::damaged() const {
    if (slots[slot_].damaged.load()) return true;
    struct stat st;
    return ::fstat(file_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < length_;
}

#endif

}  // namespace files
