// The capture: valgrind --tool=lackey --trace-mem=yes writes its lines to a pipe of ours
// (--log-fd), so the program's own output and input stay its own; the conversion reads the
// pipe as it fills. The program's exit status becomes trccapture's.
#include "tools/Capture.h"

#include "tools/Arguments.h"
#include "tools/OutputFile.h"
#include "tools/ProgressLine.h"
#include "tools/Summary.h"
#include "trace/Conversion.h"
#include "trace/Input.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tools {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "trccapture: %s\n", message.c_str());
    return kCaptureFailed;
}

// Looks through PATH entry by entry, so that a missing valgrind is reported before any output is
// opened or any process started. An empty entry stands for the current folder: "/usr/bin::/bin"
// tries /usr/bin, then ".", then /bin.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The test is <= so that a trailing colon still yields its last, empty entry: for "/bin:" the
    // second round starts at 5, the size, and tries ".".
    while (start <= dirs.size()) {
        // Without the min, a last entry with no colon would give npos, and npos + 1 wraps start
        // back to 0, so the loop would never end.
        const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, colon - start);
        if (::access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = colon + 1;
    }
    return false;
}

// The read end of the pipe, passing valgrind's own "==N==" lines on to a log file when asked.
class PipeSource final : public trace::ByteSource {
public:
    // heard is set once valgrind says anything of its own, which it does when its tool starts.
    PipeSource(int fd, std::FILE* log, bool& heard) : fd_(fd), log_(log), heardValgrind_(heard) {}
    ~PipeSource() override { close(); }

    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
        if (fd_ < 0) {
            return 0;
        }
        ssize_t got;
        do {
            got = ::read(fd_, buffer, capacity);
        } while (got < 0 && errno == EINTR);
        // 0 is returned at the end of the pipe and on failure alike; only failed_ tells a caller
        // which it was.
        if (got < 0) {
            failed_ = true;
            return 0;
        }
        copyMessages(buffer, static_cast<std::size_t>(got));
        return static_cast<std::size_t>(got);
    }
    bool readFailed() const override { return failed_; }
    void close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    // Only looks at the bytes: the message lines stay in the buffer and reach the conversion too.
    // The line state lives in members because a read may end anywhere, so "==12" in one call and
    // "34== text" in the next still count as one message.
    void copyMessages(const unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (atLineStart_) {
                // Decided once, on a line's first byte, and kept up to its line feed, which is
                // thus copied to the log as well.
                inMessage_ = data[i] == '=';
                heardValgrind_ = heardValgrind_ || inMessage_;
            }
            if (inMessage_ && log_ != nullptr) {
                std::fputc(data[i], log_);
            }
            atLineStart_ = data[i] == '\n';
        }
    }

    int fd_;
    std::FILE* log_;
    bool failed_ = false;
    bool atLineStart_ = true;
    bool inMessage_ = false;
    bool& heardValgrind_;
};

// An output that appears only when the capture succeeds (files/OutputFile.h).
struct Output {
    std::string path;
    files::OutputFile file;
    // Holds a reference to file, so file must be declared before it, and an Output must stay where
    // it was made: a copied sink would still refer to the first one's file.
    OutputSink sink{file};
    files::Problem opened;

    explicit Output(const std::string& target) : path(target) { opened = file.open(target); }
};

std::string commandText(const std::vector<std::string>& command) {
    std::string text;
    for (const std::string& word : command) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

}  // namespace

CaptureArguments parseCaptureArguments(const std::vector<std::string>& args) {
    CaptureArguments parsed;
    std::size_t i = 0;
    for (; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--quiet" || arg == "-q") {
            parsed.quiet = true;
        } else if (optionValue(args, i, "--output", value, parsed.error) ||
                   optionValue(args, i, "-o", value, parsed.error)) {
            parsed.output = value;
        } else if (optionValue(args, i, "--text", value, parsed.error)) {
            parsed.text = value;
        } else if (optionValue(args, i, "--log", value, parsed.error)) {
            parsed.log = value;
        } else if (optionValue(args, i, "--kinds", value, parsed.error)) {
            if (parsed.error.empty()) {
                parseKindsOption(value, parsed.kinds, parsed.error);
            }
        } else if (optionValue(args, i, "--max", value, parsed.error)) {
            char* end = nullptr;
            errno = 0;
            const long long max = std::strtoll(value.c_str(), &end, 10);
            // "100k" stops at the k, a number too large for long long sets errno, and "0" or "-5"
            // is below 1. errno is cleared beforehand because strtoll leaves it alone on success.
            if (value.empty() || *end != '\0' || errno != 0 || max < 1) {
                parsed.error = "The --max value \"" + value + "\" is not a whole number of references above 0.";
            }
            parsed.max = max;
        } else {
            parsed.error = "The option " + arg + " is not known; the program to run follows --.";
        }
    }
    if (parsed.help || !parsed.error.empty()) {
        return parsed;
    }
    // Without -- the loop ran through all the arguments, so the command comes out empty and is
    // refused below; the min keeps the start from passing args.end().
    parsed.command.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())), args.end());
    if (parsed.output.empty()) {
        parsed.error = "The binary trace to write must be given with --output FILE.";
    } else if (parsed.command.empty()) {
        parsed.error = "The program to run must follow --, as in: trccapture -o out.bin -- ./program.";
    } else if (parsed.output == parsed.text) {
        // Compares the names only as typed; runCapture asks files::sameFile before it opens
        // either. An absent --text cannot match, since output is not empty here.
        parsed.error = "The binary trace and the text trace must be two different files.";
    }
    return parsed;
}

