// The OPT stack segment in blocks of fixed places, walked on a tree of bounds.
#include "simulator/engines/OptBlockStack.h"

#include <algorithm>

namespace sim {

OptBlockStack::OptBlockStack(std::uint64_t room) : room_(room) {}

std::uint64_t OptBlockStack::bytes() const {
    std::uint64_t values = places_.capacity();
    for (const Level& l : levels_) values += l.most.capacity() + l.least.capacity();
    return values * sizeof(std::uint32_t);
}

void OptBlockStack::bound(std::size_t level, std::size_t node) {
    const Level& below = levels_[level - 1];
    levels_[level].most[node] = opthead::bounds(below.most.data() + node * kFan).most;
    levels_[level].least[node] = opthead::bounds(below.least.data() + node * kFan).lowLess1 + 1;
}

bool OptBlockStack::walk(std::size_t level, std::size_t node, std::uint32_t time, std::uint32_t& carried,
                         std::uint64_t& at) {
    if (level == 0) {
        Level& blocks = levels_[0];
        std::uint32_t* const places = places_.data() + node * kFan;
        // The line is here just where the block's earliest value is its time.
        if (blocks.least[node] == time) {
            const opthead::Step step = opthead::step<true>(places, time, carried);
            blocks.most[node] = step.bounds.most;
            blocks.least[node] = step.bounds.lowLess1 + 1;
            at = node * kFan + step.at;
            return true;
        }
        const opthead::Step step = opthead::step<true, false>(places, time, carried);
        carried = step.out;
        blocks.most[node] = step.bounds.most;
        blocks.least[node] = step.bounds.lowLess1 + 1;
        return false;
    }
    const Level& below = levels_[level - 1];
    bool found = false;
    for (std::size_t c = node * kFan; c < (node + 1) * kFan; ++c) {
        if (below.least[c] != time && below.most[c] <= carried) continue;
        if ((found = walk(level - 1, c, time, carried, at))) break;
    }
    bound(level, node);
    return found;
}

void OptBlockStack::growBlock() {
    places_.resize(places_.size() + kFan, 0);
    // Nodes each level needs, in whole runs of kFan, up to a level of one run.
    std::size_t need = places_.size() / kFan;
    for (std::size_t k = 0;; ++k) {
        const std::size_t padded = (need + kFan - 1) / kFan * kFan;
        if (k == levels_.size()) {
            levels_.push_back(Level{std::vector<std::uint32_t>(padded, 0), std::vector<std::uint32_t>(padded, 0)});
            // A new top over the old one: its first nodes stand for what is held already.
            if (k > 0)
                for (std::size_t n = 0; n < need; ++n) bound(k, n);
        } else if (levels_[k].most.size() < padded) {
            levels_[k].most.resize(padded, 0);
            levels_[k].least.resize(padded, 0);
        }
        if (padded == kFan) break;
        need = padded / kFan;
    }
}

std::uint64_t OptBlockStack::reference(std::uint32_t time, std::uint32_t carried, std::uint32_t& spill, bool& spilled) {
    spilled = false;
    if (!levels_.empty()) {
        const std::size_t top = levels_.size() - 1;
        const Level& nodes = levels_[top];
        // Every value here is a next use not before `time`, so the earliest
        // less one is time - 1 just where the line is here. `time` is never 0
        // (a reference that reaches a segment has a line above it), so nodes
        // past the last, whose earliest reads 0, are never walked.
        const bool lineHere = opthead::bounds(nodes.least.data()).lowLess1 == time - 1;
        if (lineHere || opthead::bounds(nodes.most.data()).most > carried) {
            std::uint64_t at = kAbsent;
            for (std::size_t c = 0; c < kFan; ++c) {
                if (nodes.least[c] != time && nodes.most[c] <= carried) continue;
                if (walk(top, c, time, carried, at)) return at;
            }
        }
    }
    if (size_ == room_) {
        spill = carried;
        spilled = true;
        return kAbsent;
    }
    // The line is not here and there is room: what is carried takes the next
    // place, in a new block when the last is full; so memory follows the lines held.
    const std::size_t at = static_cast<std::size_t>(size_++);
    if (at == places_.size()) growBlock();
    places_[at] = carried;
    Level& blocks = levels_[0];
    const std::size_t block = at / kFan;
    blocks.most[block] = std::max(blocks.most[block], carried);
    if (carried - 1 < blocks.least[block] - 1) blocks.least[block] = carried;
    for (std::size_t k = 1, node = block / kFan; k < levels_.size(); ++k, node /= kFan) bound(k, node);
    return kAbsent;
}

}  // namespace sim
