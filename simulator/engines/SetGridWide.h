// The grid parts' walk with the AVX2 steps, where the processor has AVX2.
#pragma once

#include "simulator/engines/SetGridPart.h"

namespace sim {

// The walk for sets of `ways` ways with AVX2, or null where there is none
// (other numbers of ways, a build or a processor without it).
SetGridPart::Walk wideWalk(unsigned ways);

}  // namespace sim
