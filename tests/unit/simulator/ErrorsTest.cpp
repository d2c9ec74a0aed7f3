// What a user sees when a run cannot be done: one sentence, followed by the
// command line, in the report file and on standard error, and a non-zero exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Traces.h"
#include "simulator/program/CommandLine.h"
#include "simulator/program/Program.h"

namespace {

using Args = std::vector<std::string>;

// What one call of the program left behind. The two texts stay apart so that a test can tell a
// message on standard error from a report on standard output.
struct Outcome {
    int status = 0;
    std::string out, err;
};

// Runs the whole program inside the test process, with string streams in place of the console. The
// first of the arguments is the program's name, as in a shell's argument list, so every caller
// must put it there.
Outcome run(const Args& args) {
    std::ostringstream out, err;
    Outcome o;
    o.status = sim::runProgram(args, out, err, {1});
    o.out = out.str();
    o.err = err.str();
    return o;
}

// One way to make a run fail. The row holds only the options that matter to it; the test adds the
// program's name, the common options and the report path.
struct Refusal {
    const char* name;
    Args modeArgs;      // TRACE stands for a good trace, THREE for a 3-byte one, EMPTY for an empty one
    // Looked up with find, so it may start and end anywhere inside the sentence, as "of tables,
    // more than the" does.
    const char* says;   // a part of the sentence
};

std::vector<Refusal> refusals() {
    const Args sa{"-Csa", "-a7", "-b14", "-l4", "-n1"};
    // Builds a set-associative command line that is good but for what is appended: {"-t-1"} gives
    // -fTRACE -Csa -a7 -b14 -l4 -n1 -t-1. The refusal can then come only from the extra option.
    auto saWith = [&](Args extra) {
        Args a{"-fTRACE"};
        a.insert(a.end(), sa.begin(), sa.end());
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // Sizes are powers of two except -i and -M, which are in bytes. So -l4 is a line of 16 bytes
    // and -i8 is too small a step; -b40 with -l4 needs 40 + 4 = 44 bits, and 32 - 4 leaves -b at
    // most 28; -i1 up to -M2000000 asks for 2000000 sizes. The two system paths need Linux:
    // /proc/self/mem opens but cannot be read at address 0, and /dev/zero never ends, so it has no
    // length to divide into addresses.
    return {
        {"NoSuchTrace", {"-fNOWHERE", "-Csa", "-a7", "-b14", "-l4", "-n1"}, "cannot be opened"},
        {"TraceIsAFolder", {"-fFOLDER", "-Csa", "-a7", "-b14", "-l4", "-n1"}, "is a folder"},
        {"ThreeByteTrace", {"-fTHREE", "-Csa", "-a7", "-b14", "-l4", "-n1"},
         "is 3 bytes long, which is not a whole number of 4-byte addresses"},
        {"EmptyTrace", {"-fEMPTY", "-Cfa", "-l4", "-i512", "-M524288"}, "is empty, so there is no reference"},
        {"NegativeLimit", saWith({"-t-1"}), "-t-1 is negative"},
        {"ReversedLineSizes", {"-fTRACE", "-Cdm", "-a9", "-b7", "-c16"}, "The range of line sizes is reversed"},
        {"ReversedSets", {"-fTRACE", "-Csa", "-a9", "-b8", "-l4", "-n1"}, "The range of set counts is reversed"},
        {"SetIndexBeyondAddress", {"-fTRACE", "-Csa", "-a7", "-b40", "-l4", "-n1"},
         "-b40 with -l4 needs 44 bits of set index and line offset, more than the 32 bits of an address; with "
         "-l4, -b can be at most 28"},
        {"CacheBeyondAddress", {"-fTRACE", "-Cdm", "-a7", "-b14", "-c40"}, "-c can be at most 32"},
        {"LineBeyondAddress", {"-fTRACE", "-Cdm", "-a2", "-b40", "-c14"}, "-b can be at most 32"},
        {"LineBeyondAnyStep", {"-fTRACE", "-Cfa", "-l31", "-i5", "-M5"}, "give -l at most 30"},
        {"SetsBeyondAddressWithA", {"-fTRACE", "-Csa", "-a30", "-b31", "-l4", "-n1"},
         "-b can be at most 28 (and -a no more than -b)"},
        {"UnreadableTrace", {"-f/proc/self/mem", "-Cfa", "-l4", "-i512", "-M4096"}, "is unreadable"},
        {"TraceWithoutLength", {"-f/dev/zero", "-Cfa", "-l4", "-i512", "-M4096"}, "give -f a regular file"},
        {"LineLargerThanCache", {"-fTRACE", "-Cdm", "-a7", "-b14", "-c12"}, "give -c at least 14"},
        {"NegativeLineSize", {"-fTRACE", "-Csa", "-a7", "-b14", "-l-1", "-n1"}, "-l-1 is negative"},
        {"NegativeLineSizeFa", {"-fTRACE", "-Cfa", "-l-1", "-i512", "-M4096"}, "-l-1 is negative"},
        {"NegativeWays", {"-fTRACE", "-Csa", "-a7", "-b14", "-l4", "-n-2"}, "-n-2 is negative"},
        {"NegativeMinimum", {"-fTRACE", "-Cdm", "-a-3", "-b7", "-c16"}, "-a-3 is negative"},
        {"StepOfZero", {"-fTRACE", "-Cfa", "-l4", "-i0", "-M524288"}, "-i0 is no size step"},
        {"StepSmallerThanALine", {"-fTRACE", "-Cfa", "-l4", "-i8", "-M524288"}, "give -i at least 16"},
        {"LargestSmallerThanStep", {"-fTRACE", "-Cfa", "-l4", "-i512", "-M100"}, "give -M at least 512"},
        {"TooManySizes", {"-fTRACE", "-Cfa", "-l0", "-i1", "-M2000000"}, "more than the 1048576 a report can hold"},
        {"TablesTooLarge", {"-fTRACE", "-Csa", "-a20", "-b29", "-l0", "-n6"}, "of tables, more than the"},
        {"DirectMappedTablesTooLarge", {"-fTRACE", "-Cdm", "-a0", "-b0", "-c32"}, "raise -a or lower -c"},
        {"UnknownOption", saWith({"-q7"}), "-q is not an option of ruravidure"},
        {"NoTraceOption", {"-Csa", "-a7", "-b14", "-l4", "-n1"}, "The option -f is missing"},
    };
}

class Refused : public ::testing::TestWithParam<Refusal> {
protected:
    // GoogleTest builds a new fixture for each case, so every row gets its own folder and no file
    // carries over to the next.
    simtest::TempFolder folder;
};

// GoogleTest finds this overload by the argument's type and prints the name in a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

TEST_P(Refused, TheSentenceLandsInTheReportFileAndOnStandardError) {
    const std::string report = folder.file("report.txt");
    simtest::writeFile(report, "");  // the front end creates it empty
    const std::string trace = simtest::writeTrace(folder, "t.bin", simtest::localityTrace(1000, 9));
    simtest::writeFile(folder.file("three.bin"), "abc");
    simtest::writeFile(folder.file("empty.bin"), "");
    std::filesystem::create_directory(folder.file("folder"));

    Args args{"ruravidure", "-Fbasic", "-Rlru", "-Tu", "-o" + report};
    // Taken by value because the placeholder is rewritten in the copy; the row itself is constant.
    for (std::string a : GetParam().modeArgs) {
        // Only an argument equal to -f plus a key is replaced, so -f/dev/zero and all other
        // options pass unchanged. The first pair spells out its type and the others take it from
        // there. The path for NOWHERE is never created, which is what its row needs.
        for (auto [key, path] : {std::pair<std::string, std::string>{"TRACE", trace},
                                 {"THREE", folder.file("three.bin")},
                                 {"EMPTY", folder.file("empty.bin")},
                                 {"FOLDER", folder.file("folder")},
                                 {"NOWHERE", folder.file("no-such-trace.bin")}})
            if (a == "-f" + key) a = "-f" + path;
        args.push_back(a);
    }
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 1);
    const std::string written = simtest::readFile(report);
    // The sentence is the first line of the report. Without a line break the whole text would be
    // taken, and the comparison with the two expected lines would then fail.
    const std::string sentence = written.substr(0, written.find('\n'));
    EXPECT_NE(sentence.find(GetParam().says), std::string::npos) << written;
    EXPECT_EQ(sentence.back(), '.');
    // Equality, not a search: the report holds these two lines and nothing else. The command line
    // is built from the arguments after the placeholders were replaced, so it shows the real
    // paths.
    EXPECT_EQ(written, sentence + "\nCommand line: " + sim::joinCommandLine(args) + "\n");
    EXPECT_EQ(o.err, "ruravidure: " + written);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::filesystem::exists(report + ".partial"));
}

