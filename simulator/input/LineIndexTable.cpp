// Pages of line indices, made while the budget lasts.
#include "simulator/input/LineIndexTable.h"

namespace sim {

LineIndexTable::LineIndexTable(std::uint32_t lineLog2, std::size_t mostPages) : mostPages_(mostPages) {
    const unsigned lineBits = lineLog2 >= 32 ? 0 : 32 - lineLog2;
    pages_.resize(lineBits > kPageLog2 ? std::size_t{1} << (lineBits - kPageLog2) : 1);
}

std::uint64_t LineIndexTable::lines() const {
    // Counted once at the end rather than at each exchange, which is the pass's inner loop.
    std::uint64_t held = overflow_.size();
    for (const ZeroedTable<std::uint32_t>& page : pages_)
        if (page.data())
            for (std::size_t k = 0; k < (std::size_t{1} << kPageLog2); ++k) held += page[k] != 0;
    return held;
}

bool LineIndexTable::makePage(ZeroedTable<std::uint32_t>& page) {
    if (pagesMade_ == mostPages_) return false;
    page = ZeroedTable<std::uint32_t>(std::size_t{1} << kPageLog2);
    ++pagesMade_;
    return true;
}

}  // namespace sim
