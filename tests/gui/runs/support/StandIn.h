// The stand-in simulator as the tests use it: placing it as ruravidure.exe in
// a folder, holding it running, and reading what it recorded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace runstest {

// One start of the stand-in, as it logged it.
struct StandInCall {
    std::string pid;
    std::string commandLine;
    bool showFlag = false;  // STARTF_USESHOWWINDOW was given
    int show = -1;          // and this show state with it
    std::vector<std::string> argv;
    bool finished = false;  // it reached its end and wrote its -o file
};

class StandIn {
public:
    // Copies the built stand-in (STANDIN_PROGRAM) into `folder` as ruravidure.exe.
    explicit StandIn(std::filesystem::path folder);

    // While held, a started stand-in keeps running; release lets it finish.
    void hold() const;
    void release() const;
    // From now on it writes nothing to its -o file.
    void writeNoReport() const;

    std::vector<StandInCall> calls() const;
    // The log as written, for failure messages.
    std::string log() const;

private:
    std::filesystem::path folder_;
};

}  // namespace runstest
