// Allocations that fail on purpose: the test binary's operator new throws
// std::bad_alloc at the nth allocation from now, on whichever thread makes it,
// so that a test can run out of memory at each allocation of a run in turn.
#pragma once

namespace simtest {

// The nth allocation from now (1: the next) fails, the others do not; n = 0 fails none.
void failAllocation(long n);
// Whether it has failed since failAllocation.
bool theAllocationFailed();

// Runs `run` with its nth allocation failing, and none after it returns or
// throws; true when that allocation was made (false: run made fewer).
template <class Run>
bool failingAllocation(long n, Run&& run) {
    failAllocation(n);
    try {
        run();
    } catch (...) {
        failAllocation(0);
        throw;
    }
    const bool failed = theAllocationFailed();
    failAllocation(0);
    return failed;
}

// The most allocations a sweep tries: more than any run of the tests makes.
constexpr long kMostAllocationsSwept = 20000;

}  // namespace simtest
