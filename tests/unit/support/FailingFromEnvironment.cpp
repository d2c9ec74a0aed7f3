// For a program run by a test, not a test binary: ZV_FAIL_ALLOCATION=N makes the program's Nth
// allocation fail (FailingAllocations.h), counted from its start, and a program that ends
// normally writes to the file ZV_FAIL_ALLOCATION_REPORT "made" when that allocation was made
// and "not made" when the program made fewer. No report means the program did not end
// normally: a crash, an abort, an exception that nothing caught.
#include "FailingAllocations.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct FailFromEnvironment {
    const char* report = std::getenv("ZV_FAIL_ALLOCATION_REPORT");

    FailFromEnvironment() {
        if (const char* n = std::getenv("ZV_FAIL_ALLOCATION")) simtest::failAllocation(std::atol(n));
    }
    ~FailFromEnvironment() {
        if (report == nullptr) return;
        if (std::FILE* f = std::fopen(report, "w")) {
            std::fputs(simtest::theAllocationFailed() ? "made" : "not made", f);
            std::fclose(f);
        }
    }
};

FailFromEnvironment failing;

}  // namespace
