// A small, independent reading of how the C runtime on Windows splits a
// command line into argv, so tests can check what a started program receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runtest {

// argv[0] ends at the first blank outside quotes, backslashes taken literally;
// every later argument follows the runtime's rules: blanks (space, tab)
// separate outside quotes, a quote toggles quoting, 2n backslashes and a quote
// give n backslashes, 2n+1 backslashes and a quote give n backslashes and a
// literal quote, other backslashes are literal, and "" inside quotes is a
// literal quote.
std::vector<std::string> splitLikeCRuntime(std::string_view line);

}  // namespace runtest
