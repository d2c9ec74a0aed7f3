// Reading the command line: the front end's three forms, the conveniences for
// people who type it, and one sentence for each kind of mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/program/CommandLine.h"

namespace {

using sim::parseCommandLine;
using Args = std::vector<std::string>;

// The trace path contains a blank but arrives as one argument, so it must come out without quotes
// and gain them only in the joined command line.
TEST(CommandLine, TheFrontEndsSetAssociativeForm) {
    const auto c = parseCommandLine({"ruravidure", "-Fbasic", "-fC:\\My Traces\\a.bin", "-Ropt", "-Csa", "-Td",
                                     "-t1000000000", "-oC:\\TEMP\\res1.tmp", "-a7", "-b14", "-l4", "-n1"});
    // An ASSERT, because the options checked below mean little once the parse has failed.
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.action, sim::ParsedCommand::Action::Run);
    const sim::Options& o = c.options;
    EXPECT_EQ(o.format, sim::Format::Basic);
    EXPECT_EQ(o.tracePath, "C:\\My Traces\\a.bin");
    EXPECT_EQ(o.policy, sim::Policy::Opt);
    EXPECT_EQ(o.mode, sim::Mode::SetAssociative);
    EXPECT_EQ(o.contents, sim::Contents::Data);
    EXPECT_EQ(o.maxReferences, 1000000000);
    EXPECT_EQ(o.reportPath, "C:\\TEMP\\res1.tmp");
    EXPECT_EQ(o.a, 7);
    EXPECT_EQ(o.b, 14);
    EXPECT_EQ(o.l, 4);
    EXPECT_EQ(o.n, 1);
    // None of these three options was given, so they must stay unset rather than take a value.
    EXPECT_FALSE(o.c || o.i || o.M);
    // The program's name is kept and the quotes go around the whole argument, option letters
    // included; arguments without blanks stay bare.
    EXPECT_EQ(o.commandLine, "ruravidure -Fbasic \"-fC:\\My Traces\\a.bin\" -Ropt -Csa -Td -t1000000000 "
                             "-oC:\\TEMP\\res1.tmp -a7 -b14 -l4 -n1");
}

TEST(CommandLine, TheFrontEndsDirectMappedAndFullyAssociativeForms) {
    const auto dm = parseCommandLine({"ruravidure", "-Fbasic", "-ft", "-Rlru", "-Cdm", "-Ti", "-t5", "-or", "-a7",
                                      "-b14", "-c16"});
    ASSERT_EQ(dm.error, "");
    EXPECT_EQ(dm.options.mode, sim::Mode::DirectMapped);
    EXPECT_EQ(dm.options.contents, sim::Contents::Instruction);
    EXPECT_EQ(dm.options.c, 16);
    const auto fa = parseCommandLine({"ruravidure", "-Fbasic", "-ft", "-Rlru", "-Cfa", "-Tu", "-t5", "-or", "-l4",
                                      "-i512", "-M524288"});
    ASSERT_EQ(fa.error, "");
    EXPECT_EQ(fa.options.mode, sim::Mode::FullyAssociative);
    EXPECT_EQ(fa.options.i, 512);
    EXPECT_EQ(fa.options.M, 524288);
}

// A value in an argument of its own may begin with a minus sign: -t -0 reads as 0 and -a -1 as -1.
// The table of mistakes holds the counterpart, where -a followed by -b14 has no value.
TEST(CommandLine, ValuesMayFollowAsTheNextArgumentInAnyOrder) {
    const auto c = parseCommandLine({"ruravidure", "-n", "2", "-C", "sa", "-t", "-0", "-l", "5", "-b", "3", "-a", "-1",
                                     "-f", "x.bin", "-F", "json", "--threads", "3"});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.options.n, 2);
    EXPECT_EQ(c.options.a, -1);  // a negative value is read; the plan refuses it
    EXPECT_EQ(c.options.maxReferences, 0);
    EXPECT_EQ(c.options.format, sim::Format::Json);
    EXPECT_EQ(c.options.threads, 3u);
}

// The command gives just what fa cannot do without. A missing limit or report path stays unset
// instead of turning into a number or a name.
TEST(CommandLine, DefaultsForWhatPeopleLeaveOut) {
    const auto c = parseCommandLine({"ruravidure", "-ft.bin", "-Cfa", "-l4", "-i512", "-M4096"});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.options.format, sim::Format::Basic);
    EXPECT_EQ(c.options.policy, sim::Policy::Lru);
    EXPECT_EQ(c.options.contents, sim::Contents::Unified);
    EXPECT_FALSE(c.options.maxReferences);
    EXPECT_FALSE(c.options.reportPath);
    // Here 0 means that no count was given; typed out as --threads=0 it is refused, so the two
    // cannot be confused.
    EXPECT_EQ(c.options.threads, 0u);
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
    // Two of the lines hold a mistake ahead of the help option, the unknown -x and the bad choice
    // -Cq, so the parser must not stop at the first error.
    for (const Args& args : {Args{"ruravidure", "-h"}, Args{"ruravidure", "-x", "--help"}, Args{"ruravidure", "-Cq", "-h"}})
        EXPECT_EQ(parseCommandLine(args).action, sim::ParsedCommand::Action::Help) << args.back();
    const auto v = parseCommandLine({"ruravidure", "--version", "-t-1"});
    EXPECT_EQ(v.action, sim::ParsedCommand::Action::Version);
    // No trace and no organisation are given, which would be mistakes in a run but must not be
    // reported here.
    EXPECT_EQ(v.error, "");
}

