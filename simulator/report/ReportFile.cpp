// The simulator's words for the shared output file's problems; the user names the report with -o.
#include "simulator/report/ReportFile.h"

#include "simulator/platform/Platform.h"

namespace sim {
namespace {

// Holds the report's output file from open to finish and turns its problems into sentences for the
// user. open must come first: it keeps the path that finish names in its errors and opens the file
// that finish writes and commits or, on failure, discards.
common::Failure cannotWrite(const std::string& path, const files::Problem& problem) {
    return {"The report file '" + path + "' cannot be written (" + problem.reason + "); " +
            files::whatToDo(problem.cause, "-o") + "."};
}

}  // namespace

std::string withLineEnds(const std::string& text, bool crlf) {
    if (!crlf) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        // Expects bare LF: text that already held CR LF would come out as CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

common::Status ReportFile::open(const std::string& path, const std::string& tracePath) {
    path_ = path;
    if (!tracePath.empty() && files::sameFile(path, tracePath))
        return common::Failure{"The report file '" + path +
                               "' is the trace file itself, which the report would overwrite; " +
                               files::whatToDo(files::Cause::SameFile, "-o") + "."};
    if (const files::Problem p = file_.open(path); !p.ok()) return cannotWrite(path, p);
    return common::succeeded();
}

common::Status ReportFile::finish(const std::string& text) {
    const std::string bytes = withLineEnds(text, platform::kCrlfFiles);
    files::Problem p = file_.write(bytes.data(), bytes.size());
    // Commit runs only after a successful write; a failure of either step ends in discard.
    if (p.ok()) p = file_.commit();
    if (!p.ok()) {
        file_.discard();
        return cannotWrite(path_, p);
    }
    return common::succeeded();
}

}  // namespace sim