std::string captureUsageText() {
    return "Usage: trccapture --output FILE [options] -- PROGRAM ARGS...\n"
           "Runs PROGRAM under valgrind's lackey (valgrind --tool=lackey --trace-mem=yes) and\n"
           "writes the binary address trace of its memory references to FILE as it runs: 4 bytes\n"
           "per record, least significant byte first, the low 32 bits of each address (the\n"
           "summary says how many addresses lost bits above them). The program's own output and\n"
           "input are its own, and trccapture ends with its exit status (128 + the signal's\n"
           "number when a signal ended it). Linux only: valgrind must be installed.\n"
           "\n"
           "  -o, --output FILE  the binary trace\n"
           "  --text FILE        also write the text trace that the dialog's Load Trace reads\n"
           "                     (four header lines, then \"I 0040a1b0\", \"R ...\", \"W ...\")\n"
           "  --max N            stop the program after N references\n" +
           kindsHelp() +
           "  --log FILE         keep valgrind's own messages (its banner, lackey's counts)\n"
           "  -q, --quiet        print nothing but errors\n"
           "  -h, --help         print this help and exit\n"
           "\n"
           "A progress line (references so far) is shown when standard error is a terminal.\n"
           "When trccapture itself fails it says why and ends with status 125, and no file is\n"
           "left at FILE.\n";
}

