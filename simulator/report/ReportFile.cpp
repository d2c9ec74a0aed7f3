// The report written to a neighbour file first and moved over the report.
#include "simulator/report/ReportFile.h"

#include <cstdio>

#include "simulator/platform/Platform.h"

namespace sim {
namespace {

std::string partialName(const std::string& path) { return path + ".partial"; }

common::Failure cannotWrite(const std::string& path, const std::string& why) {
    return {"The report file '" + path + "' cannot be written (" + why +
            "); give -o a path in an existing folder that may be written to."};
}

}  // namespace

std::string withLineEnds(const std::string& text, bool crlf) {
    if (!crlf) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

common::Status checkReportFile(const std::string& path) {
    if (platform::isFolder(path)) return cannotWrite(path, "it is a folder");
    const std::string partial = partialName(path);
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return cannotWrite(path, platform::lastErrorText());
    std::fclose(f);
    std::remove(partial.c_str());
    return common::succeeded();
}

common::Status writeReportFile(const std::string& path, const std::string& text) {
    if (platform::isFolder(path)) return cannotWrite(path, "it is a folder");
    const std::string partial = partialName(path);
    const std::string bytes = withLineEnds(text, platform::kCrlfFiles);
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return cannotWrite(path, platform::lastErrorText());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::string why = platform::lastErrorText();
        std::remove(partial.c_str());
        return cannotWrite(path, "writing failed: " + why);
    }
    if (const common::Status moved = platform::replaceFile(partial, path); !moved) {
        std::remove(partial.c_str());
        return cannotWrite(path, moved.message());
    }
    return common::succeeded();
}

}  // namespace sim
