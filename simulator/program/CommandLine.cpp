// Reading the simulator's command line. The front end writes every value right
// behind its letter; people may type it as the next argument instead.
#include "simulator/program/CommandLine.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

namespace sim {
namespace {

// Turns the argument list into options, an action and at most one error sentence. The parser first
// collects the raw text behind each letter, then sets the report and trace paths, and only then
// interprets values and checks them against the chosen organisation. The option table serves both
// to recognise letters and to word the messages. Since the first error is the one kept, the order
// of the checks decides what the user reads.
struct OptionInfo {
    char letter;
    const char* meaning;
};

// Every option letter and what it stands for, as the messages name it.
constexpr std::array<OptionInfo, 14> kOptions{{
    {'F', "the report format"},
    {'f', "the trace file"},
    {'R', "the replacement policy"},
    {'C', "the cache organisation"},
    {'T', "the trace contents"},
    {'t', "the largest number of references to simulate"},
    {'o', "the report file"},
    {'a', "the log2 of the smallest line size or number of sets"},
    {'b', "the log2 of the largest line size or number of sets"},
    {'c', "the log2 of the cache size"},
    {'l', "the log2 of the line size"},
    {'n', "the log2 of the largest number of ways"},
    {'i', "the cache size step in bytes"},
    {'M', "the largest cache size in bytes"},
}};

// Case matters, as 'C' and 'c' are different options. The result is null for an unknown letter;
// the message code uses it untested because its letters were accepted by collect or come from the
// fixed lists.
const OptionInfo* findOption(char letter) {
    for (const OptionInfo& o : kOptions)
        if (o.letter == letter) return &o;
    return nullptr;
}

// A minus before a digit does not count, so that -t -5 takes -5 as its value and the number's own
// checks can judge it. A lone - is a value too.
bool looksLikeOption(const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '-' &&
           (std::isalpha(static_cast<unsigned char>(arg[1])) || arg[1] == '-');
}

std::string spelled(char letter, const std::string& value) { return std::string("-") + letter + value; }

// Decimal, signed 32-bit, an optional sign and at least one digit, nothing else.
std::optional<std::int32_t> parseInt32(const std::string& text) {
    std::size_t pos = 0;
    bool negative = false;
    // The sign is stepped over whichever it is, and only a minus is remembered. A text that is
    // empty or a bare sign then ends at the next test.
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    if (pos == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9') return std::nullopt;
        value = value * 10 + (text[pos] - '0');
        // Stops long inputs before the 64-bit value can overflow: it is at most 2^32 when the next
        // digit is added. The bound lies above the 32-bit range on purpose of the sign, which is
        // applied only afterwards.
        if (value > std::int64_t{1} << 32) return std::nullopt;
    }
    if (negative) value = -value;
    // Tested with the sign applied, so -2147483648 is accepted and 2147483648 is not.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The mode options each organisation takes, in the order of its command line.
const char* modeLetters(Mode mode) {
    // interpret takes these letters as both the allowed and the required ones, so a letter added
    // here becomes mandatory for that organisation.
    switch (mode) {
    case Mode::DirectMapped: return "abc";
    case Mode::SetAssociative: return "abln";
    case Mode::FullyAssociative: return "liM";
    }
    return "";
}

// Needs a case for every letter that modeLetters can return, because interpret dereferences the
// result without a test.
std::optional<std::int32_t>* modeField(Options& o, char letter) {
    switch (letter) {
    case 'a': return &o.a;
    case 'b': return &o.b;
    case 'c': return &o.c;
    case 'l': return &o.l;
    case 'n': return &o.n;
    case 'i': return &o.i;
    case 'M': return &o.M;
    }
    return nullptr;
}

// Reads one command line, once: values_ and result_ build up during run and are not reset. It
// holds the arguments by reference, so they must outlive it.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    ParsedCommand run() {
        // Done before any check, so that the command line is there whatever else fails.
        result_.options.commandLine = joinCommandLine(args_);
        collect();
        // Help and version win over mistakes found before them: -z -h gives the help and no error.
        if (result_.action != ParsedCommand::Action::Run) {
            result_.error.clear();
            return result_;
        }
        // -o first, so that any later mistake can still be written into the report file.
        if (auto it = values_.find('o'); it != values_.end()) {
            // collect lets an empty value through for -o alone, so that it is refused here with
            // its own sentence.
            if (it->second.empty())
                fail("The report file named with -o is empty; give a path such as -oresults.txt.");
            else
                result_.options.reportPath = it->second;
        }
        // -f too: a report file that is the trace is refused before any mistake is written.
        if (auto it = values_.find('f'); it != values_.end()) result_.options.tracePath = it->second;
        // Runs only when nothing has failed so far; the two paths above are set even after a
        // mistake in collect.
        if (result_.error.empty()) interpret();
        return result_;
    }

private:
    void fail(std::string message) {
        // Later messages are dropped, so callers may go on after a failure without hiding its
        // cause.
        if (result_.error.empty()) result_.error = std::move(message);
    }

