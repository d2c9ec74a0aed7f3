// Starting a copy of a program in its sandbox, finding its windows, and ending it with
// everything it started (a job object holds the program and its children).
#include "Driver.h"

#include <cstddef>
#include <cstring>
#include <cwctype>

namespace driver {

namespace fs = std::filesystem;

namespace {

// The test's own environment with TMP and TEMP pointing into the sandbox.
std::wstring environmentWithTemp(const fs::path& temp) {
    // The block is a run of strings, each ended by a null, with one more null after the last.
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
        std::wstring text(entry);
        // Names may start with '=' (per-drive folders), so look for the separator after it.
        std::wstring name = text.substr(0, text.find(L'=', 1));
        // Windows ignores case in variable names, so an inherited "Temp" must be dropped too, or
        // it would stand beside the new TEMP.
        for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
        if (name == L"TMP" || name == L"TEMP") continue;
        block += text;
        block += L'\0';
    }
    // Freed only after the loop, whose entries point into this memory.
    FreeEnvironmentStringsW(strings);
    for (const wchar_t* name : {L"TMP=", L"TEMP="}) {
        block += name + temp.wstring();
        block += L'\0';
    }
    block += L'\0';
    return block;
}

}  // namespace

// The order matters: copy the files, make the job, start the program suspended, put it into the
// job, and only then let it run.
Program::Program(const Sandbox& sandbox, const Launch& launch, Where where) {
    if (!fs::is_regular_file(launch.program))
        throw Failure("The program " + launch.program.string() + " does not exist; is it built?", where);
    fs::path copy = sandbox.app() / launch.program.filename();
    std::error_code error;
    fs::copy_file(launch.program, copy, fs::copy_options::overwrite_existing, error);
    // After the first error the remaining copies are skipped, so a later success cannot overwrite
    // the error that is reported.
    for (const auto& other : launch.besides)
        if (!error) fs::copy_file(other, sandbox.app() / other.filename(), fs::copy_options::overwrite_existing, error);
    if (error) throw Failure("Copying the programs into " + sandbox.app().string() + " failed: " + error.message(), where);

    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // Windows ends everything in the job when its last handle closes, so the program goes even
        // if the test process dies without running destructors.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    // The quotes keep a path with spaces in one piece. The arguments are appended as given, so the
    // caller adds any quotes they need.
    std::wstring commandLine = L"\"" + copy.wstring() + L"\"";
    if (!launch.arguments.empty()) commandLine += L" " + fs::path(launch.arguments).wstring();
    // A launch may name its own temporary folder; otherwise the sandbox's is used.
    std::wstring environment = environmentWithTemp(launch.temp.empty() ? sandbox.tmp() : launch.temp);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write to the command line, so it gets the string's own buffer. Started
    // suspended, the program cannot start a child before it belongs to the job. It runs with the
    // sandbox's app folder as its current directory.
    if (!CreateProcessW(copy.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        sandbox.app().wstring().c_str(), &startup, &info))
        throw Failure("Starting " + copy.string() + " failed (error " + std::to_string(GetLastError()) + ").", where);
    // Without the job the program alone can be ended; its children then outlive the test.
    if (job_ && !AssignProcessToJobObject(job_, info.hProcess)) {
        // A null job_ is what kill() and processes() test to fall back to the program alone.
        CloseHandle(job_);
        job_ = nullptr;
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    // The process handle stays open until the destructor. This keeps the exit code readable after
    // the program ends and stops Windows from giving its id to another process.
    process_ = info.hProcess;
    processId_ = info.dwProcessId;
}

// The program is ended before the handles that kill() needs are closed.
Program::~Program() {
    kill();
    if (job_) CloseHandle(job_);
    CloseHandle(process_);
}

// A zero timeout only asks whether the process has ended. Unlike a look at the exit code, this
// cannot mistake a program that returned 259 (STILL_ACTIVE) for a running one.
bool Program::running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

// Waits for the program itself, not for children it started. The exit code is read only after the
// wait, when it is final.
DWORD Program::waitForExit(Duration timeout, Where where) const {
    waitUntil([&] { return !running(); }, "the program to end", [&] { return describeWindows(); },
              timeout, where);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

// Ends the whole job, children included, or just the program when there is no job. Calling it
// after the program has ended does no harm.
void Program::kill() {
    if (job_) TerminateJobObject(job_, 1);
    else if (running()) TerminateProcess(process_, 1);
    // Termination is only requested above and completes later, so wait up to ten seconds for the
    // program to be gone.
    WaitForSingleObject(process_, 10000);
}

// Lists the ids of the program and its children in the job. Without a job it is the program's id,
// or nothing once it has ended; a failed query also gives an empty list.
std::vector<DWORD> Program::processes() const {
    if (!job_) return running() ? std::vector<DWORD>{processId_} : std::vector<DWORD>{};
    // The list is a header followed by as many ids as the job holds; its
    // declared one-element array must not be indexed past its end, so the
    // ids are read from the raw buffer.
    constexpr DWORD kMaxIds = 256;
    // The alignment lets the raw bytes be read as the list's header.
    alignas(JOBOBJECT_BASIC_PROCESS_ID_LIST) unsigned char buffer[sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) +
                                                                   kMaxIds * sizeof(ULONG_PTR)] = {};
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer);
    list->NumberOfAssignedProcesses = kMaxIds;
    if (!QueryInformationJobObject(job_, JobObjectBasicProcessIdList, buffer, sizeof buffer, nullptr)) return {};
    const unsigned char* ids = buffer + offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList);
    std::vector<DWORD> result;
    for (DWORD i = 0; i < list->NumberOfProcessIdsInList && i < kMaxIds; ++i) {
        ULONG_PTR id = 0;
        // Each entry is as wide as a pointer, 8 bytes in a 64-bit build, hence the step of
        // sizeof(ULONG_PTR). A process id fits in a DWORD, so the narrowing loses nothing.
        std::memcpy(&id, ids + i * sizeof(ULONG_PTR), sizeof id);
        result.push_back(static_cast<DWORD>(id));
    }
    return result;
}

