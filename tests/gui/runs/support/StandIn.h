// The stand-in simulator as the tests use it: placing it as ruravidure.exe in
// a folder, steering how long it runs, and reading what it recorded.
#pragma once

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
    // Copies the built stand-in into `folder` (ending in a backslash) as
    // ruravidure.exe.
    explicit StandIn(std::string folder);

    // While held, a started stand-in keeps running; release lets it finish.
    void hold();
    void release();

    std::vector<StandInCall> calls() const;
    // The log as written, for failure messages.
    std::string log() const;

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

// The lines "argv[i]=..." of one record joined with " | ", for messages.
std::string describe(const StandInCall& call);

}  // namespace runstest
