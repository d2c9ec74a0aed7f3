// Starting the simulator and Notepad as the front end does, and testing
// without waiting whether a started process has ended.
#pragma once

#include <windows.h>

#include <string>

namespace run::win32 {

// The exit code RunProcess reports when it fetched none.
inline constexpr DWORD kNoExitCode = 100;

// Starts the command line with a hidden window: no application name (the
// line's first word is searched for as usual), no inherited handles, flags
// CREATE_DEFAULT_ERROR_MODE alone, the caller's environment and folder.
// True with both handles in `started` on success; the caller owns them.
bool startHidden(const std::string& commandLine, PROCESS_INFORMATION& started);

// Whether the process has ended, tested with a time-out of 0. A handle that
// cannot be waited on counts as still running.
bool hasEnded(HANDLE process);

// Keeps the newest started process for watching: closes its thread handle at
// once, which nothing needs, and the handle of the process watched before it.
// `watched` must hold null handles or those of an earlier adoptStarted.
void adoptStarted(PROCESS_INFORMATION& watched, const PROCESS_INFORMATION& started);

struct RunOutcome {
    bool started = false;
    DWORD exitCode = kNoExitCode;
};

// Starts the command line with its window shown the normal way, the other
// arguments as startHidden's; with `wait`, waits for its end and fetches its
// exit code. Closes both handles before it returns.
RunOutcome runProcess(const std::string& commandLine, bool wait);

}  // namespace run::win32