    void collect() {
        // Starts at 1 because the first entry is the program's own name.
        for (std::size_t k = 1; k < args_.size(); ++k) {
            const std::string& arg = args_[k];
            if (arg == "-h" || arg == "--help") {
                result_.action = ParsedCommand::Action::Help;
                return;
            }
            if (arg == "--version") {
                result_.action = ParsedCommand::Action::Version;
                return;
            }
            if (arg == "--no-classify") {
                result_.options.classify = false;
                continue;
            }
            // A prefix test, so something like --threadsX also goes to readThreads, which refuses
            // it.
            if (arg.rfind("--threads", 0) == 0) {
                readThreads(arg, k);
                continue;
            }
            // The known long options are handled above, so anything else that starts with two
            // dashes is refused here.
            if (!looksLikeOption(arg) || arg[1] == '-') {
                fail("The argument '" + arg +
                     "' is not an option; options are a - and a letter with the value behind it, "
                     "as in -t1000 (ruravidure -h lists them).");
                continue;
            }
            const char letter = arg[1];
            if (!findOption(letter)) {
                fail(spelled(letter, "") + " is not an option of ruravidure; ruravidure -h lists the options it takes.");
                continue;
            }
            std::string value = arg.substr(2);
            // -t 1000 takes the next argument and moves k past it. In -t -f the next argument
            // looks like an option, so the value stays empty and -t is reported.
            if (value.empty() && k + 1 < args_.size() && !looksLikeOption(args_[k + 1])) value = args_[++k];
            if (value.empty() && letter != 'o') {
                fail(std::string("The option -") + letter + " has no value; it needs " +
                     findOption(letter)->meaning + " right behind the letter, as in -" + letter +
                     example(letter) + ".");
                continue;
            }
            // The first value stays: after -t5 -t6 the map holds 5 and the error is set.
            if (values_.count(letter)) {
                fail(std::string("The option -") + letter + " is given twice; give " +
                     findOption(letter)->meaning + " once.");
                continue;
            }
            values_[letter] = value;
        }
    }

    static const char* example(char letter) {
        switch (letter) {
        case 'F': return "basic";
        case 'f': return "trace.bin";
        case 'R': return "lru";
        case 'C': return "sa";
        case 'T': return "u";
        case 't': return "1000000000";
        case 'o': return "results.txt";
        case 'i': return "512";
        case 'M': return "524288";
        // Covers a, b, c, l and n, whose values are all small log2 numbers.
        default: return "4";
        }
    }

    // k is the position in collect's loop, passed by reference so that a number given as the next
    // argument is not read again as an option.
    void readThreads(const std::string& arg, std::size_t& k) {
        std::string value;
        if (arg.rfind("--threads=", 0) == 0)
            value = arg.substr(10);
        else if (arg == "--threads" && k + 1 < args_.size())
            value = args_[++k];
        else if (arg != "--threads") {
            fail("The argument '" + arg + "' is not an option; ruravidure -h lists the options it takes.");
            return;
        }
        // A missing number leaves value empty, which parseInt32 refuses, so --threads at the end
        // of the line gets the same message as --threads=0.
        auto n = parseInt32(value);
        if (!n || *n < 1 || *n > 256) {
            fail("--threads needs a number of threads from 1 to 256, as in --threads=4, but '" + value +
                 "' was given.");
            return;
        }
        // Unlike a letter option, a repeated --threads is no error, and the last one counts.
        result_.options.threads = static_cast<unsigned>(*n);
    }

    // Looks up the text behind a letter among the fixed tokens, with exact case, so -RLRU is
    // refused. A letter that was not given leaves the target at its default. Callers name Enum and
    // N themselves, because they cannot be deduced from a braced list.
    template <class Enum, std::size_t N>
    void readToken(char letter, const std::array<std::pair<const char*, Enum>, N>& tokens, Enum& target,
                   const char* choices) {
        auto it = values_.find(letter);
        if (it == values_.end()) return;
        for (const auto& [token, value] : tokens) {
            if (it->second == token) {
                target = value;
                return;
            }
        }
        fail(spelled(letter, it->second) + " is not a choice of " + findOption(letter)->meaning + "; give " +
             choices + ".");
    }

    // Leaves the target untouched when the letter is absent or its text is not a number. Absence
    // is no error here; interpret decides which letters are required.
    void readInteger(char letter, std::optional<std::int32_t>& target) {
        auto it = values_.find(letter);
        if (it == values_.end()) return;
        auto v = parseInt32(it->second);
        if (!v) {
            fail(spelled(letter, it->second) + " is not a whole number: -" + letter + " takes " +
                 findOption(letter)->meaning + " as a decimal integer from -2147483648 to 2147483647.");
            return;
        }
        target = *v;
    }

