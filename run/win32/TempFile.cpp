// Temporary files: GetTempPathA for the folder, a check that a name fits in
// it, then GetTempFileNameA, which makes the file so that its name stays taken.
#include "run/win32/TempFile.h"

#include <windows.h>

#include <cstring>

namespace run::win32 {

namespace {

static_assert(kMaxPathBytes == MAX_PATH);

// The system's own sentence for an error code, without its line end.
std::string describe(DWORD error) {
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    if (length == 0) return "system error " + std::to_string(error) + ".";
    std::string sentence(text, length);
    if (sentence.back() != '.') sentence += '.';
    return sentence;
}

common::Failure tooLong(const TempFilePurpose& purpose) {
    return common::Failure{"The temporary folder's path is too long for the program's files (at most " +
                           std::to_string(kMaxTempFolderLength) + " characters fit), so " + purpose.notDone +
                           "; set TMP to a shorter folder and start the program again."};
}

// The folder's length without the closing backslash that the system adds.
std::size_t folderLength(const char* folder, std::size_t length) {
    return length > 0 && folder[length - 1] == '\\' ? length - 1 : length;
}

}  // namespace

common::Outcome<std::string> createTempFile(const TempFilePurpose& purpose) {
    char folder[MAX_PATH] = {};
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    // A folder longer than the buffer: Windows returns the length it needs,
    // Wine returns 0 with this error.
    if (length >= MAX_PATH || (length == 0 && GetLastError() == ERROR_FILENAME_EXCED_RANGE)) return tooLong(purpose);
    if (length == 0) {
        return common::Failure{std::string("The temporary folder could not be found, so ") + purpose.notDone +
                               "; set TMP to an existing folder and start the program again."};
    }
    // The system would cut a name that does not fit, and leave it without
    // its terminator; such a folder gets no file at all.
    if (folderLength(folder, length) > kMaxTempFolderLength) return tooLong(purpose);

    char path[MAX_PATH + 1] = {};  // one byte more than the system may write: always a terminator
    if (GetTempFileNameA(folder, purpose.prefix, 0, path) == 0) {
        const DWORD error = GetLastError();
        return common::Failure{std::string("No ") + purpose.what + " could be created in the temporary folder " +
                               folder + ", so " + purpose.notDone + ": " + describe(error)};
    }
    const std::size_t made = std::strlen(path);
    if (made >= MAX_PATH || std::strncmp(path, folder, folderLength(folder, length)) != 0) {
        return common::Failure{std::string("The system gave a temporary file name that is not whole, so ") +
                               purpose.notDone + "; set TMP to a shorter folder and start the program again."};
    }
    return std::string(path, made);
}

}  // namespace run::win32
