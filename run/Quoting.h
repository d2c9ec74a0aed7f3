// Writing one argument so that the C runtime's splitting of a Windows command
// line gives it back whole, whatever spaces, tabs, quotes or backslashes it holds.
#pragma once

#include <string>
#include <string_view>

namespace run {

// True when the C runtime would not hand the text back unchanged as one piece
// of an argument: it holds a space, a tab or a double quote.
bool needsQuoting(std::string_view text);

// The text unchanged when it needs no quoting; otherwise in double quotes,
// with each embedded quote and the backslashes before it, and the backslashes
// before the closing quote, doubled as the runtime's rules require
// (2n backslashes and a quote give n backslashes and end the quoting).
std::string quoteArgument(std::string_view text);

}  // namespace run
