// Opening and checking the trace; the backward pass that writes next uses.
#include "simulator/input/TraceInput.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/input/LineIndexTable.h"

namespace sim {

Outcome<std::unique_ptr<TraceInput>> TraceInput::open(const std::string& path) {
    const std::string named = "The trace file '" + path + "'";
    if (path.empty()) return Failure{"The trace file named with -f is empty; give the path of a binary address trace."};
    if (platform::isFolder(path))
        return Failure{named + " is a folder; give -f the path of a binary address trace file."};
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream)
        return Failure{named + " cannot be opened (" + platform::lastErrorText() +
                       "); give -f the path of an existing binary address trace."};
    const auto length = platform::lengthOf(stream);
    if (!length) {
        std::fclose(stream);
        return Failure{"The length of the trace file '" + path + "' cannot be found (" + platform::lastErrorText() +
                       "); give -f a regular file."};
    }
    if (*length % 4 != 0) {
        std::fclose(stream);
        return Failure{named + " is " + std::to_string(*length) +
                       " bytes long, which is not a whole number of 4-byte addresses; a binary address trace "
                       "holds exactly 4 bytes for each address and nothing else."};
    }
    if (*length == 0) {
        // A length of 0 is also what files of the system (/proc/self/mem, /dev/zero) give: a read tells.
        errno = 0;
        const int first = std::fgetc(stream);
        const bool unreadable = first == EOF && std::ferror(stream);
        const std::string why = platform::lastErrorText();
        std::fclose(stream);
        if (unreadable)
            return Failure{named + " is unreadable (" + why + "); give -f a binary address trace that may be read."};
        if (first != EOF)
            return Failure{named +
                           " gives no length although it holds data, as a file of the system or a device "
                           "does; give -f a regular file, such as a copy of it."};
        return Failure{named + " is empty, so there is no reference to simulate; give -f a trace that holds at "
                       "least one 4-byte address."};
    }
    return std::unique_ptr<TraceInput>(new TraceInput(path, stream, *length / 4));
}

TraceInput::~TraceInput() { std::fclose(stream_); }

Outcome<std::unique_ptr<NextUseStream>> NextUseStream::build(TraceInput& trace, std::uint64_t references,
                                                             std::uint32_t lineLog2, std::size_t blockRecords) {
    std::unique_ptr<NextUseStream> stream(new NextUseStream());
    if (std::string why = stream->scratch_.create(); !why.empty())
        return Failure{"OPT needs a scratch file for the next uses of the references, and none can be made: " +
                       why + "."};
    stream->file_.attach(stream->scratch_.file());
    std::vector<std::uint32_t> addresses(blockRecords), next(blockRecords);
    LineIndexTable lastSeen(lineLog2);  // line -> the earliest reference to it seen so far, going backwards
    std::uint64_t end = references;
    while (end > 0) {
        const std::uint64_t first = end > blockRecords ? end - blockRecords : 0;
        const auto count = static_cast<std::size_t>(end - first);
        if (!trace.file().read(first, count, addresses.data()))
            return Failure{"Reading the trace file '" + trace.path() + "' failed at record " + std::to_string(first) +
                           "; the file may have been changed or removed during the run."};
        for (std::size_t k = count; k-- > 0;)
            next[k] = lastSeen.exchange(lineOf(addresses[k], lineLog2), static_cast<std::uint32_t>(first + k));
        if (!stream->file_.write(first, count, next.data()))
            return Failure{"Writing the next uses to the scratch file failed (" + platform::lastErrorText() +
                           "); OPT needs 4 bytes of free temporary space per reference."};
        end = first;
    }
    return stream;
}

}  // namespace sim