// The row's name becomes the end of the test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Refused, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// All other options are good and the trace exists, so the folder is the only reason to refuse. The
// last check makes sure that the program did not create it.
TEST(Errors, AReportInAMissingFolderIsRefusedOnStandardErrorBeforeTheRun) {
    simtest::TempFolder folder;
    const std::string trace = simtest::writeTrace(folder, "t.bin", simtest::localityTrace(100, 1));
    const std::string report = folder.file("no-such-folder/report.txt");
    const Outcome o = run({"ruravidure", "-f" + trace, "-Cfa", "-l4", "-i512", "-M4096", "-o" + report});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("The report file '" + report + "' cannot be written"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("give -o a path in a folder that exists"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Command line: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.file("no-such-folder")));
}

// By any name, and whatever else is wrong with the command line: the trace keeps its bytes.
TEST(Errors, AReportFileThatIsTheTraceIsRefusedAndTheTraceKept) {
    simtest::TempFolder folder;
    const std::string trace = simtest::writeTrace(folder, "t.bin", simtest::localityTrace(100, 1));
    const std::string before = simtest::readFile(trace);
    // A hard link is a second name for the same file and a symbolic link is a file of its own that
    // points there. Neither can be recognised by comparing the text of the paths.
    std::filesystem::create_hard_link(trace, folder.file("hard.bin"));
    std::filesystem::create_symlink("t.bin", folder.file("soft.bin"));
    const std::vector<Args> mistakes{
        {"-Cfa", "-l4", "-i512", "-M4096"},        // none
        {"-Cfa", "-l4", "-i512", "-M4096", "-q"},  // an unknown option
        {"-Cfa", "-l4", "-i0", "-M4096"},          // a range the plan refuses
        {"-Cdm", "-a2", "-b40", "-c14"},
    };
    // The second name reaches the trace through "." and so differs only in spelling. Four names
    // with four command lines make 16 runs on the same trace.
    for (const std::string& report :
         {trace, folder.file(".") + "/t.bin", folder.file("hard.bin"), folder.file("soft.bin")}) {
        for (const Args& mistake : mistakes) {
            Args args{"ruravidure", "-o" + report, "-f" + trace};
            args.insert(args.end(), mistake.begin(), mistake.end());
            const Outcome o = run(args);
            EXPECT_EQ(o.status, 1);
            // Searching backwards from position 0 tests for a prefix. The clash of the two paths
            // must therefore be reported ahead of the mistake in the other options.
            EXPECT_EQ(o.err.rfind("ruravidure: The report file '" + report + "' is the trace file itself", 0), 0u)
                << o.err;
            EXPECT_NE(o.err.find("give -o another path.\nCommand line: "), std::string::npos) << o.err;
            // Compared after each run, so that a failure names the path through which the trace
            // was damaged.
            EXPECT_EQ(simtest::readFile(trace), before) << report;
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("soft.bin")));
}

