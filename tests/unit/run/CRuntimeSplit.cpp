// The C runtime's argv splitting, written from its documented rules.
#include "CRuntimeSplit.h"

namespace runtest {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> splitLikeCRuntime(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;

    std::string program;
    bool quoted = false;
    for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else program += line[i];
    }
    // Pushed even when empty, so the result holds at least one element, also for an empty line.
    args.push_back(program);

    for (;;) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i == line.size()) break;
        std::string arg;
        quoted = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Halving rounds down, which serves both parities: in a\\\"b three backslashes
                // give one, and the odd one left over makes the quote literal.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    // Steps over the first quote of the pair; the increment below takes the
                    // second, and quoting stays on.
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, '\\');
                // The backslashes may have run up to a blank outside quotes, which must stay
                // unread so that the loop ends the argument there.
                if (i < line.size() && (quoted || !isBlank(line[i]))) arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

}  // namespace runtest
