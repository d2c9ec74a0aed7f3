// The passes of a part: gathering its lines, then one pass per level.
#include "simulator/engines/SetGridPart.h"

#include "simulator/engines/LruSteps.h"
#include "simulator/engines/SetEntry.h"

namespace sim {
namespace {

// Steps every line through one level and keeps, in order, those not found on
// top: they walk on to the next level. Gives how many were kept.
template <class Step>
std::size_t stepLevel(const SetTableView& t, unsigned ways, std::uint32_t* lines, std::size_t count) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
#if defined(__GNUC__)
        // Past the end this reads stale lines, which still name sets of the table.
        __builtin_prefetch(t.words + static_cast<std::size_t>(lines[k + SetGridPart::kAhead] & t.setMask) * ways, 1);
#endif
        const std::uint32_t line = lines[k];
        lines[kept] = line;
        kept += Step::apply(t, ways, line, 0) != 0;
    }
    return kept;
}

}  // namespace

SetGridPart::SetGridPart(std::uint32_t lineLog2, std::uint32_t partBits, std::uint32_t part, std::uint32_t ways,
                         std::vector<Level> levels)
    : lineLog2_(lineLog2),
      partBits_(partBits),
      partMask_((std::uint32_t{1} << partBits) - 1),
      part_(part),
      ways_(ways),
      levels_(std::move(levels)),
      hits_(levels_.size() * ways, 0) {
    withLruStep(ways, [&](auto step) { walk_ = &walk<decltype(step)>; });
}

template <class Step>
void SetGridPart::walk(SetGridPart& p, std::size_t lines, std::uint64_t owned) {
    for (std::size_t v = 0; v < p.levels_.size(); ++v) {
        std::uint64_t* const hits = p.hits_.data() + v * p.ways_;
        // Those stopped at a coarser level, and the repeats, are on top here too.
        hits[0] += owned - lines;
        const SetTableView t{p.levels_[v].words, p.levels_[v].setMask, hits};
        lines = stepLevel<Step>(t, p.ways_, p.lines_.data(), lines);
    }
}

void SetGridPart::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    if (lines_.size() < count + kAhead) lines_.resize(count + kAhead, 0);
    std::uint32_t* const out = lines_.data();
    std::size_t lines = 0, owned = 0;
    std::uint32_t last = last_;
    bool seen = seen_;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        const bool own = (line & partMask_) == part_;
        const std::uint32_t local = line >> partBits_;
        out[lines] = local;
        lines += own & !(seen & (local == last));
        owned += own;
        last = own ? local : last;
        seen |= own;
    }
    last_ = last;
    seen_ = seen;
    references_ += owned;
    walk_(*this, lines, owned);
}

void SetGridPart::finish() {
    for (std::size_t v = 0; v < levels_.size(); ++v) levels_[v].counts->add(hits_.data() + v * ways_, references_);
}

}  // namespace sim
