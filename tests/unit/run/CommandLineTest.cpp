// The simulator's and Notepad's command lines: the exact text per
// associativity, whole paths whatever they hold, and the length limit.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "CRuntimeSplit.h"
#include "run/CommandLine.h"
#include "settings/Defaults.h"

namespace {

using runtest::splitLikeCRuntime;
using Args = std::vector<std::string>;

// Composes command lines from settings and two paths and checks them in two ways: against the
// exact text, and by splitting them again with splitLikeCRuntime to see what the started program
// would receive. withMode supplies default settings with one associativity, and the tests vary
// single fields or paths from there. The checks by position rely on a fixed order of arguments,
// with the trace at index 2, the results at index 7 and the fields of the mode after them. Refused
// lines are judged by the failed Outcome and its message.
const char* const kTrace = R"(C:\windows\temp\trc1A.tmp)";
const char* const kResults = R"(C:\windows\temp\res2B.tmp)";

// Everything but the associativity keeps its default, so the expected lines in these tests also
// pin the defaults: a changed default such as -a7 or -i512 has to be changed there too.
settings::Settings withMode(std::string mode) {
    settings::Settings s = settings::defaultSettings();
    s.associativity = std::move(mode);
    return s;
}

TEST(CommandLine, ExactTextForEachAssociativity) {
    struct Case {
        settings::Settings settings;
        const char* line;
    };
    // Negative, zero and extreme numbers must appear as they are, neither clamped nor rejected:
    // INT_MIN becomes -c-2147483648 and INT_MAX becomes -t2147483647.
    settings::Settings opt = withMode("dm");
    opt.replacement = "opt";
    opt.traceContents = std::string("i");  // not a literal: GCC 12 warns falsely on one-letter ones
    opt.log2MinLineSize = -3;
    opt.log2MaxLineSize = 0;
    opt.log2CacheSize = INT_MIN;
    opt.maxTraceLength = INT_MAX;
    settings::Settings data = withMode("fa");
    data.traceContents = std::string("d");
    data.log2LineSize = 40;
    data.cacheSizeInterval = -512;
    data.maxCacheSize = 0;
    const Case cases[] = {
        {withMode("dm"),
         R"(ruravidure -Fbasic -fC:\windows\temp\trc1A.tmp -Rlru -Cdm -Tu -t1000000000 -oC:\windows\temp\res2B.tmp -a7 -b14 -c16)"},
        {withMode("sa"),
         R"(ruravidure -Fbasic -fC:\windows\temp\trc1A.tmp -Rlru -Csa -Tu -t1000000000 -oC:\windows\temp\res2B.tmp -a7 -b14 -l4 -n1)"},
        {withMode("fa"),
         R"(ruravidure -Fbasic -fC:\windows\temp\trc1A.tmp -Rlru -Cfa -Tu -t1000000000 -oC:\windows\temp\res2B.tmp -l4 -i512 -M524288)"},
        {opt,
         R"(ruravidure -Fbasic -fC:\windows\temp\trc1A.tmp -Ropt -Cdm -Ti -t2147483647 -oC:\windows\temp\res2B.tmp -a-3 -b0 -c-2147483648)"},
        {data,
         R"(ruravidure -Fbasic -fC:\windows\temp\trc1A.tmp -Rlru -Cfa -Td -t1000000000 -oC:\windows\temp\res2B.tmp -l40 -i-512 -M0)"},
    };
    for (const Case& c : cases) {
        const common::Outcome<std::string> line = run::composeCommandLine(c.settings, kTrace, kResults);
        ASSERT_TRUE(line.ok()) << line.message();
        EXPECT_EQ(line.value(), c.line);
        EXPECT_TRUE(line.message().empty());
    }
}

// Each mode carries only its own fields: changing another mode's field leaves
// the line as it was.
TEST(CommandLine, CarriesOnlyTheFieldsOfItsMode) {
    struct Case {
        const char* mode;
        // A pointer to member lets one loop change a different field in each row.
        std::int32_t settings::Settings::*unused;
    };
    using S = settings::Settings;
    // The same letter can stand for different fields. Both dm and sa print -a7, but
    // log2MinLineSize feeds it only in dm, so changing that field must leave the sa line alone.
    const Case cases[] = {
        {"dm", &S::log2LineSize},    {"dm", &S::log2MinSets},     {"dm", &S::cacheSizeInterval},
        {"dm", &S::maxCacheSize},    {"sa", &S::log2MinLineSize}, {"sa", &S::log2CacheSize},
        {"sa", &S::maxCacheSize},    {"fa", &S::log2MinSets},     {"fa", &S::log2MaxAssoc},
        {"fa", &S::log2MaxLineSize},
    };
    for (const Case& c : cases) {
        settings::Settings s = withMode(c.mode);
        const std::string before = run::composeCommandLine(s, kTrace, kResults).value();
        // 12345 occurs in none of the default lines of the first test, so a field that did reach
        // the line would show as a difference.
        s.*c.unused = 12345;
        EXPECT_EQ(run::composeCommandLine(s, kTrace, kResults).value(), before) << c.mode;
    }
}

TEST(CommandLine, PathsArriveWholeAsTheRuntimeSplitsThem) {
    struct Case {
        const char* trace;
        const char* results;
    };
    // Each row holds something that could break the split: blanks, a tab, backslashes at the end,
    // a leading double backslash, two blanks in a row. In a quoted value, a final backslash must
    // be written as two, or it would turn the closing quote into a literal one.
    const Case cases[] = {
        {R"(C:\Users\Ann Lee\AppData\Local\Temp\trc1A.tmp)", R"(C:\Users\Ann Lee\AppData\Local\Temp\res2B.tmp)"},
        {"C:\\tab\tfolder\\trc1.tmp", "C:\\plain\\res1.tmp"},
        {R"(C:\trailing space \)", R"(C:\two trailing\\)"},
        {R"(\\server\share name\trc.tmp)", R"(C:\a  b\res.tmp)"},
    };
    for (const char* mode : {"dm", "sa", "fa"}) {
        for (const Case& c : cases) {
            const std::string line = run::composeCommandLine(withMode(mode), c.trace, c.results).value();
            const Args args = splitLikeCRuntime(line);
            // Stops here if the line split into too few arguments, since index 7 is read below.
            ASSERT_GE(args.size(), 8u) << line;
            EXPECT_EQ(args[0], "ruravidure");
            EXPECT_EQ(args[2], std::string("-f") + c.trace) << line;
            EXPECT_EQ(args[7], std::string("-o") + c.results) << line;
            // Eight arguments are common to all modes. dm adds -a -b -c and fa adds -l -i -M,
            // which makes 11; sa adds -a -b -l -n, which makes 12. A path split at a blank would
            // raise the count.
            EXPECT_EQ(args.size(), std::string(mode) == "sa" ? 12u : 11u) << line;
        }
    }
}

TEST(CommandLine, QuotesOnlyTheValueThatNeedsIt) {
    const std::string line =
        run::composeCommandLine(withMode("sa"), R"(C:\Ann Lee\trc1.tmp)", R"(C:\plain\res1.tmp)").value();
    // The quotes open after -f, around the value alone, and the results path without blanks gets
    // none.
    EXPECT_EQ(
        line,
        R"(ruravidure -Fbasic -f"C:\Ann Lee\trc1.tmp" -Rlru -Csa -Tu -t1000000000 -oC:\plain\res1.tmp -a7 -b14 -l4 -n1)");
}

TEST(CommandLine, UnknownAssociativityIsRefused) {
    // The name must match exactly: upper case, a trailing blank and an empty name are all refused,
    // and the message repeats the name in quotes.
    for (const char* mode : {"", "DM", "sa ", "xx"}) {
        const common::Outcome<std::string> line = run::composeCommandLine(withMode(mode), kTrace, kResults);
        EXPECT_FALSE(line.ok()) << '"' << mode << '"';
        EXPECT_NE(line.message().find(std::string("\"") + mode + "\""), std::string::npos) << line.message();
    }
}

// A line of the longest length CreateProcess takes is composed whole; one
// character more is refused with a message that gives both lengths.
TEST(CommandLine, LengthLimitIsThePlatformsNotABuffersOf256) {
    const settings::Settings s = withMode("fa");
    // The length with an empty trace path is the fixed part of the line. A run of the letter t
    // needs no quotes, so each letter adds exactly one character, and base + (limit - base) hits
    // the limit exactly.
    const std::size_t base = run::composeCommandLine(s, "", kResults).value().size();
    const std::string longest(run::kMaxCommandLineLength - base, 't');

    const common::Outcome<std::string> fits = run::composeCommandLine(s, longest, kResults);
    ASSERT_TRUE(fits.ok()) << fits.message();
    EXPECT_EQ(fits.value().size(), run::kMaxCommandLineLength);
    EXPECT_EQ(splitLikeCRuntime(fits.value())[2], "-f" + longest);

    // Each path alone is longer than 256 characters, and both must still arrive uncut.
    const std::string medium(300, 'm');
    EXPECT_EQ(splitLikeCRuntime(run::composeCommandLine(s, medium, medium).value())[7], "-o" + medium);

    // One more letter gives 32767 characters. CreateProcess counts the terminating null in its
    // limit of 32767, which leaves 32766 for the text.
    const common::Outcome<std::string> over = run::composeCommandLine(s, longest + "t", kResults);
    ASSERT_FALSE(over.ok());
    EXPECT_NE(over.message().find("32767 characters long"), std::string::npos) << over.message();
    EXPECT_NE(over.message().find("at most 32766 characters."), std::string::npos) << over.message();
}

TEST(NotepadCommandLine, PathQuotedOnlyWhenItNeedsIt) {
    struct Case {
        const char* path;
        const char* line;
    };
    const Case cases[] = {
        {R"(C:\windows\temp\res2B.tmp)", R"(notepad C:\windows\temp\res2B.tmp)"},
        {R"(C:\Users\Ann Lee\Temp\res2B.tmp)", R"(notepad "C:\Users\Ann Lee\Temp\res2B.tmp")"},
    };
    for (const Case& c : cases) {
        const common::Outcome<std::string> line = run::composeNotepadCommandLine(c.path);
        ASSERT_TRUE(line.ok()) << line.message();
        EXPECT_EQ(line.value(), c.line);
        // However the path is quoted, it must come back as a single argument after the program
        // name.
        EXPECT_EQ(splitLikeCRuntime(line.value()), (Args{"notepad", c.path}));
    }
    // The path alone has the full permitted length, so "notepad " in front of it takes the line
    // over the limit.
    EXPECT_FALSE(run::composeNotepadCommandLine(std::string(run::kMaxCommandLineLength, 'p')).ok());
}

}  // namespace
