// bench_one_set's runs with the AVX2 steps, compiled for AVX2 alone.
#include "simulator/engines/LruWideStep.h"

#if defined(SIM_LRU_WIDE_STEPS)
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#include "OneSetRuns.h"
#pragma GCC pop_options
#else
#include "OneSetRuns.h"
#endif

namespace benchgrid {

// Picks among runs whose template is defined under the AVX2 target; this function itself comes
// after pop_options, so it can run on a processor without AVX2.
std::vector<OneSetVariant> wideOneSetRuns([[maybe_unused]] unsigned ways) {
#if defined(SIM_LRU_WIDE_STEPS)
    // Checked before a pointer is handed out, since the caller runs every variant it gets.
    if (!__builtin_cpu_supports("avx2")) return {};
    if (ways == 16)
        return {{"AVX2, 2 segments", &runOneSet<sim::LruWideStep<16>, 2>},
                {"AVX2, 3 segments", &runOneSet<sim::LruWideStep<16>, 3>},
                {"AVX2, 4 segments", &runOneSet<sim::LruWideStep<16>, 4>}};
    if (ways == 8)
        return {{"AVX2, 2 segments", &runOneSet<sim::LruWideStep<8>, 2>},
                {"AVX2, 4 segments", &runOneSet<sim::LruWideStep<8>, 4>}};
#endif
    // With an empty list the caller times its SSE2 variants alone.
    return {};
}

}  // namespace benchgrid
