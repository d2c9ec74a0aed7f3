// The grid's passes compiled for AVX2: only the steps and passes here carry
// that target, and they run only once the processor has said it has AVX2.
#include "simulator/engines/SetGridWide.h"

#include "simulator/engines/LruWideStep.h"

#if defined(SIM_LRU_WIDE_STEPS)
#pragma GCC push_options
#pragma GCC target("avx2")
#include "simulator/engines/SetGridPass.h"
#pragma GCC pop_options
#endif

namespace sim {

SetGridPart::Walk wideWalk(unsigned ways) {
#if defined(SIM_LRU_WIDE_STEPS)
    if (__builtin_cpu_supports("avx2")) {
        if (ways == 8) return &walkLevels<LruWideStep<8>>;
        if (ways == 16) return &walkLevels<LruWideStep<16>>;
    }
#endif
    (void)ways;
    return nullptr;
}

}  // namespace sim
