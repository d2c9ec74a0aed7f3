// Opening and checking the trace.
#include "simulator/input/TraceInput.h"

#include <cerrno>
#include <string>

namespace sim {

// Opens the trace and turns each unusable input into a sentence for the user, then serves it
// through a stream or a mapped view. The checks run from path to folder to opening to length, and
// each refusal after fopen closes the stream. On success the TraceInput owns the stream until its
// destructor.
common::Outcome<std::unique_ptr<TraceInput>> TraceInput::open(const std::string& path) {
    const std::string named = "The trace file '" + path + "'";
    if (path.empty())
        return common::Failure{"The trace file named with -f is empty; give the path of a binary address trace."};
    // On Linux fopen can open a folder for reading, so this test must come before it.
    if (platform::isFolder(path))
        return common::Failure{named + " is a folder; give -f the path of a binary address trace file."};
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream)
        return common::Failure{named + " cannot be opened (" + platform::lastErrorText() +
                               "); give -f the path of an existing binary address trace."};
    const auto length = platform::lengthOf(stream);
    if (!length) {
        std::fclose(stream);
        return common::Failure{"The length of the trace file '" + path + "' cannot be found (" +
                               platform::lastErrorText() + "); give -f a regular file."};
    }
    // A length of 0 passes this test and is dealt with below.
    if (*length % 4 != 0) {
        std::fclose(stream);
        return common::Failure{named + " is " + std::to_string(*length) +
                               " bytes long, which is not a whole number of 4-byte addresses; a binary address trace "
                               "holds exactly 4 bytes for each address and nothing else."};
    }
    if (*length == 0) {
        // A length of 0 is also what files of the system (/proc/self/mem, /dev/zero) give: a read tells.
        errno = 0;
        // fgetc gives EOF both at the end and on an error; ferror tells them apart.
        const int first = std::fgetc(stream);
        const bool unreadable = first == EOF && std::ferror(stream);
        // Taken before fclose, which may change errno.
        const std::string why = platform::lastErrorText();
        std::fclose(stream);
        if (unreadable)
            return common::Failure{named + " is unreadable (" + why +
                                   "); give -f a binary address trace that may be read."};
        if (first != EOF)
            return common::Failure{named +
                                   " gives no length although it holds data, as a file of the system or a device "
                                   "does; give -f a regular file, such as a copy of it."};
        return common::Failure{named +
                               " is empty, so there is no reference to simulate; give -f a trace that holds "
                               "at least one 4-byte address."};
    }
    // The constructor is private, so make_unique could not call it. The division is exact after
    // the check above.
    return std::unique_ptr<TraceInput>(new TraceInput(path, stream, *length / 4));
}

const std::uint32_t* TraceInput::map(std::uint64_t count) {
    // The first view made is kept and never grows: after map(100), holding 400 bytes, map(101)
    // needs 404 and gets null. A failed attempt is tried again at the next call.
    if (!view_) view_ = file_.map(count);
    if (!view_ || view_->length() < count * 4) return nullptr;
    return reinterpret_cast<const std::uint32_t*>(view_->data());
}

std::string TraceInput::damage() const {
    if (!view_ || !view_->damaged()) return {};
    return "The trace file '" + path_ +
           "' became shorter or could not be read while the run read it; the file may have been changed or "
           "removed during the run.";
}

// view_ is destroyed after this body, which is fine as a view has its own descriptor.
TraceInput::~TraceInput() { std::fclose(stream_); }

}  // namespace sim