// Covers the program's own process; windows of its children are not included.
std::vector<HWND> Program::topWindows(bool includeHidden) const {
    return topWindowsOf(processId_, includeHidden);
}

std::string Program::describeWindows() const {
    std::string text = describeWindowsOf(processId_);
    // The exit code is added so that a failed wait shows whether the program had already ended,
    // and how.
    if (!running()) {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        text += "  (the program has ended with exit code " + std::to_string(code) + ")\n";
    }
    return text;
}

// Does not return: it throws, with the windows as they are now added to the message.
void Program::fail(std::string_view message, Where where) const {
    throw Failure(std::string(message) + "\n" + describeWindows(), where);
}

// Class and caption must both match exactly, and the first match wins. If the program has ended,
// no window can come any more, so the probe fails at once with that reason instead of using up the
// timeout.
Window Program::waitForWindow(std::string_view className, std::string_view caption, Duration timeout,
                              Where where) const {
    std::string awaited = "a window " + std::string(className) + " \"" + std::string(caption) + "\"";
    HWND window = waitFor<HWND>(
        [&]() -> std::optional<HWND> {
            for (HWND candidate : topWindows())
                if (Window(candidate, processId_).className() == className &&
                    Window(candidate, processId_).caption() == caption) return candidate;
            if (!running()) fail("The program ended while the test waited for " + awaited + ".", where);
            return std::nullopt;
        },
        awaited, [&] { return describeWindows(); }, timeout, where);
    return Window(window, processId_);
}

// "#32770" is the window class Windows gives to dialogs, so the caption must tell this one from
// the others.
Window Program::mainDialog(Duration timeout, Where where) const {
    return waitForWindow("#32770", mainCaption, timeout, where);
}

// Other dialogs share the class and might share the title, so the window must also have a control
// with id 0xFFFF, the id a message box gives its text.
MessageBoxWindow Program::waitForMessageBox(std::string_view title, Duration timeout, Where where) const {
    std::string awaited = "a message box titled \"" + std::string(title) + "\"";
    HWND box = waitFor<HWND>(
        [&]() -> std::optional<HWND> {
            for (HWND candidate : topWindows())
                if (Window(candidate, processId_).className() == "#32770" &&
                    Window(candidate, processId_).caption() == title &&
                    GetDlgItem(candidate, 0xFFFF))
                    return candidate;
            if (!running()) fail("The program ended while the test waited for " + awaited + ".", where);
            return std::nullopt;
        },
        awaited, [&] { return describeWindows(); }, timeout, where);
    return MessageBoxWindow(box, processId_);
}

// Recognised by its file name box, whatever its caption says.
OpenDialog Program::waitForOpenDialog(Duration timeout, Where where) const {
    HWND dialog = waitFor<HWND>(
        [&]() -> std::optional<HWND> {
            for (HWND candidate : topWindows())
                if (Window(candidate, processId_).className() == "#32770" && GetDlgItem(candidate, OpenDialog::fileNameBox))
                    return candidate;
            if (!running()) fail("The program ended while the test waited for its Open dialog.", where);
            return std::nullopt;
        },
        "an Open dialog", [&] { return describeWindows(); }, timeout, where);
    return OpenDialog(dialog, processId_);
}

}  // namespace driver
