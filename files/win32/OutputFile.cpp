// Windows: the temporary file beside the output is marked for deletion (delete pending) from the
// moment it is made, so the system removes it when its handle closes, also when the program is
// killed; commit unmarks it and renames it over the output through the same handle. Only a kill
// in the instant between those two calls leaves a <output>.<random>.part behind. Where renaming
// through the handle is refused, the file is closed and moved with MoveFileEx instead.
#include <windows.h>

#include <cstdio>
#include <random>

#include "files/OutputFile.h"

namespace files {

struct OutputFile::State {
    enum class Kind { Closed, Through, Temporary };
    Kind kind = Kind::Closed;
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string target;    // the file to replace, its links followed where the system tells
    std::string tempName;  // Temporary: the file being written
    bool deletePending = false;
};

namespace {

Cause causeOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: return Cause::NoFolder;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION: return Cause::Denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Cause::NoSpace;
    default: return Cause::Other;
    }
}

Problem problem(DWORD error) {
    char text[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '.' || text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
    std::string reason(text, n);
    if (reason.empty()) reason = "system error " + std::to_string(error);
    return {causeOf(error), reason};
}

Problem lastProblem() { return problem(GetLastError()); }

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string folderOf(const std::string& path) {
    const auto at = lastSeparator(path);
    if (at == std::string::npos) return ".";
    return path.substr(0, at == 0 || path[at - 1] == ':' ? at + 1 : at);
}

std::string nameOf(const std::string& path) {
    const auto at = lastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder + name : folder + "\\" + name;
}

// A handle that asks nothing of the file but its facts; it follows symbolic links.
HANDLE openForQuery(const std::string& path) {
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = openForQuery(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

bool setDeletePending(HANDLE h, bool pending) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = pending ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

std::wstring wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

// Renames the open file h to `to`, replacing what is there, given as the system's own full
// path; false when the system refuses.
bool renameByHandle(HANDLE h, const std::string& to) {
    const std::wstring full = wide(to);
    if (full.empty()) return false;
    wchar_t absolute[32768];
    const DWORD n = GetFullPathNameW(full.c_str(), 32768, absolute, nullptr);
    if (n == 0 || n >= 32768) return false;
    std::wstring nt = absolute;
    if (nt.rfind(L"\\\\?\\", 0) == 0)
        nt = L"\\??\\" + nt.substr(4);
    else if (nt.rfind(L"\\\\", 0) == 0)
        nt = L"\\??\\UNC\\" + nt.substr(2);
    else
        nt = L"\\??\\" + nt;
    const std::size_t bytes = sizeof(FILE_RENAME_INFO) + nt.size() * sizeof(wchar_t);
    std::string buffer(bytes, '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nt.size() * sizeof(wchar_t));
    std::copy(nt.begin(), nt.end(), info->FileName);
    return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(bytes)) != 0;
}

// Retries what another program's open handle refuses for a moment (another run's output just
// renamed in place and not yet closed, a virus scanner), for up to about two seconds.
template <class F>
bool retried(F&& step) {
    for (int attempt = 0;; ++attempt) {
        if (step()) return true;
        const DWORD error = GetLastError();
        if (attempt == 100 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return false;
        Sleep(20);
        SetLastError(error);
    }
}

Problem writeAll(HANDLE h, const void* data, std::size_t size) {
    auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(h, at, part, &done, nullptr)) return lastProblem();
        at += done;
        size -= done;
    }
    return {};
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::writesThrough() const { return state_->kind == State::Kind::Through; }

Problem OutputFile::open(const std::string& path) {
    State& s = *state_;
    if (s.kind != State::Kind::Closed) return {Cause::Other, "it is open already"};
    if (path.empty()) return problem(ERROR_PATH_NOT_FOUND);
    s.target = path;

    // \\.\ names devices and pipes; a query handle tells a device (NUL, CON, COM1) by its type.
    bool device = path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0;
    if (!device) {
        HANDLE h = openForQuery(path);
        if (h != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info{};
            device = GetFileType(h) != FILE_TYPE_DISK;
            if (!device && GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                CloseHandle(h);
                return {Cause::Folder, "it is a folder"};
            }
            char final[MAX_PATH * 4];
            const DWORD n = device ? 0 : GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED);
            if (n > 0 && n < sizeof final) s.target = std::string(final, n);
            CloseHandle(h);
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            return lastProblem();
        }
    }
    if (device) {
        s.handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (s.handle == INVALID_HANDLE_VALUE) return lastProblem();
        s.kind = State::Kind::Through;
        return {};
    }

    std::mt19937_64 random{std::random_device{}() ^ (std::uint64_t(GetCurrentProcessId()) << 32) ^ GetTickCount()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%016llx.part", static_cast<unsigned long long>(random()));
        s.tempName = joined(folderOf(s.target), nameOf(s.target) + suffix);
        // Shared for deletion, so that once it is the output another run may replace it at once.
        s.handle = CreateFileA(s.tempName.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (s.handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (s.handle == INVALID_HANDLE_VALUE) {
        const Problem p = lastProblem();
        s.tempName.clear();
        return p;
    }
    s.deletePending = setDeletePending(s.handle, true);
    s.kind = State::Kind::Temporary;
    return {};
}

Problem OutputFile::write(const void* data, std::size_t size) {
    if (state_->handle == INVALID_HANDLE_VALUE) return problem(ERROR_INVALID_HANDLE);
    return writeAll(state_->handle, data, size);
}

Problem OutputFile::commit() {
    State& s = *state_;
    if (s.handle == INVALID_HANDLE_VALUE) return problem(ERROR_INVALID_HANDLE);
    if (s.kind == State::Kind::Through) {
        CloseHandle(s.handle);
        s.handle = INVALID_HANDLE_VALUE;
        s.kind = State::Kind::Closed;
        return {};
    }
    if (!FlushFileBuffers(s.handle)) {
        const Problem p = lastProblem();
        discard();
        return p;
    }
    if (s.deletePending) {
        if (!setDeletePending(s.handle, false)) {
            const Problem p = lastProblem();
            discard();
            return p;
        }
        s.deletePending = false;
        if (retried([&] { return renameByHandle(s.handle, s.target); })) {
            CloseHandle(s.handle);
            s.handle = INVALID_HANDLE_VALUE;
            s.tempName.clear();
            s.kind = State::Kind::Closed;
            return {};
        }
    }
    CloseHandle(s.handle);
    s.handle = INVALID_HANDLE_VALUE;
    Problem result;
    if (!retried([&] {
            return MoveFileExA(s.tempName.c_str(), s.target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        }))
        result = lastProblem();
    else
        s.tempName.clear();
    discard();
    return result;
}

void OutputFile::discard() {
    State& s = *state_;
    if (s.handle != INVALID_HANDLE_VALUE) CloseHandle(s.handle);  // removes a file marked for deletion
    s.handle = INVALID_HANDLE_VALUE;
    if (!s.tempName.empty() && !s.deletePending) DeleteFileA(s.tempName.c_str());
    s.tempName.clear();
    s.deletePending = false;
    s.kind = State::Kind::Closed;
}

}  // namespace files
