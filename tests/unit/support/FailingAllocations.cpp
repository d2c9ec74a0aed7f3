// The replaced operator new and delete of the test binary: plain malloc and
// free, but for the allocations that a test wants to fail.
#include "FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> untilFailing{0};  // allocations up to the one that fails; 0: none fails
std::atomic<bool> failed{false};

bool shouldFail() {
    if (untilFailing.load(std::memory_order_relaxed) <= 0) return false;
    if (untilFailing.fetch_sub(1) != 1) return false;
    failed.store(true);
    return true;
}

void* allocate(std::size_t bytes) {
    if (shouldFail()) throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace simtest {

void failAllocation(long n) {
    failed.store(false);
    untilFailing.store(n);
}

bool theAllocationFailed() { return failed.load(); }

}  // namespace simtest

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return allocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
