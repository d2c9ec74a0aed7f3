// Counting the distinct lines a run references, which are its compulsory misses:
// one set of the lines at the smallest line size gives every larger size too.
// The set is a bitmap in pages made on first touch, which is fast and small where
// lines cluster as programs' do; once the pages reach a budget, lines of pages
// not yet made go to a hash set instead, so scattered lines cost what they must.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/engines/LineMap.h"

namespace sim {

class DistinctLines : public StreamConsumer {
public:
    // A counter of every block.
    explicit DistinctLines(std::uint32_t smallestLineLog2, std::size_t mostPages = kMostPages);
    // Counters that split the blocks between threads: share k takes the blocks
    // j with j % shares == k. They mark one bitmap, with atomic operations,
    // each making pages up to the budget, and keep hash sets of their own;
    // joined into the first, they count as one counter of every block.
    static std::vector<std::unique_ptr<DistinctLines>> shares(std::uint32_t smallestLineLog2, std::size_t mostPages,
                                                              unsigned shares);

    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

    // Takes in the lines of another share of the same counter, as if this one
    // had seen its references too; the other is left empty.
    void join(DistinctLines& other);

    // The number of distinct lines at each of the given line sizes, none smaller
    // than the one this counter was made for.
    std::vector<std::uint64_t> countsFor(const std::vector<std::uint32_t>& lineLog2s) const;

    // The pages of the bitmap made so far, by every share.
    std::size_t pagesMade() const { return bitmap_->made.load(); }

    // Of 4 KiB: 8 MiB, what 64 Mi clustered lines need, in every build; scattered
    // lines beyond them cost their place in the hash set, not a page each.
    static constexpr std::size_t kMostPages = std::size_t{1} << 11;

private:
    static constexpr unsigned kPageBitsLog2 = 15;  // lines per page
    static constexpr std::size_t kPageWords = std::size_t{1} << (kPageBitsLog2 - 6);

    // The pages, by the line's high bits; null until touched.
    struct Bitmap {
        explicit Bitmap(std::uint32_t lineLog2);
        ~Bitmap();
        std::vector<std::atomic<std::uint64_t*>> pages;
        std::atomic<std::size_t> made{0};
    };

    DistinctLines(std::shared_ptr<Bitmap> bitmap, std::uint32_t lineLog2, std::size_t mostPages, unsigned share,
                  unsigned shares);

    // The page of that number, made now or by another share; null once this
    // share's budget is spent and no share has made it.
    std::uint64_t* makePage(std::uint32_t page);

    // Sets the bit of a line whose page is made; whether it was clear.
    bool mark(std::uint32_t line);

    std::shared_ptr<Bitmap> bitmap_;
    std::uint32_t lineLog2_;
    std::size_t mostPages_;  // of this share
    unsigned share_, shares_;
    std::uint64_t blocks_ = 0;   // seen, of every share
    std::size_t pagesMade_ = 0;  // by this share
    LineMap overflow_;
    std::vector<std::uint32_t> joined_;  // sorted: lines of other shares' overflows, in neither pages nor overflow_
    std::uint64_t marked_ = 0;           // bits this share set in the pages
};

}  // namespace sim
