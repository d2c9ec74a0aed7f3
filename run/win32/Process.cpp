// Process start-up, the zero time-out test and the handle bookkeeping of runs.
#include "run/win32/Process.h"

#include <vector>

namespace run::win32 {

namespace {

bool start(const std::string& commandLine, STARTUPINFOA& startup, PROCESS_INFORMATION& started) {
    // CreateProcessA may write into the line, so it gets a copy of its own.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    // CreateProcessA reads up to a terminating zero, which the copied range does not include.
    line.push_back('\0');
    startup.cb = sizeof startup;
    started = PROCESS_INFORMATION{};
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE,
                          nullptr, nullptr, &startup, &started) != 0;
}

// Setting the handle to null makes a second call on the same variable harmless and lets
// adoptStarted run on a structure that never held a process.
void closeHandle(HANDLE& handle) {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

bool startHidden(const std::string& commandLine, PROCESS_INFORMATION& started) {
    STARTUPINFOA startup{};
    // Without this flag CreateProcessA ignores wShowWindow.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    return start(commandLine, startup, started);
}

bool hasEnded(HANDLE process) {
    return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// The old handles must be closed before the assignment overwrites them. Ownership passes to
// watched: the caller's started still holds the same handle values afterwards and must not close
// them.
void adoptStarted(PROCESS_INFORMATION& watched, const PROCESS_INFORMATION& started) {
    closeHandle(watched.hProcess);
    closeHandle(watched.hThread);
    watched = started;
    closeHandle(watched.hThread);
}

RunOutcome runProcess(const std::string& commandLine, bool wait) {
    STARTUPINFOA startup{};
    PROCESS_INFORMATION started{};
    RunOutcome outcome;
    outcome.started = start(commandLine, startup, started);
    if (!outcome.started) return outcome;
    // With wait set, the calling thread blocks here until the process ends, however long that
    // takes. Without it, or when the wait or the fetch fails, exitCode stays kNoExitCode.
    if (wait && WaitForSingleObject(started.hProcess, INFINITE) != WAIT_FAILED) {
        DWORD code = kNoExitCode;
        if (GetExitCodeProcess(started.hProcess, &code)) outcome.exitCode = code;
    }
    // Closing the handles does not end the process, so one started without wait runs on.
    closeHandle(started.hThread);
    closeHandle(started.hProcess);
    return outcome;
}

}  // namespace run::win32