TEST(Errors, AReportThatCannotBeWrittenAtTheEndSaysSoWithTheCommandLine) {
    simtest::TempFolder folder;
    const std::string trace = simtest::writeTrace(folder, "t.bin", simtest::localityTrace(100, 1));
    // A device that takes nothing: every write fails as on a full disk.
    const Args args{"ruravidure", "-f" + trace, "-Cfa", "-l4", "-i512", "-M4096", "-o/dev/full"};
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 1);
    // The words in brackets are the C library's text for the error ENOSPC, which Linux returns for
    // a write to /dev/full.
    EXPECT_EQ(o.err, "ruravidure: The report file '/dev/full' cannot be written (No space left on device); free "
                     "space on that disk, or give -o a path on another one.\nCommand line: " +
                         sim::joinCommandLine(args) + "\n");
}

TEST(Errors, AUsersOwnPartialFileBesideTheReportIsLeftAlone) {
    simtest::TempFolder folder;
    const std::string trace = simtest::writeTrace(folder, "t.bin", simtest::localityTrace(100, 1));
    const std::string report = folder.file("r.txt");
    simtest::writeFile(report + ".partial", "mine");
    for (const char* step : {"-i512", "-i0"}) {  // a report, then a refusal
        // The outcome is dropped because only the files matter here.
        run({"ruravidure", "-f" + trace, "-Cfa", "-l4", step, "-M4096", "-o" + report});
        EXPECT_EQ(simtest::readFile(report + ".partial"), "mine");
        // The three entries are the trace, the report and the user's file; a fourth would be a
        // temporary file left behind. The count holds for the refusal too, since the first pass
        // has already made the report. The empty braces stand for the end iterator.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
    }
}

