// The paged bitmap of lines seen, its hash-set overflow, and from them the
// distinct lines at coarser line sizes.
#include "simulator/engines/DistinctLines.h"

#include <algorithm>
#include <bit>

namespace sim {

DistinctLines::DistinctLines(std::uint32_t smallestLineLog2, std::size_t mostPages, unsigned share, unsigned shares)
    : lineLog2_(smallestLineLog2), mostPages_(mostPages), share_(share), shares_(shares ? shares : 1) {
    const unsigned lineBits = smallestLineLog2 >= 32 ? 0 : 32 - smallestLineLog2;
    pages_.resize(lineBits > kPageBitsLog2 ? std::size_t{1} << (lineBits - kPageBitsLog2) : 1);
}

void DistinctLines::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    if (blocks_++ % shares_ != share_) return;
    constexpr std::uint32_t inPage = (1u << kPageBitsLog2) - 1;
    // Most references find their bit set: testing before setting leaves those
    // with loads alone, and the count stays in a register (a store through a
    // word of the pages could otherwise alias it).
    std::uint64_t marked = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        std::uint64_t* words = pages_[line >> kPageBitsLog2].data();
        if (!words) [[unlikely]] {
            words = makePage(line >> kPageBitsLog2);
            if (!words) {
                bool inserted = false;
                overflow_.at(line, 0, inserted);
                continue;
            }
        }
        std::uint64_t& word = words[(line & inPage) >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (line & 63);
        if (!(word & bit)) [[unlikely]] {
            word |= bit;
            ++marked;
        }
    }
    marked_ += marked;
}

std::uint64_t* DistinctLines::makePage(std::uint32_t page) {
    if (pagesMade_ == mostPages_) return nullptr;
    pages_[page] = ZeroedTable<std::uint64_t>(std::size_t{1} << (kPageBitsLog2 - 6));
    ++pagesMade_;
    return pages_[page].data();
}

void DistinctLines::mark(std::uint32_t line) {
    pages_[line >> kPageBitsLog2][(line & ((1u << kPageBitsLog2) - 1)) >> 6] |= std::uint64_t{1} << (line & 63);
}

void DistinctLines::join(DistinctLines& other) {
    constexpr std::size_t words = std::size_t{1} << (kPageBitsLog2 - 6);
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        if (!other.pages_[p].data()) continue;
        if (!pages_[p].data()) {
            pages_[p] = std::move(other.pages_[p]);
            ++pagesMade_;
            continue;
        }
        for (std::size_t w = 0; w < words; ++w) pages_[p][w] |= other.pages_[p][w];
        other.pages_[p] = {};
    }
    // A line stays in the overflow only while its page is not made: lines of
    // pages that came from the other go to their bits.
    std::vector<std::uint32_t> paged;
    overflow_.forEach([&](std::uint32_t line, std::uint32_t) {
        if (pages_[line >> kPageBitsLog2].data()) paged.push_back(line);
    });
    for (std::uint32_t line : paged) {
        overflow_.erase(line);
        mark(line);
    }
    other.overflow_.forEach([&](std::uint32_t line, std::uint32_t) {
        bool inserted = false;
        if (pages_[line >> kPageBitsLog2].data())
            mark(line);
        else
            overflow_.at(line, 0, inserted);
    });
    other.overflow_.clear();
    marked_ = 0;
    for (const ZeroedTable<std::uint64_t>& page : pages_)
        if (page.data())
            for (std::size_t w = 0; w < words; ++w) marked_ += static_cast<unsigned>(std::popcount(page[w]));
    other.marked_ = 0;
    other.pagesMade_ = 0;
}

std::vector<std::uint64_t> DistinctLines::countsFor(const std::vector<std::uint32_t>& lineLog2s) const {
    if (lineLog2s.size() == 1 && lineLog2s.front() == lineLog2_) return {marked_ + overflow_.size()};
    // Every line seen, in order: the pages give theirs sorted, the overflow is sorted and merged in.
    std::vector<std::uint32_t> lines;
    lines.reserve(static_cast<std::size_t>(marked_) + overflow_.size());
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        if (!pages_[p].data()) continue;
        for (std::uint32_t w = 0; w < (1u << (kPageBitsLog2 - 6)); ++w)
            for (std::uint64_t bits = pages_[p][w]; bits; bits &= bits - 1)
                lines.push_back(static_cast<std::uint32_t>((p << kPageBitsLog2) | (w << 6) | std::countr_zero(bits)));
    }
    const std::size_t fromPages = lines.size();
    overflow_.forEach([&](std::uint32_t line, std::uint32_t) { lines.push_back(line); });
    std::sort(lines.begin() + fromPages, lines.end());
    std::inplace_merge(lines.begin(), lines.begin() + fromPages, lines.end());
    std::vector<std::uint64_t> counts;
    for (std::uint32_t log2 : lineLog2s) {
        // Sorted lines stay sorted when coarsened, so equal coarse lines stand together.
        const unsigned shift = log2 - lineLog2_;
        std::uint64_t distinct = 0;
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (k == 0 || lineOf(lines[k], shift) != lineOf(lines[k - 1], shift)) ++distinct;
        counts.push_back(distinct);
    }
    return counts;
}

}  // namespace sim
