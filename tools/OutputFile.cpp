// The converter's words for the shared output file's problems; the user names the output as
// the command line's OUTPUT.
#include "tools/OutputFile.h"

namespace tools {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::string because(const files::Problem& problem) {
    return ": " + problem.reason + "; " + files::whatToDo(problem.cause, "OUTPUT") + ".";
}

}  // namespace

bool OutputSink::write(const unsigned char* data, std::size_t size) {
    if (!problem_.ok()) return false;
    problem_ = file_.write(data, size);
    return problem_.ok();
}

std::string cannotOpen(const std::string& output, const files::Problem& problem) {
    // A folder is there already: it is what cannot be replaced.
    const char* verb = problem.cause == files::Cause::Folder ? " cannot be replaced" : " cannot be created";
    return "The output " + quoted(output) + verb + because(problem);
}

std::string cannotWrite(const std::string& output, const files::Problem& problem) {
    return "Writing the binary trace " + quoted(output) + " failed" + because(problem);
}

std::string cannotReplace(const std::string& output, const files::Problem& problem) {
    return "The output " + quoted(output) + " cannot be replaced" + because(problem);
}

std::string outputIsInput(const std::string& output) {
    return "The output " + quoted(output) + " is the input trace itself, which the conversion would overwrite; " +
           files::whatToDo(files::Cause::SameFile, "OUTPUT") + ".";
}

}  // namespace tools
