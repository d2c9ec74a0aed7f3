// The passes of a part: gathering its lines, then one pass per level.
#include "simulator/engines/SetGridPart.h"

#include "simulator/engines/LruSteps.h"
#include "simulator/engines/SetGridPass.h"
#include "simulator/engines/SetGridWide.h"

namespace sim {

// With partBits 0 the mask is 0, so part 0 owns every line. hits_ is one flat array, the counters
// of level v starting at v * ways.
SetGridPart::SetGridPart(std::uint32_t lineLog2, std::uint32_t partBits, std::uint32_t part, std::uint32_t ways,
                         std::vector<Level> levels)
    : gathering_{lineLog2, partBits, (std::uint32_t{1} << partBits) - 1, part},
      ways_(ways),
      levels_(std::move(levels)),
      hits_(levels_.size() * ways, 0) {
    gather_ = wideGather();
    if (!gather_) gather_ = &gather;
    walk_ = wideWalk(ways);
    // No AVX2 walk for this number of ways or this processor: the choice is made once here, so
    // that no block pays for it.
    if (!walk_)
        withLruStep(ways, [&](auto step) {
            using Step = decltype(step);
            walk_ = &walkLevels<Step, typename LruNarrowOf<Step>::Type>;
        });
}

std::size_t SetGridPart::gather(Gathering& g, const std::uint32_t* addresses, std::size_t count, std::uint32_t* out,
                                std::size_t& owned) {
    // Locals, which the stores to out cannot be taken to change.
    const unsigned lineLog2 = g.lineLog2, partBits = g.partBits;
    const std::uint32_t partMask = g.partMask, part = g.part;
    std::size_t lines = 0, mine = 0;
    std::uint32_t last = g.last;
    bool seen = g.seen;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2);
        const bool own = (line & partMask) == part;
        const std::uint32_t local = line >> partBits;
        out[lines] = local;
        // Until seen is set, last is no real line, and a first local line of 0 must not pass for a
        // repeat.
        lines += own & !(seen & (local == last));
        mine += own;
        last = own ? local : last;
        seen |= own;
    }
    g.last = last;
    g.seen = seen;
    owned = mine;
    return lines;
}

void SetGridPart::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    // The kAhead words past the block are for the walk's prefetch, which reads that far beyond the
    // line it steps.
    if (lines_.size() < count + kAhead) lines_.resize(count + kAhead, 0);
    std::size_t owned = 0;
    const std::size_t lines = gather_(gathering_, addresses, count, lines_.data(), owned);
    references_ += owned;
    // The walk compacts lines_ in place, and counts the owned - lines repeats as hits on top at
    // each level.
    walk_(levels_.data(), levels_.size(), hits_.data(), ways_, lines_.data(), lines, owned);
}

// Adds running totals without clearing them, so a second call would count everything twice.
void SetGridPart::finish() {
    for (std::size_t v = 0; v < levels_.size(); ++v) levels_[v].counts->add(hits_.data() + v * ways_, references_);
}

}  // namespace sim
