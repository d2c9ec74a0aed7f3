// A stand-in for the simulator in end-to-end tests: copied as ruravidure.exe
// beside a copy of the front end, it records how it was started, waits as the
// test asks, writes a small report to its -o file and exits.
//
// Beside itself it reads standin-delay.txt (milliseconds to wait, default 0)
// and, while a file standin-hold exists, keeps waiting (at most two minutes,
// so a forgotten hold never leaves it running); with standin-no-report there
// it leaves its -o file as it found it. It appends to standin-calls.log
// one "started" record at its start (pid, command line, show state, argv) and one
// "finished" line at its end, and writes the same record to the -o file.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string folderOfThisProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// One WriteFile per record, so two stand-ins running at once do not interleave.
void appendToLog(const std::string& folder, const std::string& text) {
    HANDLE log = CreateFileA((folder + "standin-calls.log").c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(log);
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD delayMilliseconds(const std::string& folder) {
    FILE* file = std::fopen((folder + "standin-delay.txt").c_str(), "r");
    if (file == nullptr) return 0;
    unsigned long delay = 0;
    if (std::fscanf(file, "%lu", &delay) != 1) delay = 0;
    std::fclose(file);
    return static_cast<DWORD>(delay);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = folderOfThisProgram();
    const std::string pid = std::to_string(GetCurrentProcessId());

    std::string record = "commandline=" + std::string(GetCommandLineA()) + "\r\n";
    // How it was asked to show its window: the front end must start it hidden.
    STARTUPINFOA startup{};
    GetStartupInfoA(&startup);
    record += "showflag=" + std::to_string((startup.dwFlags & STARTF_USESHOWWINDOW) != 0) +
              " show=" + std::to_string(startup.wShowWindow) + "\r\n";
    record += "argc=" + std::to_string(argc) + "\r\n";
    std::string resultsPath;
    for (int i = 0; i < argc; ++i) {
        record += "argv[" + std::to_string(i) + "]=" + argv[i] + "\r\n";
        if (i > 0 && std::strncmp(argv[i], "-o", 2) == 0) resultsPath = argv[i] + 2;
    }
    appendToLog(folder, "started pid=" + pid + "\r\n" + record + "end\r\n");

    Sleep(delayMilliseconds(folder));
    const DWORD holdStart = GetTickCount();
    while (exists(folder + "standin-hold") && GetTickCount() - holdStart < 120000) Sleep(20);

    std::string outcome = "finished pid=" + pid + "\r\n";
    if (exists(folder + "standin-no-report")) resultsPath.clear();
    FILE* results = resultsPath.empty() ? nullptr : std::fopen(resultsPath.c_str(), "wb");
    if (results != nullptr) {
        const std::string report = "stand-in report\r\n" + record;
        std::fwrite(report.data(), 1, report.size(), results);
        std::fclose(results);
    } else {
        outcome = "no results file written pid=" + pid + " path=" + resultsPath + "\r\n" + outcome;
    }
    appendToLog(folder, outcome);
    return 0;
}
