// The B-tree of next-use times under the fully associative OPT stack's top.
#include "simulator/engines/OptStack.h"

#include <algorithm>
#include <cstring>

namespace sim {

OptStack::OptStack(std::uint64_t room) : room_(room) {
    root_ = newInner();
    const std::uint32_t leaf = newLeaf();
    insertKid(root_, 0, leaf, true);
}

std::uint64_t OptStack::bytes() const { return leaves_.capacity() * sizeof(Leaf) + inners_.capacity() * sizeof(Inner); }

std::uint32_t OptStack::newLeaf() {
    if (!freeLeaves_.empty()) {
        const std::uint32_t id = freeLeaves_.back();
        freeLeaves_.pop_back();
        leaves_[id].size = 0;
        return id;
    }
    leaves_.emplace_back();
    return static_cast<std::uint32_t>(leaves_.size() - 1);
}

std::uint32_t OptStack::newInner() {
    if (!freeInners_.empty()) {
        const std::uint32_t id = freeInners_.back();
        freeInners_.pop_back();
        inners_[id] = Inner{};
        return id;
    }
    inners_.emplace_back();
    return static_cast<std::uint32_t>(inners_.size() - 1);
}

void OptStack::setParent(std::uint32_t kid, bool kidIsLeaf, std::uint32_t parent, std::uint32_t slot) {
    if (kidIsLeaf) {
        leaves_[kid].parent = parent;
        leaves_[kid].slot = slot;
    } else {
        inners_[kid].parent = parent;
        inners_[kid].slot = slot;
    }
}

void OptStack::renumber(std::uint32_t parent, std::uint32_t from) {
    const Inner& n = inners_[parent];
    for (std::uint32_t k = from; k < n.size; ++k) setParent(n.kids[k], n.level == 1, parent, k);
}

void OptStack::insertKid(std::uint32_t parent, std::uint32_t at, std::uint32_t kid, bool kidIsLeaf) {
    Inner& n = inners_[parent];
    for (std::uint32_t k = n.size; k > at; --k) {
        n.kids[k] = n.kids[k - 1];
        n.sums[k] = n.sums[k - 1];
    }
    n.kids[at] = kid;
    n.sums[at] = kidIsLeaf ? summaryOfLeaf(leaves_[kid]) : summaryOfInner(inners_[kid]);
    ++n.size;
    renumber(parent, at);
}

void OptStack::removeKid(std::uint32_t parent, std::uint32_t at) {
    Inner& n = inners_[parent];
    for (std::uint32_t k = at; k + 1 < n.size; ++k) {
        n.kids[k] = n.kids[k + 1];
        n.sums[k] = n.sums[k + 1];
    }
    --n.size;
    renumber(parent, at);
}

OptStack::Summary OptStack::summaryOfLeaf(const Leaf& l) const {
    Summary s;
    s.count = l.size;
    if (l.size == 0) return s;
    // Three plain loops over the values, which the compiler turns into vector code.
    const std::uint32_t* const v = l.values;
    const std::uint32_t n = l.size;
    std::uint32_t least = v[0], greatest = v[0], falls = 0;
    for (std::uint32_t k = 1; k < n; ++k) least = std::min(least, v[k]);
    for (std::uint32_t k = 1; k < n; ++k) greatest = std::max(greatest, v[k]);
    for (std::uint32_t k = 1; k < n; ++k) falls |= v[k] <= v[k - 1];
    s.least = least;
    s.greatest = greatest;
    s.first = v[0];
    s.last = v[n - 1];
    s.rising = falls == 0;
    return s;
}

OptStack::Summary OptStack::summaryOfInner(const Inner& n) const {
    Summary s;
    bool any = false;
    for (std::uint32_t k = 0; k < n.size; ++k) {
        const Summary& c = n.sums[k];
        if (c.count == 0) continue;  // only an empty last leaf of an empty stack
        s.count += c.count;
        s.least = std::min(s.least, c.least);
        s.greatest = std::max(s.greatest, c.greatest);
        s.rising = s.rising && c.rising && (!any || c.first > s.last);
        if (!any) s.first = c.first;
        s.last = c.last;
        any = true;
    }
    return s;
}

// ---- The walk down the stack ----

void OptStack::startRun(Walk& w, std::uint32_t leaf, std::uint32_t index) {
    // The link before the gap (or the old top) moves down to just before this one.
    if (w.havePending) edits_.push_back({w.endLeaf, w.endIndex, 0, false});
    edits_.push_back({leaf, index, w.link, true});
    w.havePending = true;
    w.inRun = true;
}

bool OptStack::walkLeaf(std::uint32_t leaf, Walk& w) {
    const Leaf& l = leaves_[leaf];
    const std::uint32_t* const v = l.values;
    const std::uint32_t n = l.size;
    for (std::uint32_t k = 0; k < n;) {
        if (!w.inRun) {
            // Across the gap to the next link or the line: as every value is at
            // least the time and the link is later, one comparison tells both.
            const std::uint32_t from = w.time + 1, span = w.link - w.time;
            while (k + 8 <= n) {
                bool any = false;
                for (std::uint32_t j = 0; j < 8; ++j) any |= v[k + j] - from >= span;
                if (any) break;
                k += 8;
            }
            while (k < n && v[k] - from < span) ++k;
            if (k == n) break;
        }
        const std::uint32_t x = v[k];
        if (x == w.time) {
            w.found = w.at + k;
            w.foundLeaf = leaf;
            w.foundIndex = k;
            return true;
        }
        if (x > w.link) {
            if (!w.inRun) startRun(w, leaf, k);
            w.link = x;
            w.endLeaf = leaf;
            w.endIndex = k;
        } else {
            w.inRun = false;
        }
        ++k;
    }
    w.at += n;
    return false;
}

std::uint32_t OptStack::edgeLeaf(const Inner& n, std::uint32_t k, bool last) const {
    const Inner* node = &n;
    while (node->level > 1) {
        const Inner& down = inners_[node->kids[k]];
        k = last ? down.size - 1 : 0;
        node = &down;
    }
    return node->kids[k];
}

bool OptStack::walkInner(std::uint32_t inner, Walk& w) {
    const Inner& n = inners_[inner];
    for (std::uint32_t k = 0; k < n.size; ++k) {
        const Summary& s = n.sums[k];
        if (s.count == 0) continue;
        if (s.least > w.time) {
            // Not the line's subtree: pass over it where nothing in it moves,
            // or where the chain runs through all of it.
            if (!w.inRun && s.greatest <= w.link) {
                w.at += s.count;
                continue;
            }
            if (s.rising && s.first > w.link) {
                if (!w.inRun) startRun(w, edgeLeaf(n, k, false), 0);
                w.link = s.last;
                w.endLeaf = edgeLeaf(n, k, true);
                w.endIndex = leaves_[w.endLeaf].size - 1;
                w.at += s.count;
                continue;
            }
        }
        if (n.level == 1 ? walkLeaf(n.kids[k], w) : walkInner(n.kids[k], w)) return true;
    }
    return false;
}

std::uint64_t OptStack::reference(std::uint32_t time, std::uint32_t carried, std::uint32_t& spill, bool& spilled) {
    // Most often what comes down is later than every value here, and the line
    // is not here: then nothing moves, and it goes on down as it came.
    if (stale_) {
        const Inner& root = inners_[root_];
        least_ = 0xFFFFFFFFu;
        greatest_ = 0;
        for (std::uint32_t k = 0; k < root.size; ++k) {
            least_ = std::min(least_, root.sums[k].least);
            greatest_ = std::max(greatest_, root.sums[k].greatest);
        }
        stale_ = false;
    }
    if (size_ == room_ && least_ > time && greatest_ <= carried && size_ > 0) {
        spill = carried;
        spilled = true;
        return kAbsent;
    }
    stale_ = true;
    edits_.clear();
    Walk w;
    w.time = time;
    w.link = carried;
    const bool found = walkInner(root_, w);
    std::uint32_t placeLeaf = w.foundLeaf, placeIndex = w.foundIndex;
    if (!found) {
        placeLeaf = edgeLeaf(inners_[root_], inners_[root_].size - 1, true);
        placeIndex = leaves_[placeLeaf].size;
    }
    // The last link goes into the line's place when a gap lies between, else
    // the run before the line just closes up over it.
    if (!w.inRun) {
        if (w.havePending) edits_.push_back({w.endLeaf, w.endIndex, 0, false});
        edits_.push_back({placeLeaf, placeIndex, w.link, true});
    }
    if (found) edits_.push_back({placeLeaf, placeIndex, 0, false});
    const std::uint64_t place = found ? w.found : kAbsent;
    for (std::size_t e = edits_.size(); e-- > 0;) apply(edits_[e]);
    spilled = size_ > room_;
    if (spilled) {
        const std::uint32_t last = edgeLeaf(inners_[root_], inners_[root_].size - 1, true);
        spill = leaves_[last].values[leaves_[last].size - 1];
        apply({last, leaves_[last].size - 1, 0, false});
    }
    // Summaries first (they are what the joins and splits copy), then the shape.
    for (std::size_t t = 0; t < touched_.size(); ++t) {
        const std::uint32_t leaf = touched_[t];
        if (std::find(touched_.begin(), touched_.begin() + t, leaf) == touched_.begin() + t) refresh(leaf);
    }
    touched_.insert(touched_.end(), shaped_.begin(), shaped_.end());
    for (std::size_t t = touched_.size(); t-- > 0;) repair(touched_[t]);
    touched_.clear();
    shaped_.clear();
    return place;
}

// ---- Edits ----

// The leaf's summary in its parent follows each edit where that is cheap: an
// insertion, or a removal of neither the least nor the greatest value (what is
// left of a rising leaf still rises; one that did not rise is left so, which
// only costs the walk a look inside). Otherwise the leaf is marked stale.
void OptStack::apply(const Edit& e) {
    Leaf& l = leaves_[e.leaf];
    Summary& s = inners_[l.parent].sums[l.slot];
    const Summary before = s;
    std::uint32_t* const v = l.values;
    if (e.insert) {
        std::memmove(v + e.index + 1, v + e.index, (l.size - e.index) * sizeof(std::uint32_t));
        v[e.index] = e.value;
        ++l.size;
        ++size_;
        if (l.size == 1) {
            s.least = s.greatest = e.value;
            s.rising = true;
        } else {
            s.least = std::min(s.least, e.value);
            s.greatest = std::max(s.greatest, e.value);
            s.rising = s.rising && (e.index == 0 || v[e.index - 1] < e.value) &&
                       (e.index + 1 == l.size || e.value < v[e.index + 1]);
        }
    } else {
        const std::uint32_t gone = v[e.index];
        std::memmove(v + e.index, v + e.index + 1, (l.size - e.index - 1) * sizeof(std::uint32_t));
        --l.size;
        --size_;
        if (l.size == 0) {
            s = Summary{};
        } else if (gone == s.least || gone == s.greatest) {
            l.stale = true;
        }
    }
    if (l.size) {
        s.first = v[0];
        s.last = v[l.size - 1];
    }
    // The counts above at once; the rest of the summaries when all edits are done.
    std::uint32_t parent = l.parent, slot = l.slot;
    s.count = l.size;
    for (slot = inners_[parent].slot, parent = inners_[parent].parent; parent != kNone;) {
        Inner& n = inners_[parent];
        n.sums[slot].count += e.insert ? 1 : ~0u;
        slot = n.slot;
        parent = n.parent;
    }
    const bool changed = l.stale || before.least != s.least || before.greatest != s.greatest ||
                         before.first != s.first || before.last != s.last || before.rising != s.rising;
    if (changed)
        touched_.push_back(e.leaf);
    else if (l.size > kLeafMost || l.size < kLeafLeast)
        shaped_.push_back(e.leaf);
}

// The summaries of a leaf and of everything above it.
// Stops where a summary comes out as it was: nothing above it changes then.
void OptStack::refresh(std::uint32_t leaf) {
    Leaf& l = leaves_[leaf];
    const std::uint32_t parent = l.parent;
    if (l.stale) {
        l.stale = false;
        inners_[parent].sums[l.slot] = summaryOfLeaf(l);
    }
    for (std::uint32_t node = parent; inners_[node].parent != kNone; node = inners_[node].parent) {
        const std::uint32_t up = inners_[node].parent;
        if (!replace(inners_[up].sums[inners_[node].slot], summaryOfInner(inners_[node]))) return;
    }
}

bool OptStack::replace(Summary& held, const Summary& fresh) {
    if (held.least == fresh.least && held.greatest == fresh.greatest && held.first == fresh.first &&
        held.last == fresh.last && held.rising == fresh.rising)
        return false;
    const std::uint32_t count = held.count;
    held = fresh;
    held.count = count;
    return true;
}

// Keeps every leaf between its least and most values (but for a stack too
// small for that), every inner node between its least and most children.
void OptStack::repair(std::uint32_t leaf) {
    const Leaf& l = leaves_[leaf];
    if (l.parent == kNone) return;  // freed by a join earlier in this repair
    if (l.size > kLeafMost)
        splitLeaf(leaf);
    else if (l.size < kLeafLeast)
        joinLeaf(leaf);
}

void OptStack::splitLeaf(std::uint32_t leaf) {
    const std::uint32_t fresh = newLeaf();
    Leaf& l = leaves_[leaf];
    Leaf& f = leaves_[fresh];
    const std::uint32_t keep = l.size / 2;
    f.size = l.size - keep;
    std::memcpy(f.values, l.values + keep, f.size * sizeof(std::uint32_t));
    l.size = keep;
    const std::uint32_t parent = l.parent;
    const std::uint32_t at = leaves_[leaf].slot;
    inners_[parent].sums[at] = summaryOfLeaf(l);
    insertKid(parent, at + 1, fresh, true);
    if (inners_[parent].size > kFan) splitInner(parent);
}

void OptStack::joinLeaf(std::uint32_t leaf) {
    const std::uint32_t parent = leaves_[leaf].parent;
    Inner& n = inners_[parent];
    if (n.size < 2) {
        if (n.parent == kNone) return;  // the only leaf: any size will do
        joinInner(parent);              // a lone leaf under a small node: join the nodes first
        return;
    }
    const std::uint32_t at = leaves_[leaf].slot;
    const std::uint32_t left = at + 1 < n.size ? at : at - 1;  // join with the right neighbour, or the left
    const std::uint32_t a = n.kids[left], b = n.kids[left + 1];
    Leaf& la = leaves_[a];
    Leaf& lb = leaves_[b];
    if (la.size + lb.size <= kLeafMost) {
        std::memcpy(la.values + la.size, lb.values, lb.size * sizeof(std::uint32_t));
        la.size += lb.size;
        lb.parent = kNone;
        freeLeaves_.push_back(b);
        removeKid(parent, left + 1);
    } else {
        // Share out evenly.
        std::uint32_t all[2 * kLeafRoom];
        std::memcpy(all, la.values, la.size * sizeof(std::uint32_t));
        std::memcpy(all + la.size, lb.values, lb.size * sizeof(std::uint32_t));
        const std::uint32_t total = la.size + lb.size;
        la.size = total / 2;
        lb.size = total - la.size;
        std::memcpy(la.values, all, la.size * sizeof(std::uint32_t));
        std::memcpy(lb.values, all + la.size, lb.size * sizeof(std::uint32_t));
        inners_[parent].sums[left + 1] = summaryOfLeaf(lb);
    }
    inners_[parent].sums[left] = summaryOfLeaf(la);
    if (inners_[parent].size < kFanLeast) joinInner(parent);
}

void OptStack::splitInner(std::uint32_t inner) {
    const std::uint32_t fresh = newInner();
    Inner& n = inners_[inner];
    Inner& f = inners_[fresh];
    f.level = n.level;
    const std::uint32_t keep = n.size / 2;
    for (std::uint32_t k = keep; k < n.size; ++k) {
        f.kids[f.size] = n.kids[k];
        f.sums[f.size] = n.sums[k];
        setParent(n.kids[k], n.level == 1, fresh, f.size);
        ++f.size;
    }
    n.size = keep;
    if (n.parent == kNone) {
        // A new root above both.
        const std::uint32_t root = newInner();
        inners_[root].level = inners_[inner].level + 1;
        insertKid(root, 0, inner, false);
        insertKid(root, 1, fresh, false);
        root_ = root;
        return;
    }
    const std::uint32_t parent = inners_[inner].parent;
    const std::uint32_t at = inners_[inner].slot;
    inners_[parent].sums[at] = summaryOfInner(inners_[inner]);
    insertKid(parent, at + 1, fresh, false);
    if (inners_[parent].size > kFan) splitInner(parent);
}

void OptStack::joinInner(std::uint32_t inner) {
    const std::uint32_t parent = inners_[inner].parent;
    if (parent == kNone) {
        // A root with one inner child gives way to it.
        if (inners_[inner].size == 1 && inners_[inner].level > 1) {
            root_ = inners_[inner].kids[0];
            inners_[root_].parent = kNone;
            inners_[inner].parent = kNone;
            freeInners_.push_back(inner);
        }
        return;
    }
    Inner& p = inners_[parent];
    if (p.size < 2) return joinInner(parent);
    const std::uint32_t at = inners_[inner].slot;
    const std::uint32_t left = at + 1 < p.size ? at : at - 1;
    const std::uint32_t a = p.kids[left], b = p.kids[left + 1];
    Inner& na = inners_[a];
    Inner& nb = inners_[b];
    const bool leaves = na.level == 1;
    if (na.size + nb.size <= kFan) {
        for (std::uint32_t k = 0; k < nb.size; ++k) {
            na.kids[na.size] = nb.kids[k];
            na.sums[na.size] = nb.sums[k];
            setParent(nb.kids[k], leaves, a, na.size);
            ++na.size;
        }
        nb.size = 0;
        nb.parent = kNone;
        freeInners_.push_back(b);
        removeKid(parent, left + 1);
    } else {
        // Move kids from the fuller to the emptier until they are even.
        while (na.size + 1 < nb.size) {
            insertKid(a, na.size, nb.kids[0], leaves);
            na.sums[na.size - 1] = nb.sums[0];
            removeKid(b, 0);
        }
        while (nb.size + 1 < na.size) {
            insertKid(b, 0, na.kids[na.size - 1], leaves);
            nb.sums[0] = na.sums[na.size - 1];
            removeKid(a, na.size - 1);
        }
        inners_[parent].sums[left + 1] = summaryOfInner(nb);
    }
    inners_[parent].sums[left] = summaryOfInner(na);
    if (inners_[parent].size < kFanLeast) joinInner(parent);
}

}  // namespace sim