    void interpret() {
        Options& o = result_.options;
        readToken<Format, 4>(
            'F', {{{"basic", Format::Basic}, {"csv", Format::Csv}, {"json", Format::Json}, {"html", Format::Html}}},
            o.format, "-Fbasic, -Fcsv, -Fjson or -Fhtml");
        readToken<Policy, 2>('R', {{{"lru", Policy::Lru}, {"opt", Policy::Opt}}}, o.policy, "-Rlru or -Ropt");
        readToken<Contents, 3>(
            'T', {{{"i", Contents::Instruction}, {"d", Contents::Data}, {"u", Contents::Unified}}}, o.contents,
            "-Ti (instruction), -Td (data) or -Tu (unified)");
        readToken<Mode, 3>('C',
                           {{{"dm", Mode::DirectMapped},
                             {"sa", Mode::SetAssociative},
                             {"fa", Mode::FullyAssociative}}},
                           o.mode, "-Cdm, -Csa or -Cfa");
        readInteger('t', o.maxReferences);
        // A refused -C leaves o.mode at its default, so the letters must not be checked against
        // it.
        if (!result_.error.empty()) return;

        if (auto it = values_.find('f'); it != values_.end())
            o.tracePath = it->second;
        else
            return fail("The option -f is missing; name the binary address trace to simulate, as in -ftrace.bin.");
        // o.mode has a value even without -C, so only values_ can tell whether it was chosen.
        if (!values_.count('C'))
            return fail("The option -C is missing; choose the cache organisation with -Cdm, -Csa or -Cfa.");

        const std::string letters = modeLetters(o.mode);
        // Goes through all mode letters in this fixed order, not the typed one. With -Cfa -c10
        // -l4, 'c' is refused as not belonging before the missing 'i' is noticed.
        for (char letter : std::string("abclniM")) {
            const bool given = values_.count(letter) != 0;
            const bool taken = letters.find(letter) != std::string::npos;
            if (given && !taken)
                return fail(std::string("The option -") + letter + " does not belong to -C" + modeToken(o.mode) +
                            ", which takes " + listLetters(letters) + "; leave -" + letter + " out.");
            if (!given && taken)
                return fail(std::string("-C") + modeToken(o.mode) + " needs the option -" + letter + " (" +
                            findOption(letter)->meaning + "), as in -" + letter + example(letter) + ".");
            // A bad number sets the error and the loop goes on, but a later failure cannot replace
            // that message.
            if (given) readInteger(letter, *modeField(o, letter));
        }
    }

    static std::string listLetters(const std::string& letters) {
        std::string out;
        for (std::size_t k = 0; k < letters.size(); ++k) {
            // For "abc" the second letter gets a comma and the last one the word: -a, -b and -c.
            if (k) out += k + 1 == letters.size() ? " and " : ", ";
            out += std::string("-") + letters[k];
        }
        return out;
    }

    const std::vector<std::string>& args_;
    std::map<char, std::string> values_;
    ParsedCommand result_;
};

}  // namespace

ParsedCommand parseCommandLine(const std::vector<std::string>& args) { return Parser(args).run(); }

std::string joinCommandLine(const std::vector<std::string>& args) {
    std::string out;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (k) out += ' ';
        const std::string& a = args[k];
        // Quotes keep an argument with blanks in one piece, and keep an empty one visible between
        // its neighbours.
        if (a.empty() || a.find_first_of(" \t") != std::string::npos)
            out += '"' + a + '"';
        else
            out += a;
    }
    return out;
}

// Written by hand rather than built from kOptions, so a new option or choice has to be added here
// as well.
std::string usageText() {
    return "Usage: ruravidure -F<format> -f<trace> -R<lru|opt> -C<dm|sa|fa> -T<i|d|u> -t<max refs>\n"
           "                  -o<report> <mode options>\n"
           "  dm: -a<log2 min line bytes> -b<log2 max line bytes> -c<log2 cache bytes>\n"
           "  sa: -a<log2 min sets> -b<log2 max sets> -l<log2 line bytes> -n<log2 max ways>\n"
           "  fa: -l<log2 line bytes> -i<size step bytes> -M<max cache bytes>\n"
           "\n"
           "Simulates every cache of the chosen range on a binary address trace (4-byte\n"
           "little-endian addresses) in one pass and writes a report.\n"
           "  -F  report format: basic (for people, the default), csv, json, or html (a page with\n"
           "      charts, one file for a browser)\n"
           "  -f  the binary address trace (required)\n"
           "  -R  replacement: lru (the default) or opt (Belady's MIN, no bypass)\n"
           "  -C  organisation: dm (direct mapped), sa (set associative), fa (fully associative)\n"
           "  -T  trace contents label: i (instruction), d (data), u (unified, the default)\n"
           "  -t  simulate at most this many references (the default: the whole trace)\n"
           "  -o  the report file, overwritten (the default: standard output)\n"
           "A value may also follow as the next argument (-t 1000). Options go in any order.\n"
           "  --threads=N  simulate independent groups of caches on N threads\n"
           "  --no-classify  leave out the split of the misses into compulsory, capacity and\n"
           "               conflict misses, and the fully associative caches it needs\n"
           "  -h, --help   this text;  --version  the version\n";
}

}  // namespace sim
