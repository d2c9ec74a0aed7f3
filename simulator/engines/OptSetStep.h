// Blocks of the fully associative OPT stack taken as sets of next-use times.
//
// When every cache size that is read off the stack is a whole number of
// blocks of kPlaces places, only the block that holds a value matters, not
// its place inside the block: a cache of k blocks holds the values of the top
// k blocks in any order. A reference then changes each block as a set. The
// block that holds the line's time gives it up for the value carried in. A
// block that does not hold it, and holds a value later than the one carried,
// gives up its latest value for it (the line that OPT evicts from the cache
// that ends with this block), and the latest goes on down. That is the carry
// of OptHead over the places of the block taken together: the same values
// leave the block, only without the running maximum over its places.
//
// Each block is kept in order (OptSortedBlock), so the line's time, the
// earliest value, stands first and the latest value last: a step drops one
// of them and puts the carried value in order, and the bounds afterwards are
// its first and last values. The head is such a block too (OptSortedHead).
#pragma once

#include <cstdint>

#include "simulator/engines/OptHead.h"
#include "simulator/engines/OptSortedBlock.h"

namespace sim::opthead {

// The step of a block that held the line and took `carried` for it, its
// latest value before being `latest` and its first now `first`.
inline Step foundStep(std::uint32_t carried, std::uint32_t latest, std::uint32_t first) {
    return {0, carried, {latest > carried ? latest : carried, first - 1}};
}
// The step of a block that gave up its latest value `out` for `carried`, its
// earliest before being `least` (not 0) and its last now `last`.
inline Step passedStep(std::uint32_t out, std::uint32_t last, std::uint32_t carried, std::uint32_t least) {
    return {kPlaces, out, {last, least - 1 < carried - 1 ? least - 1 : carried - 1}};
}

// The block holds the line (its first value is the line's time): that value
// goes and `carried` takes its place in order. `bounds` are those of the
// block afterwards: its latest is `latest` (the block's) or `carried`.
inline Step setStepFoundPlain(std::uint32_t* places, std::uint32_t carried, std::uint32_t latest) {
    dropFirstPlain(places, carried);
    return foundStep(carried, latest, places[0]);
}

// The block does not hold the line and its latest value, the last of the
// `inUse` values, is later than `carried`: the latest goes on as `out`, and
// `carried` takes its place in order. The earliest afterwards is `least`
// (the block's, not 0) or `carried`.
inline Step setStepPassedPlain(std::uint32_t* places, std::uint32_t inUse, std::uint32_t carried, std::uint32_t least) {
    const std::uint32_t out = dropLastPlain(places, inUse, carried);
    return passedStep(out, places[inUse - 1], carried, least);
}

#ifdef SIM_OPT_HEAD_AVX2

__attribute__((target("avx2"))) inline Step setStepFoundWide(std::uint32_t* places, std::uint32_t carried,
                                                             std::uint32_t latest) {
    const SortedRegisters after = SortedRegisters::load(places).dropFirst(_mm256_set1_epi32(static_cast<int>(carried)));
    after.store(places);
    return foundStep(carried, latest, after.first());
}

// For a block whose places are all in use.
__attribute__((target("avx2"))) inline Step setStepPassedWide(std::uint32_t* places, std::uint32_t carried,
                                                              std::uint32_t least) {
    const SortedRegisters before = SortedRegisters::load(places);
    const SortedRegisters after = before.dropLast(_mm256_set1_epi32(static_cast<int>(carried)));
    after.store(places);
    return passedStep(before.last(), after.last(), carried, least);
}

#endif

inline Step setStepFound(std::uint32_t* places, std::uint32_t carried, std::uint32_t latest) {
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide) return setStepFoundWide(places, carried, latest);
#endif
    return setStepFoundPlain(places, carried, latest);
}

inline Step setStepPassed(std::uint32_t* places, std::uint32_t inUse, std::uint32_t carried, std::uint32_t least) {
#ifdef SIM_OPT_HEAD_AVX2
    if (kWide && inUse == kPlaces) return setStepPassedWide(places, carried, least);
#endif
    return setStepPassedPlain(places, inUse, carried, least);
}

}  // namespace sim::opthead