TEST(Errors, AReportThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    simtest::TempFolder folder;
    const std::string trace = simtest::writeTrace(folder, "t.bin", simtest::localityTrace(100, 1));
    std::filesystem::create_directory(folder.file("reports"));
    simtest::writeFile(folder.file("reports/r.txt"), "old");
    // A relative target is resolved from the folder of the link, not from the working directory.
    std::filesystem::create_symlink("reports/r.txt", folder.file("link.txt"));
    const Outcome o = run({"ruravidure", "-f" + trace, "-Cfa", "-l4", "-i512", "-M4096", "-Fcsv",
                           "-o" + folder.file("link.txt")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link.txt")));
    // The CSV header at the very start shows that the new report took the place of "old" in the
    // target file.
    EXPECT_EQ(simtest::readFile(folder.file("reports/r.txt")).rfind("mode,replacement,", 0), 0u);
}

TEST(Errors, AReportPathThatIsAFolderIsRefused) {
    simtest::TempFolder folder;
    const std::string trace = simtest::writeTrace(folder, "t.bin", simtest::localityTrace(100, 1));
    // The folder given as the report also holds the trace, so it must still be there afterwards.
    const Outcome o = run({"ruravidure", "-f" + trace, "-Cfa", "-l4", "-i512", "-M4096", "-o" + folder.path().string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("it is a folder"), std::string::npos) << o.err;
    EXPECT_TRUE(std::filesystem::is_directory(folder.path()));
}

TEST(Errors, AFailedRunReplacesAnEarlierReportWhole) {
    simtest::TempFolder folder;
    const std::string report = folder.file("report.txt");
    // Much longer than the refusal that replaces it. Writing over the start without cutting the
    // file would leave a tail of Qs.
    simtest::writeFile(report, std::string(5000, 'Q'));
    const Outcome o = run({"ruravidure", "-f" + folder.file("missing.bin"), "-Cfa", "-l4", "-i512", "-M4096",
                           "-o" + report});
    EXPECT_EQ(o.status, 1);
    const std::string written = simtest::readFile(report);
    EXPECT_EQ(written.find('Q'), std::string::npos) << "leftovers of the old report";
    EXPECT_EQ(written.rfind("The trace file", 0), 0u) << written;
}

TEST(Errors, WithoutAReportFileTheSentenceGoesToStandardErrorOnly) {
    // Two things are wrong here, a trace that this test never creates and a step of zero. The
    // expected sentence is about the step, so the options are judged before the trace is missed.
    const Outcome o = run({"ruravidure", "-fnowhere.bin", "-Cfa", "-l4", "-i0", "-M4096"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("ruravidure: -i0 is no size step", 0), 0u) << o.err;
}

TEST(Errors, HelpAndVersionSucceedOnStandardOutput) {
    const Outcome help = run({"ruravidure", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: ruravidure"), std::string::npos);
    const Outcome version = run({"ruravidure", "--version"});
    EXPECT_EQ(version.status, 0);
    // The leading std::string lets + join the macro's text to it. Equality means that the version
    // is the only line printed.
    EXPECT_EQ(version.out, std::string("ruravidure ") + RURAVIDURE_TEST_VERSION + "\n");
}

}  // namespace
