// Placing, holding and reading the stand-in simulator.
#include "StandIn.h"

#include <fstream>
#include <sstream>

#include "Driver.h"

namespace runstest {

namespace fs = std::filesystem;

StandIn::StandIn(fs::path folder) : folder_(std::move(folder)) {
    std::error_code error;
    fs::copy_file(driver::windowsPath(STANDIN_PROGRAM), folder_ / "ruravidure.exe",
                  fs::copy_options::overwrite_existing, error);
    if (error)
        throw driver::Failure("The stand-in could not be copied into " + folder_.string() + ": " + error.message(),
                              driver::Where::current());
}

void StandIn::hold() const { std::ofstream(folder_ / "standin-hold") << "held by the test\r\n"; }

void StandIn::writeNoReport() const { std::ofstream(folder_ / "standin-no-report") << "no report\r\n"; }

// Removing a file that does not exist is no error, so this may be called without a hold or twice.
void StandIn::release() const {
    std::error_code ignored;
    fs::remove(folder_ / "standin-hold", ignored);
}

std::string StandIn::log() const {
    // A log that cannot be opened gives an empty string, and so no calls.
    std::ifstream in(folder_ / "standin-calls.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<StandInCall> StandIn::calls() const {
    std::vector<StandInCall> calls;
    std::istringstream lines(log());
    std::string line;
    auto after = [&line](std::string_view key) { return line.substr(key.size()); };
    auto starts = [&line](std::string_view key) { return line.rfind(key, 0) == 0; };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (starts("started pid=")) {
            calls.emplace_back().pid = after("started pid=");
        } else if (calls.empty()) {
            // Without a start there is no call to fill in, and back() on an empty vector is
            // undefined.
            continue;
        } else if (starts("commandline=")) {
            calls.back().commandLine = after("commandline=");
        } else if (starts("showflag=")) {
            calls.back().showFlag = line.compare(9, 1, "1") == 0;
            // In "showflag=1 show=5" the search from 9 finds "show=" at 11, and the number starts
            // at 16.
            calls.back().show = std::stoi(line.substr(line.find("show=", 9) + 5));
        } else if (starts("argv[")) {
            calls.back().argv.push_back(line.substr(line.find("]=") + 2));
        } else if (starts("finished pid=")) {
            // Matched by pid, because a run may finish after a later one has started.
            for (StandInCall& call : calls)
                if (call.pid == after("finished pid=")) call.finished = true;
        }
    }
    return calls;
}

}  // namespace runstest
