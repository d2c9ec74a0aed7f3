// The fully associative OPT stack as a top value and a list of blocks of values.
#include "simulator/engines/FullyAssociativeOpt.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::size_t kBlock = 64;           // a block is split beyond twice this
constexpr std::size_t kSmall = kBlock / 4;   // and merged into its neighbour below this
constexpr std::uint8_t kLooseReads = 4;      // reads through a loose block before it is made exact

}  // namespace

FullyAssociativeOpt::FullyAssociativeOpt(std::uint64_t mostLines) : capacity_(static_cast<std::size_t>(mostLines)) {
    histogram_.hits.assign(capacity_, 0);
}

void FullyAssociativeOpt::consume(const std::uint32_t*, const std::uint32_t* nextUse, std::size_t count) {
    histogram_.references += count;
    for (std::size_t k = 0; k < count; ++k) reference(time_++, nextUse[k]);
}

void FullyAssociativeOpt::summarise(std::size_t block) {
    const std::vector<std::uint32_t>& v = blocks_[block];
    Summary& s = summaries_[block];
    s = Summary{};
    s.size = static_cast<std::uint32_t>(v.size());
    if (v.empty()) return;
    s.least = s.greatest = s.first = v.front();
    s.last = v.back();
    for (std::size_t k = 1; k < v.size(); ++k) {
        s.least = std::min(s.least, v[k]);
        s.greatest = std::max(s.greatest, v[k]);
        s.rising = s.rising && v[k] > v[k - 1];
    }
}

void FullyAssociativeOpt::insertAt(std::size_t block, std::size_t index, std::uint32_t value) {
    std::vector<std::uint32_t>& v = blocks_[block];
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(index), value);
    if (v.size() == 1) return summarise(block);
    Summary& s = summaries_[block];
    s.rising = s.rising && (index == 0 || v[index - 1] < value) && (index + 1 == v.size() || value < v[index + 1]);
    s.least = std::min(s.least, value);
    s.greatest = std::max(s.greatest, value);
    s.first = v.front();
    s.last = v.back();
    ++s.size;
}

// What is left of a rising block still rises, its least is no lower and its
// greatest no higher: the summary stays on the safe side.
void FullyAssociativeOpt::removeAt(std::size_t block, std::size_t index) {
    std::vector<std::uint32_t>& v = blocks_[block];
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(index));
    Summary& s = summaries_[block];
    s.loose = true;
    s.size = static_cast<std::uint32_t>(v.size());
    if (!v.empty()) {
        s.first = v.front();
        s.last = v.back();
    }
}

void FullyAssociativeOpt::eraseBlock(std::size_t block) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
    summaries_.erase(summaries_.begin() + static_cast<std::ptrdiff_t>(block));
}

