// Waiting in tests: every wait polls against a deadline and reports whether
// the condition came, so the test can fail with what it saw instead of hanging.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

namespace runstest {

inline bool pollUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(20);
    }
}

}  // namespace runstest
