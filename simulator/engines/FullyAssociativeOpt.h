// OPT stack distances of one fully associative stack, for every cache size at once.
//
// The stack holds only next-use times, not lines: the line of reference t was
// stored with next use t, and no other line has that time, so its place is the
// place of the value t (and its absence means a miss of every cache).
//
// A reference puts its line on top and carries the old top down: wherever a
// value is later than the one carried, they change places, until the line's
// old place takes what is carried. What happens below a place depends only on
// the reference and on the value carried across it, never the other way, so
// the stack is cut by depth into pieces that run one after the other like a
// pipeline, each stage on a thread of the run's pool as its blocks come: the
// top and a head of kHead places, a plain array walked without branches
// (OptHead), where most references find their line; then segments of fixed
// places in blocks (OptBlockStack), each deeper than the one before, which
// hand what they carry out of their bottom to the next.
//
// When every size read off the stack is a whole number of blocks of kHead
// places, the head and the blocks are kept as sets (OptSetStep): hits count
// at the deepest place of their block, which is all those sizes need. Each
// set is kept in order of its values (OptSortedHead, OptSortedBlock), which
// is not the order of the stack but finds the line and the latest value at
// its ends. The first blocks below the head are then chains of their own
// (OptSetChain), walked without bounds, each the first stages' whole work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/engines/OptBlockStack.h"
#include "simulator/engines/OptHead.h"
#include "simulator/engines/OptSetChain.h"
#include "simulator/platform/Platform.h"
#include "simulator/platform/TaskPool.h"

namespace sim {

class FullyAssociativeOpt : public Engine {
public:
    // The stack keeps mostLines places; a value carried below them leaves every
    // cache. pool: where the stages below the head run, of whose threads
    // `helpers` are free for this engine; with no pool, or no helper, all is
    // done on the feeding thread. firstSegment: places of the first segment
    // (0: its own choice). granule: every size that will be read off the
    // histogram is a multiple of it; with a multiple of kHead, depths within a
    // block of kHead places are not told apart.
    explicit FullyAssociativeOpt(std::uint64_t mostLines, platform::TaskPool* pool = nullptr, unsigned helpers = 0,
                                 std::uint64_t firstSegment = 0, std::uint64_t granule = 1);
    ~FullyAssociativeOpt() override;
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;
    void finish() override;

    static constexpr std::uint32_t kHead = opthead::kPlaces;
    // As sets, the next uses of "never": this value and above, each one once.
    static constexpr std::uint32_t kNeverFrom = 0x80000000u;

private:
    // A reference that went past the head, and the value carried out of it.
    struct Pass {
        std::uint32_t time, carried;
    };
    // Segments and stages are worked on by threads of their own: each one on
    // cache lines of its own, so that no thread's writes evict another's data.
    static constexpr std::size_t kApart = platform::kApartBytes;
    // Chains at most: the first stages below the head, where nearly every pass changes every block.
    static constexpr std::uint64_t kChains = 2;
    struct alignas(kApart) Segment {
        std::uint64_t depth;  // of its first place
        OptBlockStack stack;
    };
    // As sets, the first blocks below the head, and the lines found in each.
    struct alignas(kApart) Chain {
        std::uint64_t depth;  // of its first place
        OptSetChain chain;
        std::uint64_t hits[OptSetChain::kBlocks] = {};
    };
    // Chains, then segments, fed in turn by one thread, with hits counted from its first depth.
    struct alignas(kApart) Stage {
        std::vector<std::unique_ptr<Chain>> chains;
        std::vector<std::unique_ptr<Segment>> segments;
        std::uint64_t depth = 0;
        std::vector<std::uint64_t> hits;
        // Blocks of passes waiting for this stage, and the task that takes them in turn.
        std::deque<std::vector<Pass>> waiting;
        std::atomic<std::size_t> queued{0};  // waiting.size(), for a look without the lock
        platform::TaskPool::Handle task;
        bool running = false;
    };

    void count(std::vector<std::uint64_t>& hits, std::uint64_t index);
    template <typename Head>
    void runHead(Head& head, const std::uint32_t* nextUse, std::size_t count);
    template <typename Head>
    void runSetHead(Head& head, const std::uint32_t* nextUse, std::size_t count);
#ifdef SIM_OPT_HEAD_AVX2
    void runHeadWide(const std::uint32_t* nextUse, std::size_t count);
    void runSetHeadWide(const std::uint32_t* nextUse, std::size_t count);
    void runSetHead512(const std::uint32_t* nextUse, std::size_t count);
#endif
    // Through the stage's chain and segments, or its segments alone: true
    // with what goes on to the next stage.
    bool pass(Stage& stage, Pass& p);
    bool passSegments(Stage& stage, Pass& p);
    void hand(std::size_t stage, std::vector<Pass> block);
    void drain(std::size_t stage);
    // Until the stage has taken every block handed to it.
    void settle(std::size_t stage);

    std::uint64_t capacity_;
    bool asSets_;  // blocks of kHead places kept as sets, the head one of them
    std::uint32_t top_ = 0;
    bool haveTop_ = false;
    std::uint32_t headRoom_;                  // places of the exact head the capacity allows
    std::uint32_t headSize_ = 0;              // places of the exact head in use
    std::uint32_t head_[kHead] = {};          // as sets: in order, places not in use last
    std::uint64_t headHits_[kHead + 1] = {};  // at the top and each place of the head
    std::uint32_t time_ = 0;                  // index of the next reference
    std::vector<std::unique_ptr<Stage>> stages_;
    std::vector<Pass> passes_;  // the first passed_ went past the head in the last block
    std::size_t passed_ = 0;
    platform::TaskPool* pool_;
    // Read over and over by threads that linger, each on a line of its own,
    // away from the members the head writes for every reference: a write to
    // a line that others read takes it from all of them, and the head waits
    // for that each time. inFlight_: blocks handed to stages and not yet
    // taken, changed under the lock.
    alignas(kApart) std::atomic<bool> finishing_{false};  // the head is done: stages linger no more
    alignas(kApart) std::atomic<std::size_t> inFlight_{0};
    alignas(kApart) std::vector<std::vector<Pass>> spare_;  // blocks the stages are done with
    std::exception_ptr error_;                              // what a stage threw
    std::mutex mutex_;
    std::condition_variable taken_;  // a stage took a block, or failed
};

}  // namespace sim