// The outputs are opened before the fork, so the program does not run for a file that cannot be
// created. Afterwards the order matters: convert until the pipe ends, reap the child, then commit.
// A return before the commit leaves both outputs unpublished, since an Output that goes out of
// scope uncommitted is discarded.
int runCapture(const CaptureArguments& args) {
    if (!onPath("valgrind")) {
        return fail("valgrind is not installed (Debian's package valgrind; scripts/setup.sh installs it).");
    }
    if (!args.text.empty() && files::sameFile(args.output, args.text)) {
        return fail("The binary trace and the text trace must be two different files.");
    }
    Output binary(args.output);
    if (!binary.opened.ok()) {
        return fail(cannotOpen(args.output, binary.opened));
    }
    std::unique_ptr<Output> text;
    if (!args.text.empty()) {
        text = std::make_unique<Output>(args.text);
        if (!text->opened.ok()) {
            return fail(cannotOpen(args.text, text->opened));
        }
    }
    std::FILE* log = nullptr;
    if (!args.log.empty() && (log = std::fopen(args.log.c_str(), "w")) == nullptr) {
        return fail("The log \"" + args.log + "\" cannot be created: " + std::strerror(errno) + ".");
    }
    // With no log the deleter is null too, which is fine because unique_ptr calls no deleter for a
    // null pointer. Declared before input, it closes the log only after the PipeSource that writes
    // to it is gone.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> logCloser(log, log != nullptr ? &std::fclose : nullptr);

    // The read end is closed on exec so that valgrind does not hold it; the write end must survive
    // the exec, since valgrind is told its number. The parent closes its own copy of the write end
    // after the fork, or its reads would never see the end of the pipe.
    int fds[2];
    if (::pipe(fds) != 0) {
        return fail(std::string("No pipe for valgrind's output could be made: ") + std::strerror(errno) + ".");
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string logFd = "--log-fd=" + std::to_string(fds[1]);
    std::vector<std::string> words = {"valgrind", "--tool=lackey", "--trace-mem=yes", logFd,
                                      "--child-silent-after-fork=yes"};
    words.insert(words.end(), args.command.begin(), args.command.end());
    // The pointers lead into the strings of words, which must not change from here until the exec.
    // execvp needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return fail(std::string("The program could not be started: ") + std::strerror(errno) + ".");
    }
    if (child == 0) {
        ::execvp("valgrind", argv.data());
        // Reached only when the exec fails. _Exit ends the child at once, without running the
        // destructors of the copied Output objects, whose files belong to the parent.
        std::fprintf(stderr, "trccapture: valgrind could not be started: %s.\n", std::strerror(errno));
        std::_Exit(kCaptureFailed);
    }
    ::close(fds[1]);

    bool heardValgrind = false;
    trace::PreparedInput input = trace::prepareInput(std::make_unique<PipeSource>(fds[0], log, heardValgrind),
                                                     "valgrind's output", trace::Format::Lackey);
    trace::ConversionResult result;
    if (input.source) {
        trace::ConversionOptions options;
        options.format = trace::Format::Lackey;
        options.kinds = args.kinds;
        options.maxRecords = args.max;
        if (text) {
            options.text = &text->sink;
            options.textHeader = "# captured by trccapture: " + commandText(args.command) +
                                 "\n# kinds: I instruction fetch, R read, W write, U other\n"
                                 "# addresses: hex, the low 32 bits\n# one record per line\n";
        }
        // Lives only as long as the conversion: its destructor wipes the line before any message
        // below is printed.
        tools::ProgressLine progress(stderr, !args.quiet && isTerminal(stderr), "Capturing");
        result = trace::convert(
            *input.source, binary.sink,
            [&](std::int64_t records) {
                progress.update(records);
                // The child is not reaped until waitpid below, so its pid still names it here,
                // even when it has already ended or was killed by an earlier call.
                if (args.max >= 0 && records >= args.max) {
                    ::kill(child, SIGKILL);  // enough: the program need not run on
                }
            },
            options);
    } else {
        result.message = input.message;
    }
    // Nobody reads the pipe any more, so a program still writing would block once it is full, and
    // waitpid would wait for ever.
    if (!result.ok || result.stoppedAtMaximum) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The callback kills the program on the count alone, so the count is tested here as well as
    // the conversion's own flag.
    const bool stopped = result.stoppedAtMaximum || (args.max >= 0 && result.records >= args.max);
    if (!result.ok) {
        // A refused write is the more exact reason, so the sinks are asked before the conversion's
        // own message is used.
        if (!binary.sink.problem().ok()) {
            return fail(cannotWrite(args.output, binary.sink.problem()));
        }
        if (text && !text->sink.problem().ok()) {
            return fail("Writing the text trace \"" + args.text + "\" failed: " + text->sink.problem().reason + "; " +
                        files::whatToDo(text->sink.problem().cause, "--text") + ".");
        }
        return fail(result.message);
    }
    // No line began with "=", for instance because execvp failed: the child then ended with 125,
    // which is passed on here. A status of 0 or a signal becomes kCaptureFailed, so this branch
    // never ends in success.
    if (!heardValgrind) {
        // valgrind did not start its tool: it has said why on standard error.
        fail("valgrind could not run \"" + args.command[0] + "\", so nothing was written.");
        return WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : kCaptureFailed;
    }
    if (result.readFailed) {
        return fail("Reading valgrind's output failed part way, so nothing was written.");
    }
    for (Output* output : {&binary, text.get()}) {
        if (output != nullptr) {
            if (const files::Problem committed = output->file.commit(); !committed.ok()) {
                return fail(cannotReplace(output->path, committed));
            }
        }
    }
    // Comes after the commit because countMergesIn opens the trace again by its name.
    if (result.wide && !binary.file.writesThrough()) countMergesIn(result, args.output);
    if (!args.quiet) {
        sayWritten("trccapture", args.output, [&] {
            warnSkipped(stderr, "trccapture", result, trace::Format::Lackey);
            std::fprintf(
                stderr, "trccapture: %s%s Instruction fetches %lld, reads %lld, writes %lld.\n",
                summaryLine(result, args.output).c_str(),
                stopped ? (" The program was stopped after " + std::to_string(args.max) + " references.").c_str() : "",
                static_cast<long long>(result.fetches), static_cast<long long>(result.reads),
                static_cast<long long>(result.writes));
        });
    }
    // Must come before the signal test: our own SIGKILL would otherwise be reported as 128 + 9 =
    // 137 for a capture that went as asked.
    if (stopped) {
        return 0;
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kCaptureFailed;
}

}  // namespace tools
