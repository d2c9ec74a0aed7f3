// A tool's work with memory that runs out said in a sentence and exit code 1, not ended by an
// uncaught exception. The conversion says so of itself; this covers what lies around it:
// reading the arguments, opening the input and the output, the closing lines. An output that
// was open but not committed is discarded as the exception passes, so the file stays as it was.
#pragma once

#include <cstdio>
#include <new>
#include <stdexcept>

#include "trace/Conversion.h"

namespace tools {

template <class Work>
int guardMemory(const char* tool, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::fprintf(stderr, "%s: %s\n", tool, trace::kOutOfMemoryMessage);
    return 1;
}

}  // namespace tools
