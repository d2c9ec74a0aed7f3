// The paged bitmap of lines seen, shared by the shares of a count, their
// hash-set overflows, and from them the distinct lines at coarser line sizes.
#include "simulator/engines/DistinctLines.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

namespace sim {

DistinctLines::Bitmap::Bitmap(std::uint32_t lineLog2)
    : pages(lineLog2 < 32 - kPageBitsLog2 ? std::size_t{1} << (32 - lineLog2 - kPageBitsLog2) : 1) {}

DistinctLines::Bitmap::~Bitmap() {
    for (std::atomic<std::uint64_t*>& page : pages) std::free(page.load());
}

DistinctLines::DistinctLines(std::uint32_t smallestLineLog2, std::size_t mostPages)
    : DistinctLines(std::make_shared<Bitmap>(smallestLineLog2), smallestLineLog2, mostPages, 0, 1) {}

DistinctLines::DistinctLines(std::shared_ptr<Bitmap> bitmap, std::uint32_t lineLog2, std::size_t mostPages,
                             unsigned share, unsigned shares)
    : bitmap_(std::move(bitmap)), lineLog2_(lineLog2), mostPages_(mostPages), share_(share), shares_(shares) {}

std::vector<std::unique_ptr<DistinctLines>> DistinctLines::shares(std::uint32_t smallestLineLog2, std::size_t mostPages,
                                                                  unsigned shares) {
    shares = std::max(shares, 1u);
    const auto bitmap = std::make_shared<Bitmap>(smallestLineLog2);
    std::vector<std::unique_ptr<DistinctLines>> made;
    for (unsigned share = 0; share < shares; ++share)
        made.push_back(
            std::unique_ptr<DistinctLines>(new DistinctLines(bitmap, smallestLineLog2, mostPages, share, shares)));
    return made;
}

void DistinctLines::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    if (blocks_++ % shares_ != share_) return;
    constexpr std::uint32_t inPage = (1u << kPageBitsLog2) - 1;
    // Most references find their bit set: testing before setting leaves those
    // with loads alone, and the count stays in a register (a store through a
    // word of the pages could otherwise alias it). Of the shares that set a
    // bit at once, only one finds it clear before.
    std::uint64_t marked = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        std::uint64_t* words = bitmap_->pages[line >> kPageBitsLog2].load(std::memory_order_acquire);
        if (!words) [[unlikely]] {
            words = makePage(line >> kPageBitsLog2);
            if (!words) {
                bool inserted = false;
                overflow_.at(line, 0, inserted);
                continue;
            }
        }
        std::atomic_ref<std::uint64_t> word(words[(line & inPage) >> 6]);
        const std::uint64_t bit = std::uint64_t{1} << (line & 63);
        if (!(word.load(std::memory_order_relaxed) & bit)) [[unlikely]]
            if (!(word.fetch_or(bit, std::memory_order_relaxed) & bit)) ++marked;
    }
    marked_ += marked;
}

std::uint64_t* DistinctLines::makePage(std::uint32_t page) {
    std::atomic<std::uint64_t*>& slot = bitmap_->pages[page];
    if (std::uint64_t* made = slot.load(std::memory_order_acquire)) return made;
    if (pagesMade_ == mostPages_) return nullptr;
    auto* words = static_cast<std::uint64_t*>(std::calloc(kPageWords, sizeof(std::uint64_t)));
    if (!words) throw std::bad_alloc();
    std::uint64_t* before = nullptr;
    if (!slot.compare_exchange_strong(before, words, std::memory_order_acq_rel)) {
        std::free(words);  // another share made it first
        return before;
    }
    ++pagesMade_;
    bitmap_->made.fetch_add(1);
    return words;
}

bool DistinctLines::mark(std::uint32_t line) {
    std::atomic_ref<std::uint64_t> word(
        bitmap_->pages[line >> kPageBitsLog2].load()[(line & ((1u << kPageBitsLog2) - 1)) >> 6]);
    const std::uint64_t bit = std::uint64_t{1} << (line & 63);
    return !(word.fetch_or(bit) & bit);
}

void DistinctLines::join(DistinctLines& other) {
    marked_ += other.marked_;
    // A line stays in the overflow only while its page is not made; a share
    // whose budget was spent may have kept lines of pages that another made.
    const auto paged = [&](std::uint32_t line) { return bitmap_->pages[line >> kPageBitsLog2].load() != nullptr; };
    std::vector<std::uint32_t> moved;
    overflow_.forEach([&](std::uint32_t line, std::uint32_t) {
        if (paged(line)) moved.push_back(line);
    });
    for (std::uint32_t line : moved) {
        overflow_.erase(line);
        marked_ += mark(line);
    }
    // The other's overflow lines that this one lacks join a sorted list, at 4
    // bytes a line, rather than this hash set, which would grow while both are held.
    std::vector<std::uint32_t> lines;
    other.overflow_.forEach([&](std::uint32_t line, std::uint32_t) {
        if (paged(line))
            marked_ += mark(line);
        else if (!overflow_.find(line))
            lines.push_back(line);
    });
    other.overflow_ = LineMap();
    other.marked_ = 0;
    std::sort(lines.begin(), lines.end());
    const std::size_t before = joined_.size();
    joined_.insert(joined_.end(), lines.begin(), lines.end());
    std::inplace_merge(joined_.begin(), joined_.begin() + before, joined_.end());
    joined_.erase(std::unique(joined_.begin(), joined_.end()), joined_.end());
}

std::vector<std::uint64_t> DistinctLines::countsFor(const std::vector<std::uint32_t>& lineLog2s) const {
    if (lineLog2s.size() == 1 && lineLog2s.front() == lineLog2_) return {marked_ + overflow_.size() + joined_.size()};
    // Every line seen, in order: the pages give theirs sorted, the overflow is
    // sorted and merged in, and so are the lines joined from other shares.
    std::vector<std::uint32_t> lines;
    lines.reserve(static_cast<std::size_t>(marked_) + overflow_.size() + joined_.size());
    for (std::size_t p = 0; p < bitmap_->pages.size(); ++p) {
        const std::uint64_t* words = bitmap_->pages[p].load();
        if (!words) continue;
        for (std::uint32_t w = 0; w < kPageWords; ++w)
            for (std::uint64_t bits = words[w]; bits; bits &= bits - 1)
                lines.push_back(static_cast<std::uint32_t>((p << kPageBitsLog2) | (w << 6) | std::countr_zero(bits)));
    }
    const std::size_t fromPages = lines.size();
    overflow_.forEach([&](std::uint32_t line, std::uint32_t) { lines.push_back(line); });
    std::sort(lines.begin() + fromPages, lines.end());
    std::inplace_merge(lines.begin(), lines.begin() + fromPages, lines.end());
    const std::size_t fromOverflow = lines.size();
    lines.insert(lines.end(), joined_.begin(), joined_.end());
    std::inplace_merge(lines.begin(), lines.begin() + fromOverflow, lines.end());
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
