// The handler does only what is safe in one: unlink, sigaction and raise, on names copied in
// beforehand. A signal that comes while a Held lives is noted and acted on when the last one
// ends; the handler and that end each check the other's flag after setting their own, so a
// signal is never lost between them whichever thread takes it.
#include "files/posix/SignalCleanup.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace files::posix {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = 3;
constexpr int kSlots = 8;

struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 a file to remove
    char path[PATH_MAX];
};

Slot slots[kSlots];
std::atomic<int> holds{0};
std::atomic<int> pending{0};
struct sigaction previous[kSignalCount];
std::atomic<bool> handled[kSignalCount];
std::once_flag installed;

void removeRemembered() {
    for (Slot& s : slots)
        if (s.state.load() == 2) ::unlink(s.path);
}

// Removes what is remembered and lets the signal do what it did before this code took it;
// where that is not known, what a signal does by default. Either way the handler is gone
// before the signal is raised again, which would otherwise come straight back to it.
void endWith(int sig) {
    removeRemembered();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int k = 0; k < kSignalCount; ++k)
        if (kSignals[k] == sig) sigaction(sig, handled[k].load() ? &previous[k] : &byDefault, nullptr);
    raise(sig);
}

extern "C" void onSignal(int sig) {
    const int savedErrno = errno;
    pending.store(sig);
    if (holds.load() == 0)
        if (const int s = pending.exchange(0)) endWith(s);
    errno = savedErrno;
}

void install() {
    std::call_once(installed, [] {
        for (int k = 0; k < kSignalCount; ++k) {
            struct sigaction now {};
            // A signal the program ignores (nohup's SIGHUP) stays ignored: it ends nothing.
            if (sigaction(kSignals[k], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
            struct sigaction ours {};
            ours.sa_handler = onSignal;
            sigemptyset(&ours.sa_mask);
            ours.sa_flags = SA_RESTART;
            // Set first: a signal sent meanwhile is taken the moment sigaction returns, and
            // the handler must then find the previous action, which the call has filled.
            handled[k].store(true);
            if (sigaction(kSignals[k], &ours, &previous[k]) != 0) handled[k].store(false);
        }
    });
}

}  // namespace

int rememberForSignals(const std::string& path) {
    install();
    if (path.size() >= PATH_MAX) return -1;
    for (int k = 0; k < kSlots; ++k) {
        int expected = 0;
        if (!slots[k].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(slots[k].path, path.c_str(), path.size() + 1);
        slots[k].state.store(2);
        return k;
    }
    return -1;
}

void forget(int slot) {
    if (slot >= 0 && slot < kSlots) slots[slot].state.store(0);
}

Held::Held() {
    install();
    holds.fetch_add(1);
}

Held::~Held() {
    if (holds.fetch_sub(1) == 1)
        if (const int s = pending.exchange(0)) endWith(s);
}

}  // namespace files::posix
