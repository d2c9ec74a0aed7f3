// The results file: GetTempPathA, then GetTempFileNameA with prefix "res".
#include "run/win32/ResultsFile.h"

#include <windows.h>

namespace run::win32 {

namespace {

// The system's own sentence for an error code, without its line end.
std::string describe(DWORD error) {
    char text[512] = {};
    // System messages may contain placeholders such as %1; as no arguments are passed for them,
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves them as they are.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    // A length of 0 means that the system has no text for the code, or nothing but blanks and line
    // ends, so the number stands in for the sentence.
    if (length == 0) return "system error " + std::to_string(error) + ".";
    std::string sentence(text, length);
    if (sentence.back() != '.') sentence += '.';
    return sentence;
}

}  // namespace

common::Outcome<std::string> createResultsFile() {
    char folder[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    // GetTempPathA returns 0 on failure, and the size it needs when the buffer is too small.
    if (length == 0 || length >= MAX_PATH) {
        return common::Failure{
            "The temporary folder could not be found, so no results file could be created and nothing was started."};
    }
    char path[MAX_PATH] = {};
    // The 0 makes the system pick a free number and create the file at once.
    if (GetTempFileNameA(folder, "res", 0, path) == 0) {
        // The error code is read before the message is built, because later calls may overwrite
        // it.
        const DWORD error = GetLastError();
        return common::Failure{"No results file could be created in the temporary folder " + std::string(folder) +
                               ", so nothing was started: " + describe(error)};
    }
    return std::string(path);
}

}  // namespace run::win32
