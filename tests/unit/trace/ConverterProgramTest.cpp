// The built converter, run as a user runs it: exit codes, messages, the output only ever
// complete, and the progress line only on a terminal.
#include "ConversionSupport.h"
#include "LineModel.h"
#include "ReferenceModel.h"
#include "TempFolder.h"
#include "support/FailingAllocations.h"
#include "trace/Conversion.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tracetest {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Inside single quotes the shell takes each character literally except the quote itself, so a
// quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
// empty argument becomes a pair of quotes, which the shell still passes on as an argument.
std::string shellQuoted(const std::string& arg) {
    std::string quoted = "'";
    for (const char c : arg) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The start of a shell command that runs in folder.
std::string inFolder(const TempFolder& folder) {
    // After the cd, relative names such as out.bin, in arguments as well as in redirections, are
    // looked up in the test's folder.
    std::string command = "cd ";
    command += shellQuoted(folder.path().string());
    return command + " && ";
}

// Runs the converter in folder with args, after the shell commands of setup; stdout and stderr
// go to files there.
Outcome runConverter(const TempFolder& folder, const std::vector<std::string>& args, const std::string& setup = "",
                     const std::string& program = ZV_TRCCONV) {
    // setup goes in unquoted, directly before the program, so it can be commands ending in a
    // semicolon or NAME=value assignments that hold for this one program. It has to bring its own
    // separator at the end. The program's path is resolved after the cd, so a relative one would
    // be looked up from the test's folder.
    std::string command = inFolder(folder) + setup + shellQuoted(program);
    for (const auto& arg : args) {
        command += ' ';
        command += shellQuoted(arg);
    }
    command += " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    Outcome run;
    // std::system returns a wait status, not an exit code. A converter killed by a signal appears
    // as -1, or as a code above 128 when the shell outlives it and reports the death; neither
    // equals the 0, 1 or 2 the tests expect.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(folder.file("stdout.txt"));
    run.err = readFile(folder.file("stderr.txt"));
    // Removed once read, so that the folder again holds just what the test and the converter put
    // there.
    fs::remove(folder.file("stdout.txt"));
    fs::remove(folder.file("stderr.txt"));
    return run;
}

// Searches subfolders too and returns full paths, so that a failed check names the leftover file.
// The order is whatever the directory walk gives; the callers compare with an empty list, where it
// does not matter.
std::vector<std::string> partialFiles(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        if (entry.path().extension() == ".part") {
            names.push_back(entry.path().string());
        }
    }
    return names;
}

// Two records, one address bare and one with 0x, so a correct output is 8 bytes long. kHeader is
// defined earlier in this translation unit and is therefore initialised first.
const std::string kInput = kHeader + "I 1a2b3c4d\nR 0xabc\n";

