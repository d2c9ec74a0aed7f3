// The OPT stack segment in blocks of fixed places, walked on a tree of bounds.
#include "simulator/engines/OptBlockStack.h"

#include <algorithm>
#include <bit>

#include "simulator/engines/OptNodes.h"
#include "simulator/engines/OptSetStep.h"

namespace sim {

OptBlockStack::OptBlockStack(std::uint64_t room, bool asSets) : room_(room), asSets_(asSets) {}

std::uint64_t OptBlockStack::bytes() const {
    std::uint64_t values = places_.capacity();
    for (const Level& l : levels_) values += l.most.capacity() + l.least.capacity();
    return values * sizeof(std::uint32_t);
}

void OptBlockStack::bound(std::size_t level, std::size_t node) {
    const Level& below = levels_[level - 1];
    levels_[level].most[node] = opthead::nodesLatest(below.most.data() + node * kFan, kFan);
    levels_[level].least[node] = opthead::nodesEarliest(below.least.data() + node * kFan, kFan);
}

namespace {

// The earlier of a node's earliest value (0: it holds none) and `value`.
std::uint32_t earlier(std::uint32_t least, std::uint32_t value) { return value - 1 < least - 1 ? value : least; }

}  // namespace

// Bounds after a walk that `in` went into: where the line was found, its
// time (the earliest value) left and `in` stayed, so only the earliest must
// be looked for again; else `in` stayed and the latest may have gone on.
void OptBlockStack::settle(std::uint32_t& most, std::uint32_t& least, const Level& below, std::size_t first,
                           std::uint32_t span, bool found, std::uint32_t in) {
    if (found) {
        least = opthead::nodesEarliest(below.least.data() + first, span);
        most = std::max(most, in);
    } else {
        most = opthead::nodesLatest(below.most.data() + first, span);
        least = earlier(least, in);
    }
}

// The nodes c .. c + span - 1 of `nodes`, those worth it in order, until the
// line is found. What is carried only grows, so a node worth walking at
// first may no longer be when its turn comes. `time` is never 0 (a reference
// that reaches a segment has a line above it), so nodes not in use, whose
// earliest reads 0, are never worth it.
bool OptBlockStack::walkNodes(std::size_t level, const Level& nodes, std::size_t c, std::uint32_t span,
                              std::uint32_t time, std::uint32_t& carried, std::uint64_t& at) {
    for (std::uint32_t bits = opthead::worth(nodes.most.data() + c, nodes.least.data() + c, span, time, carried); bits;
         bits &= bits - 1) {
        const std::size_t n = c + static_cast<std::size_t>(std::countr_zero(bits));
        if (nodes.least[n] != time && nodes.most[n] <= carried) continue;
        if (walk(level, n, time, carried, at)) return true;
    }
    return false;
}

bool OptBlockStack::walk(std::size_t level, std::size_t node, std::uint32_t time, std::uint32_t& carried,
                         std::uint64_t& at) {
    if (level == 0) {
        Level& blocks = levels_[0];
        std::uint32_t* const places = places_.data() + node * kFan;
        // The line is here just where the block's earliest value is its time.
        if (blocks.least[node] == time) {
            const opthead::Step step = asSets_ ? opthead::setStepFound(places, carried, blocks.most[node])
                                               : opthead::step<true>(places, time, carried);
            blocks.most[node] = step.bounds.most;
            blocks.least[node] = step.bounds.lowLess1 + 1;
            at = node * kFan + (asSets_ ? kFan - 1 : step.at);
            return true;
        }
        // Walked only where a value is later than the one carried.
        // Only the last block may have places not in use.
        const std::uint32_t inUse = static_cast<std::uint32_t>(std::min<std::uint64_t>(kFan, size_ - node * kFan));
        const opthead::Step step = asSets_ ? opthead::setStepPassed(places, inUse, carried, blocks.least[node])
                                           : opthead::step<true, false>(places, time, carried);
        carried = step.out;
        blocks.most[node] = step.bounds.most;
        blocks.least[node] = step.bounds.lowLess1 + 1;
        return false;
    }
    const std::uint32_t in = carried;
    const bool found = walkNodes(level - 1, levels_[level - 1], node * kFan, kFan, time, carried, at);
    settle(levels_[level].most[node], levels_[level].least[node], levels_[level - 1], node * kFan, kFan, found, in);
    return found;
}

void OptBlockStack::growBlock() {
    // As sets, blocks are kept in order, their places not in use last.
    places_.resize(places_.size() + kFan, asSets_ ? opthead::kEmpty : 0);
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
        if (padded == kFan) {
            topSpan_ = static_cast<std::uint32_t>((need + 7) / 8 * 8);
            break;
        }
        need = padded / kFan;
    }
}

std::uint64_t OptBlockStack::reference(std::uint32_t time, std::uint32_t carried, std::uint32_t& spill, bool& spilled) {
    spilled = false;
    // Every value here is a next use not before `time`, so the line is here
    // just where the earliest value is `time`. Unless it is, nothing changes
    // where no value is later than the one carried.
    if (least_ == time || most_ > carried) {
        std::uint64_t at = kAbsent;
        const std::uint32_t in = carried;
        const bool found = walkNodes(levels_.size() - 1, levels_.back(), 0, topSpan_, time, carried, at);
        settle(most_, least_, levels_.back(), 0, topSpan_, found, in);
        if (found) return at;
    }
    if (size_ == room_) {
        spill = carried;
        spilled = true;
        return kAbsent;
    }
    // The line is not here and there is room: what is carried takes the next
    // place, in a new block when the last is full; so memory follows the lines
    // held. It is no earlier than any value here, so a block as a set stays in order.
    const std::size_t at = static_cast<std::size_t>(size_++);
    if (at == places_.size()) growBlock();
    places_[at] = carried;
    Level& blocks = levels_[0];
    const std::size_t block = at / kFan;
    blocks.most[block] = std::max(blocks.most[block], carried);
    if (carried - 1 < blocks.least[block] - 1) blocks.least[block] = carried;
    for (std::size_t k = 1, node = block / kFan; k < levels_.size(); ++k, node /= kFan) bound(k, node);
    most_ = std::max(most_, carried);
    least_ = earlier(least_, carried);
    return kAbsent;
}

}  // namespace sim
