// The grid parts' gathering and walk with AVX2, where the processor has it.
#pragma once

#include "simulator/engines/SetGridPart.h"

namespace sim {

// The walk for sets of `ways` ways with AVX2, or null where there is none
// (other numbers of ways, a build or a processor without it).
SetGridPart::Walk wideWalk(unsigned ways);
// SetGridPart::gather with AVX2, eight references at a time, or null.
SetGridPart::Gather wideGather();

}  // namespace sim