// The wrong option stands before -o, so reading has to go on after a mistake for the path to be
// picked up.
TEST(CommandLine, TheReportPathIsKnownEvenWhenAnotherOptionIsWrong) {
    const auto c = parseCommandLine({"ruravidure", "-x3", "-ft", "-oreport.txt"});
    EXPECT_NE(c.error, "");
    EXPECT_EQ(c.options.reportPath, "report.txt");
}

// The name becomes part of the test's name, so it must be unique and free of blanks and
// punctuation.
struct Mistake {
    const char* name;
    Args args;         // after the program's name
    const char* says;  // a part of the sentence
};

std::vector<Mistake> mistakes() {
    // A complete and valid set-associative command, so that whatever a case adds is its one
    // mistake.
    const Args sa{"-ft", "-Csa", "-a7", "-b14", "-l4", "-n1"};
    // Works on a copy, which leaves the base unchanged for the next case.
    auto with = [&](Args extra) {
        Args a = sa;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // Cases that leave something out spell their arguments in full, since with can only append.
    // UnknownOrganisation does so too, because the base already holds -Csa and a second -C would
    // be a repeated option.
    return {
        {"TrailingLetters", with({"-t12x"}), "-t12x is not a whole number"},
        {"OutOfRange", with({"-t99999999999"}), "from -2147483648 to 2147483647"},
        {"SignAlone", with({"-t-"}), "-t- is not a whole number"},
        {"NoValue", {"-ft", "-Csa", "-a", "-b14", "-l4", "-n1"}, "The option -a has no value"},
        {"NoValueAtTheEnd", with({"-t"}), "The option -t has no value"},
        {"UnknownLetter", with({"-x5"}), "-x is not an option of ruravidure"},
        {"BareWord", with({"extra"}), "The argument 'extra' is not an option"},
        {"UnknownLongOption", with({"--fast"}), "The argument '--fast' is not an option"},
        {"OptionOfAnotherMode", with({"-c16"}), "The option -c does not belong to -Csa"},
        {"MissingModeOption", {"-ft", "-Csa", "-a7", "-b14", "-l4"}, "-Csa needs the option -n"},
        {"MissingTrace", {"-Csa", "-a7", "-b14", "-l4", "-n1"}, "The option -f is missing"},
        {"MissingOrganisation", {"-ft", "-a7"}, "The option -C is missing"},
        {"UnknownFormat", with({"-Fxml"}), "-Fxml is not a choice of the report format"},
        {"UnknownPolicy", with({"-Rfifo"}), "-Rfifo is not a choice of the replacement policy"},
        {"UnknownOrganisation", {"-ft", "-Cxx"}, "-Cxx is not a choice of the cache organisation"},
        {"UnknownContents", with({"-Tz"}), "-Tz is not a choice of the trace contents"},
        {"GivenTwice", with({"-t5", "-t6"}), "The option -t is given twice"},
        {"EmptyReportPath", with({"-o"}), "The report file named with -o is empty"},
        {"NoThreads", with({"--threads=0"}), "--threads needs a number of threads from 1 to 256"},
    };
}

class CommandLineMistake : public ::testing::TestWithParam<Mistake> {};

TEST_P(CommandLineMistake, IsOneSentenceThatNamesIt) {
    // The parser expects the program's name first, and the table leaves it out.
    Args args{"ruravidure"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const auto c = parseCommandLine(args);
    EXPECT_NE(c.error.find(GetParam().says), std::string::npos) << c.error;
    // The check above does not end the test when it fails, so this one must: calling back() on an
    // empty string is undefined.
    ASSERT_FALSE(c.error.empty());
    EXPECT_EQ(c.error.back(), '.');
    EXPECT_EQ(c.error.find('\n'), std::string::npos);
}

void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

// ValuesIn copies the list, so the temporary returned by mistakes() may go; the pointers in it
// refer to string literals, which live as long as the program.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineMistake, ::testing::ValuesIn(mistakes()),
                         [](const ::testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

// The empty argument is written as a pair of quotes, since otherwise it would vanish between two
// blanks and the line would hold three arguments instead of four.
TEST(CommandLine, JoiningQuotesArgumentsWithBlanksOrNothing) {
    EXPECT_EQ(sim::joinCommandLine({"a", "b c", "", "d"}), "a \"b c\" \"\" d");
}

}  // namespace
