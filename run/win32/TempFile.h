// Making the front end's temporary files (the binary trace of each load, the
// results file of each analysis) in the user's temporary folder.
#pragma once

#include <cstddef>
#include <string>

#include "common/Outcome.h"

namespace run::win32 {

// What a temporary file is for: the start of its name, what the user calls
// it, and what the user is told was not done when no such file can be made.
struct TempFilePurpose {
    const char* prefix;  // the system keeps at most three characters of it
    const char* what;
    const char* notDone;
};
inline constexpr TempFilePurpose kBinaryTraceFile{"trc", "file for the binary trace", "no trace was loaded"};
inline constexpr TempFilePurpose kResultsFile{"res", "results file", "nothing was started"};

// The system names a temporary file <folder>\<prefix><up to 4 hex digits>.tmp
// and the whole path must fit in MAX_PATH (260) bytes with its terminator, so
// the folder, without its closing backslash, may be at most 247 characters.
inline constexpr std::size_t kMaxPathBytes = 260;
inline constexpr std::size_t kTempNameLength = 1 + 3 + 4 + 4;  // "\" prefix digits ".tmp"
inline constexpr std::size_t kMaxTempFolderLength = kMaxPathBytes - 1 - kTempNameLength;

// A new empty file with a name no other file has, made by the system in the
// temporary folder; its whole path (never longer than kMaxPathBytes - 1), or
// the sentence that tells the user why none was made and what to do. When the
// folder is too long for the name, nothing is made at all.
common::Outcome<std::string> createTempFile(const TempFilePurpose& purpose);

}  // namespace run::win32
