// The fully associative OPT stack below its top, as a sequence of next-use
// times in a B-tree: leaves of values, inner nodes with a summary per child
// (values, least, greatest, first, last, whether they rise throughout).
//
// A reference at time t finds its line as the value t (every value in the
// stack is a next use not before t, and only that line's is t), and moves the
// chain of ever later next uses above it one link down. The summaries let the
// walk pass over a whole subtree where nothing moves (no value above the
// chain's last link) or where the chain runs on through every value (a rising
// run above the last link), so its cost follows the number of gaps in the
// chain times the height of the tree, not the depth it reaches. Moving a run of
// links by one place is an insertion at its head and a removal at its tail.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class OptStack {
public:
    // Keeps at most `room` values; a value carried below them is dropped.
    explicit OptStack(std::uint64_t room);

    // Moves the chain above the value `time`, carrying `carried` in at its
    // head (the value from above), and takes `time` out. Returns the place of
    // `time` (0 for the first value), or kAbsent: then the stack grows by one
    // value, and when that is beyond its room the bottom value is carried out
    // into `spill` and `spilled` set, for whatever lies below.
    std::uint64_t reference(std::uint32_t time, std::uint32_t carried, std::uint32_t& spill, bool& spilled);
    static constexpr std::uint64_t kAbsent = ~std::uint64_t{0};

    std::uint64_t size() const { return size_; }
    // Bytes held by the nodes, for the engine's memory checks.
    std::uint64_t bytes() const;

private:
    static constexpr unsigned kLeafMost = 32;  // split beyond this
    static constexpr unsigned kLeafLeast = 8;  // joined with a neighbour below this
    static constexpr unsigned kLeafRoom = 64;  // one reference adds at most half a leaf and two
    static constexpr unsigned kFan = 32;
    static constexpr unsigned kFanLeast = 8;

    struct Summary {
        std::uint32_t count = 0, least = 0xFFFFFFFFu, greatest = 0, first = 0, last = 0;
        bool rising = true;  // strictly, from first to last
    };
    struct Leaf {
        std::uint32_t size = 0;
        std::uint32_t parent = 0;
        std::uint32_t slot = 0;  // its index among the parent's children
        bool stale = false;      // its summary in the parent must be worked out afresh
        std::uint32_t values[kLeafRoom];
    };
    struct Inner {
        std::uint32_t size = 0;
        std::uint32_t parent = kNone;
        std::uint32_t slot = 0;
        std::uint32_t level = 1;  // 1: the children are leaves
        std::uint32_t kids[kFan + 1];
        Summary sums[kFan + 1];
    };
    // A change to one leaf, at its index as the walk saw it: applied from the
    // last to the first, each finds its place unmoved by the others.
    struct Edit {
        std::uint32_t leaf;
        std::uint32_t index;
        std::uint32_t value;
        bool insert;  // else remove
    };
    struct Walk {
        std::uint32_t time;
        std::uint32_t link;                       // the chain's last link so far
        bool inRun = false;                       // the place just passed was a link
        bool havePending = false;                 // a link has been met
        std::uint32_t endLeaf = 0, endIndex = 0;  // where the last link met stands
        std::uint64_t at = 0;                     // the place of the next value
        std::uint64_t found = ~std::uint64_t{0};
        std::uint32_t foundLeaf = 0, foundIndex = 0;
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    bool walkInner(std::uint32_t inner, Walk& w);
    bool walkLeaf(std::uint32_t leaf, Walk& w);
    void startRun(Walk& w, std::uint32_t leaf, std::uint32_t index);
    void apply(const Edit& e);
    // The first or last leaf under a child of an inner node.
    std::uint32_t edgeLeaf(const Inner& n, std::uint32_t k, bool last) const;
    void repair(std::uint32_t leaf);
    void splitLeaf(std::uint32_t leaf);
    void joinLeaf(std::uint32_t leaf);
    void splitInner(std::uint32_t inner);
    void joinInner(std::uint32_t inner);
    void refresh(std::uint32_t leaf);
    // Copies all but the count, which the edits keep; false when nothing changed.
    static bool replace(Summary& held, const Summary& fresh);
    Summary summaryOfLeaf(const Leaf& l) const;
    Summary summaryOfInner(const Inner& n) const;
    void insertKid(std::uint32_t parent, std::uint32_t at, std::uint32_t kid, bool kidIsLeaf);
    void removeKid(std::uint32_t parent, std::uint32_t at);
    std::uint32_t newLeaf();
    std::uint32_t newInner();
    void setParent(std::uint32_t kid, bool kidIsLeaf, std::uint32_t parent, std::uint32_t slot);
    void renumber(std::uint32_t parent, std::uint32_t from);

    std::uint64_t room_;
    std::uint64_t size_ = 0;
    std::uint32_t least_ = 0, greatest_ = 0;  // of all values, unless stale_
    bool stale_ = true;
    std::uint32_t root_;
    std::vector<Leaf> leaves_;
    std::vector<Inner> inners_;
    std::vector<std::uint32_t> freeLeaves_, freeInners_;
    std::vector<Edit> edits_;
    std::vector<std::uint32_t> touched_;  // leaves whose summary changed
    std::vector<std::uint32_t> shaped_;   // leaves that may need a split or join
};

}  // namespace sim
