// Placing, holding and reading the stand-in simulator.
#include "StandIn.h"

#include <windows.h>

#include <sstream>

#include "Files.h"

namespace runstest {

StandIn::StandIn(std::string folder) : folder_(std::move(folder)) {
    copyFileOrFail(programFolder() + "standin-ruravidure.exe", folder_ + "ruravidure.exe");
}

void StandIn::hold() { writeFile(folder_ + "standin-hold", "held by the test\r\n"); }

void StandIn::release() { DeleteFileA((folder_ + "standin-hold").c_str()); }

std::string StandIn::log() const { return readFile(folder_ + "standin-calls.log"); }

std::vector<StandInCall> StandIn::calls() const {
    std::vector<StandInCall> calls;
    std::istringstream lines(log());
    std::string line;
    auto valueAfter = [&line](const std::string& key) { return line.substr(key.size()); };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("started pid=", 0) == 0) {
            calls.push_back(StandInCall{});
            calls.back().pid = valueAfter("started pid=");
        } else if (calls.empty()) {
            continue;
        } else if (line.rfind("commandline=", 0) == 0) {
            calls.back().commandLine = valueAfter("commandline=");
        } else if (line.rfind("showflag=", 0) == 0) {
            calls.back().showFlag = line.compare(9, 1, "1") == 0;
            calls.back().show = std::stoi(line.substr(line.find("show=", 9) + 5));
        } else if (line.rfind("argv[", 0) == 0) {
            calls.back().argv.push_back(line.substr(line.find("]=") + 2));
        } else if (line.rfind("finished pid=", 0) == 0) {
            for (StandInCall& call : calls)
                if (call.pid == valueAfter("finished pid=")) call.finished = true;
        }
    }
    return calls;
}

std::string describe(const StandInCall& call) {
    std::string text;
    for (const std::string& arg : call.argv) text += (text.empty() ? "" : " | ") + arg;
    return text;
}

}  // namespace runstest