// The reference at `time`, whose line is next used at `next`.
void FullyAssociativeOpt::reference(std::uint32_t time, std::uint32_t next) {
    std::uint64_t* const hits = histogram_.hits.data();
    if (haveTop_ && top_ == time) {
        ++hits[0];
        top_ = next;
        return;
    }
    if (!haveTop_) {
        haveTop_ = true;
        top_ = next;
        return;
    }

    // Walk down from the top to the line (the value `time`) or to the bottom.
    // `link` is the value of the last link of the chain met; `pending` the place
    // of that link, which must move down when a gap follows it (the old top has
    // no place: it is inserted, not moved).
    edits_.clear();
    touched_.clear();
    std::uint32_t link = top_;
    bool inGap = true;  // looking for the next link
    bool pendingIsTop = true;
    Place pending{0, 0};
    std::size_t depthAbove = 0;  // values in the blocks passed
    bool found = false;
    Place line{blocks_.size(), 0};
    const std::size_t blocks = blocks_.size();
    const Summary* const sum = summaries_.data();
    for (std::size_t bi = 0; bi < blocks;) {
        // Pass over blocks that cannot hold the line and are wholly gap, or wholly
        // links side by side: nothing in them moves.
        if (inGap) {
            while (bi < blocks && sum[bi].least > time && sum[bi].greatest <= link) depthAbove += sum[bi++].size;
        } else {
            const std::size_t from = bi;
            while (bi < blocks && sum[bi].least > time && sum[bi].rising && sum[bi].first > link) {
                link = sum[bi].last;
                depthAbove += sum[bi++].size;
            }
            if (bi > from) pending = {bi - 1, sum[bi - 1].size - 1};
        }
        if (bi == blocks) break;

        const std::vector<std::uint32_t>& v = blocks_[bi];
        std::size_t end = v.size();
        bool here = false;
        if (sum[bi].least <= time) {
            end = static_cast<std::size_t>(std::find(v.begin(), v.end(), time) - v.begin());
            here = end < v.size();
            if (!here) summarise(bi);  // its least was too low
        }
        // Through the block: across a gap to the next link, along links side by side.
        for (std::size_t k = 0; k < end;) {
            if (inGap) {
                while (k < end && v[k] <= link) ++k;
                if (k == end) break;
                // The link before the gap moves down to just before this one.
                if (!pendingIsTop) edits_.push_back({Edit::Remove, pending, 0});
                edits_.push_back({Edit::InsertBefore, {bi, k}, pendingIsTop ? top_ : link});
                inGap = false;
                pendingIsTop = false;
            }
            const std::size_t first = k;
            while (k < end && v[k] > link) link = v[k++];
            if (k > first) pending = {bi, k - 1};
            if (k < end) {
                inGap = true;
                ++k;
            }
        }
        if (here) {
            found = true;
            line = {bi, end};
            break;
        }
        // Read through often while loose: made exact, it may be passed over again.
        if (summaries_[bi].loose && ++summaries_[bi].readsLoose > kLooseReads) summarise(bi);
        depthAbove += end;
        ++bi;
    }

    // The last link: into the line's place when a gap lies between, else it stays.
    if (inGap) {
        if (!pendingIsTop) edits_.push_back({Edit::Remove, pending, 0});
        edits_.push_back({Edit::InsertBefore, line, pendingIsTop ? top_ : link});
    }
    if (found) {
        edits_.push_back({Edit::Remove, line, 0});
        ++hits[depthAbove + line.index + 1];
    }
    apply();
    top_ = next;
    // A miss makes the stack one longer; beyond its room the bottom value leaves every cache.
    if (!found && below_ + 1 > capacity_) {
        std::size_t last = blocks_.size() - 1;
        while (blocks_[last].empty()) --last;
        removeAt(last, blocks_[last].size() - 1);
        --below_;
        touched_.push_back(last);
    }
    tidy();
}

// Later places first, so that every edit finds its place as the walk saw it.
void FullyAssociativeOpt::apply() {
    for (std::size_t e = edits_.size(); e-- > 0;) {
        const Edit& edit = edits_[e];
        std::size_t block = edit.at.block;
        std::size_t index = edit.at.index;
        if (block == blocks_.size()) {
            // Past the bottom: onto the end of the last block.
            if (blocks_.empty()) {
                blocks_.emplace_back();
                summaries_.emplace_back();
            }
            block = blocks_.size() - 1;
            index = blocks_[block].size();
        }
        if (edit.kind == Edit::Remove) {
            removeAt(block, index);
            --below_;
        } else {
            insertAt(block, index, edit.value);
            ++below_;
        }
        touched_.push_back(block);
    }
}

// Splits long blocks, merges short ones into their neighbour, drops empty ones.
void FullyAssociativeOpt::tidy() {
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    // From the bottom up, so that the block indices still to visit stay valid.
    for (std::size_t t = touched_.size(); t-- > 0;) {
        const std::size_t bi = touched_[t];
        if (bi >= blocks_.size()) continue;
        std::vector<std::uint32_t>& v = blocks_[bi];
        if (v.empty()) {
            eraseBlock(bi);
        } else if (v.size() > 2 * kBlock) {
            std::vector<std::uint32_t> upper(v.begin() + static_cast<std::ptrdiff_t>(kBlock), v.end());
            v.resize(kBlock);
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(bi) + 1, std::move(upper));
            summaries_.insert(summaries_.begin() + static_cast<std::ptrdiff_t>(bi) + 1, Summary{});
            summarise(bi);
            summarise(bi + 1);
        } else if (v.size() < kSmall && bi + 1 < blocks_.size() && v.size() + blocks_[bi + 1].size() <= 2 * kBlock) {
            v.insert(v.end(), blocks_[bi + 1].begin(), blocks_[bi + 1].end());
            eraseBlock(bi + 1);
            summarise(bi);
        }
    }
}

}  // namespace sim