// One row of the command-line table. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores. The two expected texts are searched for as
// substrings, and an empty one is found in whatever was printed, so it demands nothing.
struct Case {
    std::string name;
    std::vector<std::string> args;  // run in a folder holding in.trc, -dash.trc and a folder dir
    int exitCode;
    std::string stdoutHas;
    std::string stderrHas;
    bool writesOut;  // out.bin holds the two records afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would show the row as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Converter : public testing::TestWithParam<Case> {};

// Runs once per row of the table below. The folder is new for each row, so a file found in it
// afterwards comes from this row's setup or run.
TEST_P(Converter, ExitCodeMessagesAndOutput) {
    const Case& c = GetParam();
    TempFolder folder;
    writeFile(folder.file("in.trc"), kInput);
    writeFile(folder.file("-dash.trc"), kInput);
    fs::create_directory(folder.file("dir"));

    const Outcome run = runConverter(folder, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << "stdout: " << run.out << "\nstderr: " << run.err;
    EXPECT_NE(run.out.find(c.stdoutHas), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << run.err;
    // A refused run must keep stdout empty, so that a script reading it does not take a complaint
    // for a result.
    if (c.exitCode != 0) {
        EXPECT_TRUE(run.out.empty()) << run.out;
        // Every complaint ends as a sentence, on its own line.
        EXPECT_NE(run.err.find(".\n"), std::string::npos) << run.err;
    }
    if (c.stdoutHas.empty()) {
        EXPECT_TRUE(run.out.empty() || c.exitCode == 0) << run.out;
    }
    // The whole file is compared, so missing, extra or reordered bytes fail. Rows that write
    // nothing, the help row included, must not even create the file.
    if (c.writesOut) {
        const auto expected = recordBytes({0x1a2b3c4d, 0xabc});
        EXPECT_EQ(readFile(folder.file("out.bin")), std::string(expected.begin(), expected.end()));
    } else {
        EXPECT_FALSE(fs::exists(folder.file("out.bin")));
    }
    // Matters for the row that names the folder as its output: the refusal must not have removed
    // or replaced it.
    EXPECT_TRUE(fs::is_directory(folder.file("dir")));
    EXPECT_EQ(partialFiles(folder), std::vector<std::string>{});
}

// The exit codes fall into three groups: 0 for a conversion or the help, 1 when a file cannot be
// read or written, 2 when the command line itself is wrong. The function at the end turns the row
// names into test names in place of running numbers.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Converter,
    testing::Values(
        Case{"Converts", {"in.trc", "out.bin"}, 0, "Wrote 2 records to out.bin.\n", "", true},
        Case{"QuietPrintsNothing", {"--quiet", "in.trc", "out.bin"}, 0, "", "", true},
        Case{"OptionsEndAtDoubleDash", {"--", "-dash.trc", "out.bin"}, 0, "Wrote 2 records", "", true},
        Case{"Help", {"--help"}, 0, "Usage: trcconv [options] INPUT OUTPUT", "", false},
        Case{"NoArguments", {}, 2, "", "An input trace and an output file must be given.", false},
        Case{"OnlyInput", {"in.trc"}, 2, "", "An input trace and an output file must be given.", false},
        Case{"ThreePaths", {"in.trc", "out.bin", "more"}, 2, "", "Only one input trace and one output file", false},
        Case{"UnknownOption", {"--fast", "in.trc", "out.bin"}, 2, "", "The option --fast is not known.", false},
        Case{"EmptyPath", {"", "out.bin"}, 2, "", "must not be empty", false},
        Case{"MissingInput", {"missing.trc", "out.bin"}, 1, "", "\"missing.trc\" cannot be opened for reading", false},
        Case{"FolderAsInput", {"dir", "out.bin"}, 1, "", "\"dir\" is a folder", false},
        Case{"OutputInMissingFolder",
             {"in.trc", "nowhere/out.bin"},
             1,
             "",
             "\"nowhere/out.bin\" cannot be created",
             false},
        Case{"FolderAsOutput", {"in.trc", "dir"}, 1, "", "\"dir\" cannot be replaced", false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The three runs share one folder and build on each other: the failed one must leave the older
// output for the successful one to replace.
TEST(ConverterOutput, ReplacedOnlyWhenTheConversionSucceeds) {
    TempFolder folder;
    writeFile(folder.file("in.trc"), kInput);
    writeFile(folder.file("out.bin"), "an older output");

    const Outcome failed = runConverter(folder, {"missing.trc", "out.bin"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(readFile(folder.file("out.bin")), "an older output");

    const Outcome done = runConverter(folder, {"in.trc", "out.bin"});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    // Two records of 4 bytes. The older text has 15 bytes, so a file overwritten in place without
    // being cut would show here.
    EXPECT_EQ(readFile(folder.file("out.bin")).size(), 8u);

    // The input itself as the output is refused, and the trace kept.
    const Outcome self = runConverter(folder, {"in.trc", "in.trc"});
    EXPECT_EQ(self.exitCode, 1) << self.err;
    EXPECT_NE(self.err.find("is the input trace itself"), std::string::npos) << self.err;
    EXPECT_EQ(readFile(folder.file("in.trc")), kInput);
    EXPECT_EQ(partialFiles(folder), std::vector<std::string>{});
}

// A limit on the size of files the converter may write makes its writes fail part way.
TEST(ConverterOutput, AWriteFailureLeavesNoOutput) {
    TempFolder folder;
    writeFile(folder.file("in.trc"), kHeader + numberedRecords(100000));
    writeFile(folder.file("out.bin"), "an older output");
    // Going over the file size limit normally kills a process with SIGXFSZ. The trap ignores that
    // signal, and ignored signals stay ignored in the started program, so its write fails with an
    // error it can report. The limit counts blocks of 512 or 1024 bytes depending on the shell,
    // thus 32 or 64 KiB; the 100000 records need 400000 bytes, well above both.
    const Outcome run = runConverter(folder, {"in.trc", "out.bin"}, "trap '' XFSZ; ulimit -f 64; ");
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("Writing the binary trace \"out.bin\" failed: "), std::string::npos) << run.err;
    EXPECT_EQ(readFile(folder.file("out.bin")), "an older output");
    EXPECT_EQ(partialFiles(folder), std::vector<std::string>{});
}

TEST(ConverterOutput, CountsInTheFinalLine) {
    TempFolder folder;
    // 0 and 1 are the edges of the wording: the noun is singular for 1 alone, and no records still
    // count as a success, with an empty out.bin.
    for (const int records : {0, 1, 250}) {
        writeFile(folder.file("in.trc"), kHeader + numberedRecords(records));
        const Outcome run = runConverter(folder, {"in.trc", "out.bin"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string noun = records == 1 ? " record" : " records";
        // Compared as a whole, so an additional line or a missing line end fails as well.
        EXPECT_EQ(run.out,
                  "in.trc: a text trace of the dialog's format (trc) (recognised from its first lines).\nWrote " +
                      std::to_string(records) + noun + " to out.bin.\n");
        EXPECT_EQ(readFile(folder.file("out.bin")).size(), 4u * static_cast<unsigned>(records));
    }
}

// The converter built to fail its nth allocation (counted from its start) fails each in turn,
// on a trace with an address wider than 32 bits, so that the merges are counted afterwards too.
// Every run ends normally: converted exactly, or refused with the out-of-memory sentence and the
// older output kept.
TEST(ConverterOutput, MemoryThatRunsOutAnywhereIsSaidAndLosesNothing) {
    TempFolder folder;
    // Five records come out, one each for I, L and S and two for M, hence the 20 bytes expected
    // below. The addresses starting with 1ffe are the ones wider than 32 bits.
    writeFile(folder.file("in.out"), "==1== Lackey\nI  0400d7d4,8\n L 1ffefffd78,8\n M 10,4\n S 1ffefffd80,4\n");
    const Outcome plain = runConverter(folder, {"in.out", "expected.bin"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::string expected = readFile(folder.file("expected.bin"));
    ASSERT_EQ(expected.size(), 20u);  // M is a load and a store

    long n = 1;
    for (; n <= simtest::kMostAllocationsSwept; ++n) {
        // Written anew for each n, because a run that succeeds replaces it and the next may be one
        // that has to keep it.
        writeFile(folder.file("out.bin"), "an older output");
        // Both assignments hold for this one command. The report goes to a file named made in the
        // folder, since the converter runs there.
        const std::string setup = "ZV_FAIL_ALLOCATION=" + std::to_string(n) + " ZV_FAIL_ALLOCATION_REPORT=made ";
        const Outcome run = runConverter(folder, {"in.out", "out.bin"}, setup, ZV_TRCCONV_FAILING);
        const std::string made = readFile(folder.file("made"));
        // Removed so that a later run that crashes cannot be judged by the report of the run
        // before.
        fs::remove(folder.file("made"));
        // The report is written by the destructor of a static object, which an abort or a fatal
        // signal skips; a missing report therefore means the program broke down, whatever its exit
        // code.
        ASSERT_TRUE(made == "made" || made == "not made")
            << "allocation " << n << ": the converter did not end normally, exit " << run.exitCode << ": " << run.err;
        // Success is accepted even when the allocation did fail, as the program may get by without
        // it, but then the output must be exact.
        if (run.exitCode == 0) {
            ASSERT_EQ(readFile(folder.file("out.bin")), expected) << "allocation " << n;
        } else {
            ASSERT_EQ(run.exitCode, 1) << "allocation " << n << ": " << run.err;
            ASSERT_EQ(run.err, std::string("trcconv: ") + trace::kOutOfMemoryMessage + "\n") << "allocation " << n;
            ASSERT_TRUE(run.out.empty()) << "allocation " << n << ": " << run.out;
            ASSERT_EQ(readFile(folder.file("out.bin")), "an older output") << "allocation " << n;
        }
        ASSERT_EQ(partialFiles(folder), std::vector<std::string>{}) << "allocation " << n;
        // The run finished with fewer than n allocations, so larger n would fail nothing and the
        // sweep is complete.
        if (made == "not made") break;
    }
    // If the loop runs out instead of breaking, n is one past the limit and this fails. The check
    // after it fails when the first run already reports no allocation, which would mean that the
    // sweep tested nothing.
    EXPECT_LE(n, simtest::kMostAllocationsSwept)
        << "the converter still allocated after " << simtest::kMostAllocationsSwept << " allocations";
    EXPECT_GT(n, 1);
}

// The formats and their inputs as a user hands them over: by name, gzip, standard input.
struct FormatRun {
    std::string name;
    std::vector<std::string> args;  // run in a folder holding the files of writeInputs
    std::string stdinFile;          // fed to standard input when not empty
    int exitCode;
    std::string stdoutHas;
    std::string stderrHas;
    std::vector<std::uint32_t> records;  // out.bin afterwards, when exitCode is 0
};

void PrintTo(const FormatRun& c, std::ostream* os) { *os << c.name; }

void writeInputs(const TempFolder& folder) {
    writeFile(folder.file("din.txt"), "0 1fffff50\n1 1fffff54\n2 400\n");
    std::string lackey = "==1== Lackey\nI  0400d7d4,8\n L 1ffefffd78,8\n M 10,4\nhello\n";
    for (int i = 0; i < 9; ++i) {
        lackey += "I  20,4\n";  // enough lines that the one line of the program's output leaves it lackey's
    }
    writeFile(folder.file("lackey.out"), lackey);
    writeFile(folder.file("ls.gz"), gzipped("l 0x1fffff50 1\ns 0x1fffff58 3\n"));
    // The long run of one character packs very small, but deflate gains at most about 1030 to 1,
    // so 300000 bytes still take more than 200. The cut therefore falls inside the compressed data
    // and takes its end away.
    writeFile(folder.file("cut.gz"), gzipped(std::string(300000, '#') + "\n0 10\n").substr(0, 200));
    writeFile(folder.file("prose.txt"), "Dear reader,\nthis file\nholds no\ntrace at all\nbut words\nonly\n");
}

class Formats : public testing::TestWithParam<FormatRun> {};

TEST_P(Formats, ConvertedOrRefusedWithNothingLeft) {
    const FormatRun& c = GetParam();
    TempFolder folder;
    writeInputs(folder);
    // exec without a command redirects the shell's own standard input, which the converter then
    // inherits. The file name is put in unquoted, so it must be free of spaces and shell
    // characters.
    const Outcome run = runConverter(folder, c.args, c.stdinFile.empty() ? "" : "exec <" + c.stdinFile + "; ");
    EXPECT_EQ(run.exitCode, c.exitCode) << "stdout: " << run.out << "\nstderr: " << run.err;
    EXPECT_NE(run.out.find(c.stdoutHas), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << run.err;
    if (c.exitCode == 0) {
        const auto expected = recordBytes(c.records);
        EXPECT_EQ(readFile(folder.file("out.bin")), std::string(expected.begin(), expected.end()));
    } else {
        EXPECT_FALSE(fs::exists(folder.file("out.bin")));
    }
    EXPECT_EQ(partialFiles(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Formats,
    testing::Values(
        FormatRun{"DinRecognised",
                  {"din.txt", "out.bin"},
                  "",
                  0,
                  "din.txt: a din trace (recognised from its first lines).",
                  "",
                  {0x1fffff50, 0x1fffff54, 0x400}},
        FormatRun{"LackeyWithOutputAndAWideAddress",
                  {"lackey.out", "out.bin"},
                  "",
                  0,
                  "Skipped 1 line that fits no rule (the first: line 5). 1 address lost bits above 32; distinct lines "
                  "that thereby became one with another: 0 at 1 byte, 0 at 16 bytes.",
                  "line 5 fits no rule of lackey and was skipped: \"hello\".",
                  {0x0400d7d4, 0xfefffd78, 0x10, 0x10, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
        FormatRun{"LackeyDataOnly",
                  {"--kinds=d", "lackey.out", "out.bin"},
                  "",
                  0,
                  "Left out 10 references of other kinds.",
                  "",
                  {0xfefffd78, 0x10, 0x10}},
        FormatRun{"GzipFromStandardInput",
                  {"-", "out.bin"},
                  "ls.gz",
                  0,
                  "standard input: gzip-compressed l/s address lines (ls) (recognised",
                  "",
                  {0x1fffff50, 0x1fffff58}},
        FormatRun{"FromGivenAsTrc", {"--from", "trc", "din.txt", "out.bin"}, "", 0, "Wrote 0 records", "", {}},
        FormatRun{"CutGzip", {"--from=din", "cut.gz", "out.bin"}, "", 1, "", "ends before its end", {}},
        FormatRun{"NotWhatFromSays",
                  {"--from=din", "lackey.out", "out.bin"},
                  "",
                  1,
                  "",
                  "The input is not a din trace as --from says: line 1 reads \"==1== Lackey\".",
                  {}},
        FormatRun{"NoFormatFits", {"prose.txt", "out.bin"}, "", 1, "", "fit none of the formats", {}},
        FormatRun{"StrictStopsAtABadLine",
                  {"--strict", "lackey.out", "out.bin"},
                  "",
                  1,
                  "",
                  "Line 5 fits no rule of the lackey format: \"hello\".",
                  {}},
        FormatRun{"WideRefused",
                  {"--refuse-wide", "lackey.out", "out.bin"},
                  "",
                  1,
                  "",
                  "wider than 32 bits (the first is 1ffefffd78)",
                  {}},
        FormatRun{
            "UnknownFormat", {"--from=csv", "din.txt", "out.bin"}, "", 2, "", "The format \"csv\" is not known", {}},
        FormatRun{"UnknownKinds", {"--kinds=x", "din.txt", "out.bin"}, "", 2, "", "The kinds \"x\" are not known", {}},
        FormatRun{"OutputToStandardOutput", {"din.txt", "-"}, "", 2, "", "The output must be a file", {}}),
    [](const testing::TestParamInfo<FormatRun>& info) { return info.param.name; });

// The progress line appears on a terminal only; `script` gives the converter one.
TEST(ConverterProgress, ShownOnATerminalOnly) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no `script` program to run the converter on a terminal";
    }
    TempFolder folder;
    // Enough for the progress figures at 100000 and 200000, with the remaining 50000 seen in the
    // final line alone.
    writeFile(folder.file("in.trc"), kHeader + numberedRecords(250000));

    const Outcome plain = runConverter(folder, {"in.trc", "out.bin"});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_TRUE(plain.err.empty()) << plain.err;

    // Quoted twice: the shell started here removes one layer, and the shell that script starts for
    // its command removes the other.
    const std::string inner = shellQuoted(ZV_TRCCONV) + " in.trc out.bin";
    const std::string command =
        inFolder(folder) + "script -qec " + shellQuoted(inner) + " /dev/null >terminal.txt 2>&1";
    // The -e option makes script return the converter's exit code, without which a failed
    // conversion could pass here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string shown = readFile(folder.file("terminal.txt"));
    EXPECT_NE(shown.find("Converting: 100000 records so far..."), std::string::npos) << escaped(shown);
    EXPECT_NE(shown.find("Converting: 200000 records so far..."), std::string::npos) << escaped(shown);
    EXPECT_NE(shown.find("Wrote 250000 records to out.bin."), std::string::npos) << escaped(shown);

    // The same terminal run with --quiet, which shows that the option silences the progress line
    // where it would otherwise appear.
    const std::string quiet = inFolder(folder) + "script -qec " +
                              shellQuoted(shellQuoted(ZV_TRCCONV) + " --quiet in.trc out.bin") +
                              " /dev/null >terminal.txt 2>&1";
    ASSERT_EQ(std::system(quiet.c_str()), 0);
    EXPECT_EQ(readFile(folder.file("terminal.txt")).find("Converting"), std::string::npos);
}

}  // namespace
}  // namespace tracetest
