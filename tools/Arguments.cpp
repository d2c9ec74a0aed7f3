// Parsing of the converter's command line.
#include "tools/Arguments.h"

namespace tools {

// Turns the command line into an Arguments value, with any problem reported as text in its error
// field, where an empty string means none. parseArguments walks the list once, collecting paths
// and setting options, and checks the paths only after the walk. optionValue handles options that
// carry a value and may advance the caller's index. It returns true whenever the argument is the
// named option, even if the value is missing, so callers must look at error before using value.
bool optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
                 std::string& error) {
    const std::string& arg = args[i];
    // The "=" belongs to the prefix, so "--fromage=din" is not taken for "--from". "--from=" is
    // accepted here with an empty value and left for the caller to judge.
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (arg != name) {
        return false;
    }
    if (i + 1 >= args.size()) {
        error = "The option " + name + " needs a value.";
        return true;
    }
    // Moving i keeps the loop from reading the value again as a path. The next argument is taken
    // whatever it looks like: "--from --strict" makes "--strict" the format name.
    value = args[++i];
    return true;
}

// On failure kinds keeps the value it had, and only error is set.
void parseKindsOption(const std::string& value, trace::KindSet& kinds, std::string& error) {
    if (const auto parsed = trace::parseKinds(value)) {
        kinds = *parsed;
    } else {
        error = "The kinds \"" + value + "\" are not known: give i, d, or a list of i, r and w such as r,w.";
    }
}

// Each line ends in a newline and uses the option column of usageText, which inserts this text
// among its own options.
std::string kindsHelp() {
    return "  --kinds=KINDS   keep only these references: i (instruction fetches), d (reads and\n"
           "                  writes), or a list of i, r and w (\"i,r\"); the default keeps all, also\n"
           "                  those whose kind the format leaves open (din's label 3). A lackey M\n"
           "                  (modify) is a read and then a write of its address: two records when\n"
           "                  both r and w are kept, one when only one of them is. In the dialog's\n"
           "                  format the first letter of the first field says the kind: I fetch;\n"
           "                  R, L or D read; W or S write; any other is left open.\n";
}

Arguments parseArguments(const std::vector<std::string>& args) {
    Arguments parsed;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    // The loop ends at the first error, so the message names the earliest bad argument and no
    // later one replaces it.
    for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        // This test comes before the one for "--", so a second "--" counts as a path. A lone "-"
        // is a path too, and the size check sends an empty argument here before arg[0] is looked
        // at.
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--quiet" || arg == "-q") {
            parsed.quiet = true;
        } else if (arg == "--refuse-wide") {
            parsed.refuseWide = true;
        } else if (arg == "--strict") {
            parsed.strict = true;
        } else if (optionValue(args, i, "--from", value, parsed.error)) {
            // Without this check a missing value would be looked up as an empty format name, and
            // that message would replace the one from optionValue.
            if (parsed.error.empty()) {
                parsed.from = trace::formatNamed(value);
                if (!parsed.from) {
                    parsed.error = "The format \"" + value + "\" is not known: give trc, din, lackey or ls.";
                }
            }
        } else if (optionValue(args, i, "--kinds", value, parsed.error)) {
            if (parsed.error.empty()) {
                parseKindsOption(value, parsed.kinds, parsed.error);
            }
        } else {
            parsed.error = "The option " + arg + " is not known.";
        }
    }
    // Help returns before the paths are counted, so "--help" alone is no error. It does not end
    // the loop, though: "--help --bogus" comes back with both help and error set.
    if (parsed.help || !parsed.error.empty()) {
        return parsed;
    }
    if (paths.size() != 2) {
        parsed.error = paths.size() < 2 ? "An input trace and an output file must be given."
                                        : "Only one input trace and one output file can be given.";
        return parsed;
    }
    if (paths[0].empty() || paths[1].empty()) {
        parsed.error = "The input and output paths must not be empty.";
        return parsed;
    }
    // Only the output is refused; "-" as the first path goes through as input. A preceding "--"
    // makes no difference, but "./-" passes because the comparison is with the exact text.
    if (paths[1] == "-") {
        parsed.error = "The output must be a file: the binary trace is not written to standard output.";
        return parsed;
    }
    // The paths are filled in only once every check has passed; the earlier returns leave both
    // fields untouched.
    parsed.input = paths[0];
    parsed.output = paths[1];
    return parsed;
}

// The option names and the words about defaults are written out by hand here, so a change to the
// options in parseArguments needs a matching change in this text. The kinds come from kindsHelp.
std::string usageText() {
    return "Usage: trcconv [options] INPUT OUTPUT\n"
           "Converts the text address trace INPUT into the binary address trace OUTPUT:\n"
           "4 bytes per record, least significant byte first. INPUT may be - for standard input,\n"
           "and may be compressed with gzip (recognised by its first bytes).\n"
           "\n"
           "  --from=FORMAT   the format of INPUT; without it the format is recognised from the\n"
           "                  first 100 lines and named in the output:\n"
           "                    trc     four header lines, then KIND ADDRESS records (the dialog's)\n"
           "                    din     LABEL ADDRESS: label 0 read, 1 write, 2 instruction fetch,\n"
           "                            3 a reference of no given kind, 4 a flush (no reference)\n"
           "                    lackey  valgrind --tool=lackey --trace-mem=yes output:\n"
           "                            \"I  ADDR,SIZE\", \" L ...\", \" S ...\", \" M ...\"\n"
           "                    ls      \"l 0xADDR ...\" (read) and \"s 0xADDR ...\" (write)\n"
           "                  Addresses are hex; a reference is the address of its first byte.\n" +
           kindsHelp() +
           "  --refuse-wide   refuse an input with an address wider than 32 bits. Without it such\n"
           "                  an address keeps its low 32 bits; the summary counts them and says how\n"
           "                  many distinct lines (at 1 and at 16 bytes) thereby became one.\n"
           "  --strict        stop at the first line that fits no rule of its format; without it\n"
           "                  such lines (a program's own output in lackey's, say) are skipped,\n"
           "                  counted, and the first few named on standard error.\n"
           "  -q, --quiet     print nothing but errors\n"
           "  -h, --help      print this help and exit\n"
           "\n"
           "In din, lackey and ls, blank lines and lines starting with # are comments, and so are\n"
           "valgrind's own ==N== lines in lackey's. Every format is read as text: CR LF reads as\n"
           "LF and a Ctrl-Z byte ends the input. The dialog's format has no line that fits no\n"
           "rule: every byte has its reading there, as the dialog's Load Trace reads it.\n"
           "OUTPUT is replaced only when the conversion succeeds.\n";
}

}  // namespace tools
