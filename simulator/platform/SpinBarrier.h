// A barrier for a few threads that meet many times a second: each waits by
// spinning, then by giving its core away, never by sleeping, since waking a
// sleeping thread takes longer than the work between two meetings. Any of
// them may stop it, and every wait then returns false, so that threads that
// met for a failed piece of work all leave it.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "simulator/platform/Platform.h"

namespace sim::platform {

class SpinBarrier {
public:
    explicit SpinBarrier(unsigned parties) : parties_(parties) {}

    // Until all parties have arrived; false when the barrier is stopped.
    bool arriveAndWait() {
        const unsigned generation = generation_.load(std::memory_order_acquire);
        if (stopped_.load(std::memory_order_acquire)) return false;
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == parties_) {
            arrived_.store(0, std::memory_order_relaxed);
            generation_.store(generation + 1, std::memory_order_release);
            return !stopped_.load(std::memory_order_acquire);
        }
        const auto met = [&] {
            return generation_.load(std::memory_order_acquire) != generation ||
                   stopped_.load(std::memory_order_acquire);
        };
        if (!spinUntil(met, kSpin))
            while (!met()) std::this_thread::yield();
        return !stopped_.load(std::memory_order_acquire);
    }

    void stop() { stopped_.store(true, std::memory_order_release); }

private:
    static constexpr std::chrono::microseconds kSpin{100};

    const unsigned parties_;
    alignas(kApartBytes) std::atomic<unsigned> arrived_{0};
    alignas(kApartBytes) std::atomic<unsigned> generation_{0};
    std::atomic<bool> stopped_{false};
};

}  // namespace sim::platform
