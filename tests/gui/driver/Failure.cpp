// Failures that say where and what, and the one polling wait that every other wait uses.
#include "Driver.h"

#include <cstdio>
#include <thread>

namespace driver {

namespace {

std::string location(const Where& where) {
    std::string file = where.file_name();
    auto slash = file.find_last_of("/\\");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    return file + ":" + std::to_string(where.line());
}

std::string seconds(Duration duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

}  // namespace

Failure::Failure(std::string_view message, Where where)
    : std::runtime_error(location(where) + ": " + std::string(message)) {}

void waitUntil(const std::function<bool()>& probe, std::string_view awaited,
               const std::function<std::string()>& seen, Duration timeout, Where where) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!probe()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // One last look, so that a result that came during the final sleep is not missed.
            if (probe()) return;
            throw Failure("Waited " + seconds(timeout) + " for " + std::string(awaited) +
                              ", in vain. Seen instead:\n" + seen(),
                          where);
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

std::string toString(const RECT& rect) {
    char text[64];
    std::snprintf(text, sizeof text, "(%ld, %ld)-(%ld, %ld)", rect.left, rect.top, rect.right, rect.bottom);
    return text;
}

}  // namespace driver
