// The table of per-set stacks, and the choice of step by policy and ways: small
// numbers of ways get their own compiled loop, as they are what most runs ask
// for; any other number runs the general one with the ways read at run time.
#include "simulator/engines/SetStacks.h"

#include <vector>

#include "simulator/engines/DirectMappedStep.h"
#include "simulator/engines/LruSteps.h"
#include "simulator/engines/OptGeneralStep.h"
#include "simulator/engines/OptTwoWayStep.h"
#include "simulator/engines/SideBySide.h"

namespace sim {
namespace {

// Calls feed with the OPT step for `ways` ways, which is more than one (LRU's: LruSteps).
template <class Feed>
void withOptStep(unsigned ways, Feed&& feed) {
    switch (ways) {
    case 2: return feed(OptTwoWayStep{});
    case 4: return feed(OptGeneralStep<4>{});
    case 8: return feed(OptGeneralStep<8>{});
    case 16: return feed(OptGeneralStep<16>{});
    default: return feed(OptGeneralStep<0>{});
    }
}

}  // namespace

SetStacks::SetStacks(std::uint32_t lineLog2, std::uint32_t setsLog2, std::uint32_t ways, bool opt)
    : lineLog2_(lineLog2),
      setMask_(static_cast<std::uint32_t>((std::uint64_t{1} << setsLog2) - 1)),
      ways_(ways),
      opt_(opt && ways > 1),
      table_((std::size_t{1} << setsLog2) * ways * (opt_ ? 2 : 1)) {
    histogram_.hits.assign(ways, 0);
}

void SetStacks::consumeTogether(SetStacks* const* stacks, std::size_t count, const std::uint32_t* addresses,
                                const std::uint32_t* nextUse, std::size_t references) {
    SetTableView few[kMostSideBySide];
    std::vector<SetTableView> many;
    SetTableView* tables = few;
    if (count > kMostSideBySide) {
        many.resize(count);
        tables = many.data();
    }
    for (std::size_t s = 0; s < count; ++s) {
        stacks[s]->histogram_.references += references;
        tables[s] = stacks[s]->view();
    }
    const SetStacks& first = *stacks[0];
    const unsigned ways = first.ways_, lineLog2 = first.lineLog2_;
    auto feed = [&](auto step) {
        feedSideBySide<decltype(step)>(tables, count, ways, lineLog2, addresses, nextUse, references);
    };
    if (first.opt_) return withOptStep(ways, feed);
    withLruStep(ways, feed);
}

}  // namespace sim
