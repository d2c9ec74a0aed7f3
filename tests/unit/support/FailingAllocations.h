// Allocations that fail on purpose: the test binary's operator new throws
// std::bad_alloc at the nth allocation from now, on whichever thread makes it,
// so that a test can run out of memory at each allocation of a run in turn.
#pragma once

namespace simtest {

// The nth allocation from now (1: the next) fails, the others do not; n = 0 fails none.
void failAllocation(long n);
// Whether it has failed since failAllocation.
bool theAllocationFailed();

}  // namespace simtest
