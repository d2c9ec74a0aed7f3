// Quoting of single arguments, checked by splitting the result as the C
// runtime does; the splitter itself is checked against the runtime's
// documented examples first.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CRuntimeSplit.h"
#include "run/Quoting.h"

namespace {

using runtest::splitLikeCRuntime;
using Args = std::vector<std::string>;

TEST(CRuntimeSplit, DocumentedExamples) {
    struct Case {
        const char* line;
        Args args;
    };
    const Case cases[] = {
        {R"(p "a b c" d e)", {"p", "a b c", "d", "e"}},
        {R"(p "ab\"c" "\\" d)", {"p", "ab\"c", "\\", "d"}},
        {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
        {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
        {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
        {"p\ta\t\tb  ", {"p", "a", "b"}},
        {R"("C:\Program Files\p.exe" x)", {R"(C:\Program Files\p.exe)", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitLikeCRuntime(c.line), c.args) << c.line;
}

TEST(Quoting, WritesEachArgumentAsTheRuntimeReadsIt) {
    struct Case {
        const char* value;
        const char* written;
    };
    const Case cases[] = {
        {R"(C:\Temp\trc1A.tmp)", R"(C:\Temp\trc1A.tmp)"},
        {R"(C:\Users\Ann Lee\AppData\Local\Temp\trc1A.tmp)", R"("C:\Users\Ann Lee\AppData\Local\Temp\trc1A.tmp")"},
        {"C:\\Tab\there\\r.tmp", "\"C:\\Tab\there\\r.tmp\""},
        // Trailing backslashes would otherwise escape the closing quote.
        {R"(C:\Ann Lee\)", R"("C:\Ann Lee\\")"},
        {R"(C:\Ann Lee\\)", R"("C:\Ann Lee\\\\")"},
        // Backslashes in the middle stay single; before a quote they double.
        {R"(a\\b c)", R"("a\\b c")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(no\space\)", R"(no\space\)"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run::quoteArgument(c.value), c.written) << c.value;
        EXPECT_EQ(splitLikeCRuntime(std::string("p x") + run::quoteArgument(c.value)),
                  (Args{"p", std::string("x") + c.value}))
            << c.value;
    }
}

// Any mixture of the characters that matter comes back whole, also glued
// behind an option letter and beside other arguments.
TEST(Quoting, RandomTextsSurviveTheRuntimesSplitting) {
    const char alphabet[] = {'a', ' ', '\t', '\\', '"', 'Z'};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
    for (int round = 0; round < 5000; ++round) {
        std::string value;
        for (int n = length(random); n > 0; --n) value += alphabet[pick(random)];
        const std::string line = "p -f" + run::quoteArgument(value) + " -Rlru";
        ASSERT_EQ(splitLikeCRuntime(line), (Args{"p", "-f" + value, "-Rlru"})) << "line: " << line;
    }
}

}  // namespace
