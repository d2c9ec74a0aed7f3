// trccapture: runs a program under valgrind's lackey and writes the binary trace of its memory
// references (and on request the text trace that the dialog loads) as the program runs.
#include "tools/Capture.h"
#include "tools/MemoryGuard.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int capture(int argc, char** argv) {
    const tools::CaptureArguments args = tools::parseCaptureArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!args.error.empty()) {
        std::fprintf(stderr, "trccapture: %s\nRun \"trccapture --help\" to see how to use it.\n", args.error.c_str());
        return 2;
    }
    if (args.help) {
        std::fputs(tools::captureUsageText().c_str(), stdout);
        return 0;
    }
    return tools::runCapture(args);
}

}  // namespace

int main(int argc, char** argv) {
    return tools::guardMemory("trccapture", [&] { return capture(argc, argv); });
}
