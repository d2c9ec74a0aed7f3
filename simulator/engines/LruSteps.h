// The LRU step for a number of ways: one way and two have loops of their own,
// 4, 8 and 16 ways the vector step where the build has SSE2 and the unrolled
// general one where not, any other number the general step with the ways read
// at run time. Both the per-set stacks and the grid of set counts choose here,
// the grid also the step for its tables of narrow entries (SetEntry.h).
#pragma once

#include "simulator/engines/DirectMappedStep.h"
#include "simulator/engines/LruGeneralStep.h"
#include "simulator/engines/LruTwoWayStep.h"
#include "simulator/engines/LruVectorStep.h"

namespace sim {

template <unsigned W>
struct LruFixedStep {
    using Type = LruGeneralStep<W>;
};
#if defined(__SSE2__)
template <>
struct LruFixedStep<4> {
    using Type = LruVectorStep<4>;
};
template <>
struct LruFixedStep<8> {
    using Type = LruVectorStep<8>;
};
template <>
struct LruFixedStep<16> {
    using Type = LruVectorStep<16>;
};
#endif

// The step for narrow entries beside a step of the same ways: the vector one
// for 8 and 16 ways where the build has SSE2, else the general one. The grid
// keeps narrow entries only for 8 ways and more (LruSetGrid).
template <class Step>
struct LruNarrowOf {
    using Type = LruGeneralStep<0>;
};
template <unsigned W>
struct LruNarrowOf<LruGeneralStep<W>> {
    using Type = LruGeneralStep<W>;
};
#if defined(__SSE2__)
template <>
struct LruNarrowOf<LruVectorStep<8>> {
    using Type = LruNarrowVectorStep<8>;
};
template <>
struct LruNarrowOf<LruVectorStep<16>> {
    using Type = LruNarrowVectorStep<16>;
};
#endif

// Calls feed with a value of the step's type.
template <class Feed>
void withLruStep(unsigned ways, Feed&& feed) {
    switch (ways) {
    case 1: return feed(DirectMappedStep{});
    case 2: return feed(LruTwoWayStep{});
    case 4: return feed(typename LruFixedStep<4>::Type{});
    case 8: return feed(typename LruFixedStep<8>::Type{});
    case 16: return feed(typename LruFixedStep<16>::Type{});
    default: return feed(LruGeneralStep<0>{});
    }
}

}  // namespace sim
