// Composing the simulator's and Notepad's command lines at whatever length they
// need, refusing only what CreateProcess itself would refuse.
#include "run/CommandLine.h"

#include <cstdint>
#include <optional>

#include "run/Quoting.h"
#include "settings/Modes.h"

namespace run {

namespace {

// Appends " -<letter><value>" or " <value>", with each string value written as
// the C runtime must read it, and checks the length of the whole.
class LineBuilder {
public:
    explicit LineBuilder(std::string_view program) : line_(program) {}

    // The quotes go round the value alone, behind the option letter: 'f' with C:\My Traces\a.bin
    // appends -f"C:\My Traces\a.bin", which the C runtime still reads as one argument.
    LineBuilder& text(char option, std::string_view value) {
        appendOption(option);
        line_ += quoteArgument(value);
        return *this;
    }
    LineBuilder& argument(std::string_view value) {
        line_ += ' ';
        line_ += quoteArgument(value);
        return *this;
    }
    // A decimal number holds only digits and perhaps a minus sign, so it skips quoteArgument; -1
    // for 't' appends -t-1.
    LineBuilder& number(char option, std::int32_t value) {
        appendOption(option);
        line_ += std::to_string(value);
        return *this;
    }
    // Hands the line over; the builder is spent.
    common::Outcome<std::string> finish() {
        // The length is checked once, on the finished line, so quotes and added backslashes count
        // too. 32766 characters pass and 32767 are refused, because the terminating zero is not
        // part of size().
        if (line_.size() > kMaxCommandLineLength) {
            return common::Failure{
                "The command line would be " + std::to_string(line_.size()) +
                " characters long, but Windows starts a program only with a command line of at most " +
                std::to_string(kMaxCommandLineLength) + " characters."};
        }
        // line_ is a member, not a local, so without std::move the return would copy it.
        return std::move(line_);
    }

private:
    void appendOption(char option) {
        line_ += " -";
        line_ += option;
    }
    std::string line_;
};

}  // namespace

common::Outcome<std::string> composeCommandLine(const settings::Settings& s, std::string_view binaryTracePath,
                                                std::string_view resultsPath) {
    // The parsed mode only selects the options below; the token itself is what goes out behind -C.
    // Refusing an unknown token here lets the switch do without a default.
    const std::optional<settings::Associativity> mode = settings::associativityFromToken(s.associativity);
    if (!mode) {
        return common::Failure{"The associativity \"" + s.associativity +
                               "\" is none of dm, sa and fa, so no simulator command line can be composed."};
    }
    LineBuilder line("ruravidure");
    line.text('F', "basic")
        .text('f', binaryTracePath)
        .text('R', s.replacement)
        .text('C', s.associativity)
        .text('T', s.traceContents)
        .number('t', s.maxTraceLength)
        .text('o', resultsPath);
    // The same letter changes meaning with the mode: -a and -b carry line sizes for dm but numbers
    // of sets for sa. For sa with log2 values of 0 to 6 sets, line size 4 and associativity 2, the
    // line ends in -a0 -b6 -l4 -n2.
    switch (*mode) {
    case settings::Associativity::DirectMapped:
        line.number('a', s.log2MinLineSize).number('b', s.log2MaxLineSize).number('c', s.log2CacheSize);
        break;
    case settings::Associativity::SetAssociative:
        line.number('a', s.log2MinSets)
            .number('b', s.log2MaxSets)
            .number('l', s.log2LineSize)
            .number('n', s.log2MaxAssoc);
        break;
    case settings::Associativity::FullyAssociative:
        line.number('l', s.log2LineSize).number('i', s.cacheSizeInterval).number('M', s.maxCacheSize);
        break;
    }
    return line.finish();
}

common::Outcome<std::string> composeNotepadCommandLine(std::string_view resultsPath) {
    // The path is a plain argument without an option letter, and it passes the same length check
    // as the simulator's line.
    return LineBuilder("notepad").argument(resultsPath).finish();
}

}  // namespace run
