// The command lines the front end starts: the simulator's for an analysis and
// Notepad's for viewing its report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/Outcome.h"
#include "settings/Settings.h"

namespace run {

// CreateProcess takes at most 32,767 characters including the terminating
// zero, so the longest line it starts has one fewer.
inline constexpr std::size_t kMaxCommandLineLength = 32766;

// The simulator's command line for the settings' associativity:
//   dm: ruravidure -Fbasic -f<trace> -R<repl> -Cdm -T<contents> -t<n> -o<results> -a<n> -b<n> -c<n>
//   sa: ruravidure -Fbasic -f<trace> -R<repl> -Csa -T<contents> -t<n> -o<results> -a<n> -b<n> -l<n> -n<n>
//   fa: ruravidure -Fbasic -f<trace> -R<repl> -Cfa -T<contents> -t<n> -o<results> -l<n> -i<n> -M<n>
// Each value stands right behind its option; a string value that holds a
// space, tab or quote is quoted inside its option (quoteArgument), so the
// simulator receives it whole. Fails for a token other than dm, sa and fa,
// and for a line longer than kMaxCommandLineLength.
common::Outcome<std::string> composeCommandLine(const settings::Settings& settings, std::string_view binaryTracePath,
                                                std::string_view resultsPath);

// "notepad " and the results path, quoted when it needs it.
common::Outcome<std::string> composeNotepadCommandLine(std::string_view resultsPath);

}  // namespace run
