// The passes of a part: gathering its lines, then one pass per level.
#include "simulator/engines/SetGridPart.h"

#include "simulator/engines/LruSteps.h"
#include "simulator/engines/SetGridPass.h"
#include "simulator/engines/SetGridWide.h"

namespace sim {

SetGridPart::SetGridPart(std::uint32_t lineLog2, std::uint32_t partBits, std::uint32_t part, std::uint32_t ways,
                         std::vector<Level> levels)
    : lineLog2_(lineLog2),
      partBits_(partBits),
      partMask_((std::uint32_t{1} << partBits) - 1),
      part_(part),
      ways_(ways),
      levels_(std::move(levels)),
      hits_(levels_.size() * ways, 0) {
    walk_ = wideWalk(ways);
    if (!walk_) withLruStep(ways, [&](auto step) { walk_ = &walkLevels<decltype(step)>; });
}

void SetGridPart::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    if (lines_.size() < count + kAhead) lines_.resize(count + kAhead, 0);
    std::uint32_t* const out = lines_.data();
    // Locals, which the stores to out cannot be taken to change.
    const unsigned lineLog2 = lineLog2_, partBits = partBits_;
    const std::uint32_t partMask = partMask_, part = part_;
    std::size_t lines = 0, owned = 0;
    std::uint32_t last = last_;
    bool seen = seen_;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2);
        const bool own = (line & partMask) == part;
        const std::uint32_t local = line >> partBits;
        out[lines] = local;
        lines += own & !(seen & (local == last));
        owned += own;
        last = own ? local : last;
        seen |= own;
    }
    last_ = last;
    seen_ = seen;
    references_ += owned;
    walk_(levels_.data(), levels_.size(), hits_.data(), ways_, out, lines, owned);
}

void SetGridPart::finish() {
    for (std::size_t v = 0; v < levels_.size(); ++v) levels_[v].counts->add(hits_.data() + v * ways_, references_);
}

}  // namespace sim
