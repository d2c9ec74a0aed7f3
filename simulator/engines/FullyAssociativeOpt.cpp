// The fully associative OPT stack as a top value, a head array and a pipeline of OptBlockStack segments.
#include "simulator/engines/FullyAssociativeOpt.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "simulator/engines/OptSortedHead.h"
#include "simulator/platform/Platform.h"

namespace sim {
namespace {

constexpr double kWorkGrowth = 1.35;       // see segmentLayout
constexpr std::uint64_t kShallowest = 96;  // see the constructor
// Blocks in hand a stage at most. With one each and two more, a stage that
// lost its core for a while held up every other, as nothing was queued for
// those below it: fa default OPT on 100M references took 1.11 s (median of
// 7) where three a stage took 0.96 s; a block is 48 KiB.
constexpr std::size_t kBlocksPerStage = 3;
// Passes handed on at a time: few enough that a block stays in the caches
// between the thread that writes it and the one that reads it next, and
// that the blocks held by busy stages take little memory.
constexpr std::size_t kHandedPasses = 6144;
// How long a thread of the pipeline that has nothing to do looks for work
// before it sleeps, or its task ends. A thread that sleeps takes longer to
// wake than a block's work, and every stage below it would wait with it.
constexpr std::chrono::microseconds kLinger{200};

// Whether `ready` came true within kLinger.
template <class Ready>
bool linger(Ready ready) {
    return platform::spinUntil(ready, kLinger);
}

// Places of the segments below the `top` places of the top and the head
// (and the chains), down to `places` more (whole units), one for each of
// `stages` (at least one). The slowest stage sets the pace of the pipeline,
// so the stages should have as much to do as each other. A deeper segment
// takes fewer passes, but each costs it more, and the more so the deeper it
// lies: in a fully associative OPT run of 100M references with locality, the
// work of the segments above depth d grew as ln(d / top) to the power
// kWorkGrowth; as sets below the chains, as ln(d)^2 - ln(top)^2 (the busy
// time of the stages then stayed within 0.43-0.55 s, where the first rule
// gave 0.52-0.81 s). So the k-th of n segments ends where that reaches k / n
// of the whole. `first` (0: none) asks for the first segment's size; the
// others share the rest so.
std::vector<std::uint64_t> segmentLayout(std::uint64_t top, std::uint64_t places, std::uint64_t first, unsigned stages,
                                         std::uint64_t unit, bool belowChains) {
    std::vector<std::uint64_t> sizes;
    std::uint64_t done = 0;
    if (first && places) {
        sizes.push_back(std::min(places, (first + unit - 1) / unit * unit));
        done = sizes.back();
        stages = stages > 1 ? stages - 1 : 1;
    }
    const double from = static_cast<double>(top + done);
    const double span = std::log(static_cast<double>(top + places) / from);
    const double low = std::log(from), high = std::log(static_cast<double>(top + places));
    for (unsigned k = 1; done < places; ++k) {
        std::uint64_t end = places;
        if (k < stages) {
            const double share = double(k) / stages;
            const double depth = belowChains ? std::exp(std::sqrt(low * low + share * (high * high - low * low)))
                                             : from * std::exp(span * std::pow(share, 1 / kWorkGrowth));
            end = static_cast<std::uint64_t>(depth) - top;
            end = std::min(places, std::max(done + unit, (end + unit / 2) / unit * unit));
        }
        sizes.push_back(end - done);
        done = end;
    }
    return sizes;
}

}  // namespace

FullyAssociativeOpt::FullyAssociativeOpt(std::uint64_t mostLines, platform::TaskPool* pool, unsigned helpers,
                                         std::uint64_t firstSegment, std::uint64_t granule)
    : capacity_(mostLines),
      asSets_(granule % kHead == 0 && mostLines % kHead == 0),
      headRoom_(static_cast<std::uint32_t>(std::min<std::uint64_t>(kHead, mostLines ? mostLines - 1 : 0))),
      pool_(helpers ? pool : nullptr) {
    if (asSets_) std::fill(std::begin(head_), std::end(head_), opthead::kEmpty);
    const unsigned most = pool_ ? helpers : 1;
    // As sets, chains of blocks below the head, as many as the stack is deep
    // enough for, each on a stage of its own when there are helpers (and one
    // left for the segments below).
    std::uint64_t chains = 0;
    if (asSets_ && mostLines > kHead)
        chains = std::min<std::uint64_t>(kChains, (mostLines - kHead) / OptSetChain::kPlaces);
    if (most > 1) chains = std::min<std::uint64_t>(chains, most - 1);
    // Segments below the top and the head (as sets: the head and the chains) down to the largest cache.
    std::vector<std::unique_ptr<Segment>> segments;
    const std::uint64_t above = (asSets_ ? kHead : kHead + 1) + chains * OptSetChain::kPlaces;
    const std::uint64_t places = mostLines > above ? mostLines - above : 0;
    // A segment a stage. On one stage alone, as many as doubling from
    // kShallowest places makes: there small segments at the top spare the
    // many passes that end there the walk down a deep one's tree of bounds
    // (beside other stages, more segments a stage made the runs slower).
    const bool chainsAlone = chains && most > 1;
    const unsigned segmentStages = chainsAlone ? most - static_cast<unsigned>(chains) : most;
    unsigned count = segmentStages;
    if (most == 1)
        while (kShallowest * ((std::uint64_t{1} << count) - 1) < places && count < 40) ++count;
    std::uint64_t done = 0;
    for (const std::uint64_t room :
         segmentLayout(above, places, firstSegment, count, asSets_ ? kHead : 1, chainsAlone)) {
        segments.push_back(std::unique_ptr<Segment>(new Segment{above + 1 + done, OptBlockStack(room, asSets_)}));
        done += room;
    }
    // The chains first, each alone or all with the segments of the one
    // stage; the segments shared out alike, in order, as they have about as
    // much work each.
    for (std::uint64_t k = 0; k < chains; ++k) {
        if (chainsAlone || stages_.empty()) {
            stages_.push_back(std::make_unique<Stage>());
            stages_.back()->depth = kHead + 1 + k * OptSetChain::kPlaces;
        }
        stages_.back()->chains.push_back(std::make_unique<Chain>());
        stages_.back()->chains.back()->depth = kHead + 1 + k * OptSetChain::kPlaces;
    }
    const std::size_t first = chainsAlone ? stages_.size() : 0;
    const std::size_t stages = std::max<std::size_t>(1, std::min<std::size_t>(segmentStages, segments.size()));
    for (std::size_t k = 0; k < segments.size(); ++k) {
        if (k * stages / segments.size() == stages_.size() - first) {
            stages_.push_back(std::make_unique<Stage>());
            stages_.back()->depth = segments[k]->depth;
        }
        stages_.back()->segments.push_back(std::move(segments[k]));
    }
}

FullyAssociativeOpt::~FullyAssociativeOpt() {
    if (!pool_) return;
    // After a failure: no task may still run on the stages.
    for (auto& s : stages_) {
        platform::TaskPool::Handle task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            s->waiting.clear();
            s->queued.store(0);
            task = s->task;
        }
        if (task) pool_->withdraw(task);
    }
}

// Index depth - 1 of the stage's own counts; they grow with the deepest hit, never past the stack.
void FullyAssociativeOpt::count(std::vector<std::uint64_t>& hits, std::uint64_t index) {
    if (index >= hits.size())
        hits.resize(static_cast<std::size_t>(
                        std::min<std::uint64_t>(capacity_, std::max<std::uint64_t>(index + 1, 2 * hits.size()))),
                    0);
    ++hits[index];
}

bool FullyAssociativeOpt::pass(Stage& stage, Pass& p) {
    for (const auto& c : stage.chains) {
        const std::uint32_t found = c->chain.pass(p.time, p.carried);
        if (found < OptSetChain::kBlocks) {
            ++c->hits[found];
            return false;
        }
    }
    return passSegments(stage, p);
}

bool FullyAssociativeOpt::passSegments(Stage& stage, Pass& p) {
    for (const auto& segment : stage.segments) {
        bool spilled = false;
        std::uint32_t spill = 0;
        const std::uint64_t place = segment->stack.reference(p.time, p.carried, spill, spilled);
        if (place != OptBlockStack::kAbsent) {
            count(stage.hits, segment->depth + place - stage.depth);
            return false;
        }
        if (!spilled) return false;  // the stack ends in this segment: a miss
        p.carried = spill;
    }
    return true;  // past the segment's bottom: on to the next stage, or out of every cache
}

void FullyAssociativeOpt::hand(std::size_t stage, std::vector<Pass> block) {
    Stage& s = *stages_[stage];
    std::lock_guard<std::mutex> lock(mutex_);
    // After a failure a stage's stack may be half changed: no block goes to any stage again.
    if (error_) std::rethrow_exception(error_);
    s.waiting.push_back(std::move(block));
    s.queued.store(s.waiting.size(), std::memory_order_release);
    if (!s.running) {
        try {
            s.task = pool_->post([this, stage] { drain(stage); });
        } catch (...) {
            // No task to take it: the block goes, and the stage stays idle, as settle expects.
            s.waiting.pop_back();
            s.queued.store(s.waiting.size(), std::memory_order_release);
            throw;
        }
        s.running = true;
    }
    ++inFlight_;
}

// Takes the stage's blocks in order until none is left; each stage has one
// such task at a time, so its segments see the references in order.
void FullyAssociativeOpt::drain(std::size_t stage) {
    Stage& s = *stages_[stage];
    while (true) {
        if (!s.queued.load(std::memory_order_acquire))
            linger([&] { return s.queued.load(std::memory_order_acquire) != 0 || finishing_.load(); });
        std::vector<Pass> block;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (s.waiting.empty() || error_) {
                s.running = false;
                return;
            }
            block = std::move(s.waiting.front());
            s.waiting.pop_front();
            s.queued.store(s.waiting.size(), std::memory_order_release);
            --inFlight_;
        }
        taken_.notify_one();
        try {
            // Each chain over the whole block at once, its blocks kept in registers.
            std::size_t walked = block.size();
            for (const auto& c : s.chains) walked = c->chain.run(block.data(), walked, c->hits);
            std::size_t onward = 0;
            // Each pass in a local: its carried value changes in a register,
            // not half of it in memory and the whole read back at once.
            for (std::size_t k = 0; k < walked; ++k) {
                Pass p = block[k];
                if (passSegments(s, p)) block[onward++] = p;
            }
            block.resize(onward);
            if (onward && stage + 1 < stages_.size()) {
                hand(stage + 1, std::move(block));
            } else {
                // Kept for the head to fill again, rather than memory fresh from the system.
                std::lock_guard<std::mutex> lock(mutex_);
                spare_.push_back(std::move(block));
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            s.running = false;
            if (!error_) error_ = std::current_exception();  // thrown again on the feeding thread
            taken_.notify_one();
            return;
        }
    }
}

void FullyAssociativeOpt::settle(std::size_t stage) {
    Stage& s = *stages_[stage];
    while (true) {
        platform::TaskPool::Handle task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task = s.task;
            // A stage that failed leaves its blocks waiting, and no task will take them.
            if (!s.running && (s.waiting.empty() || error_)) {
                s.task.reset();
                break;
            }
        }
        pool_->wait(task);
    }
}

// The top and the head for a block of references; what goes past the head
// is left in passes_. `head` keeps the places, in memory or in registers.
template <typename Head>
void FullyAssociativeOpt::runHead(Head& head, const std::uint32_t* nextUse, std::size_t count) {
    passes_.clear();
    for (std::size_t k = 0; k < count; ++k, ++time_) {
        const std::uint32_t next = nextUse[k];
        const std::uint32_t t = time_;
        if (!haveTop_) {
            haveTop_ = true;
            top_ = next;
            continue;
        }
        if (top_ == t) {
            ++headHits_[0];
            top_ = next;
            continue;
        }
        // The line's place in the head, or past it. Places not in use hold 0,
        // which is no time of a reference that has one above it, and which
        // the carrying leaves as it is.
        const opthead::Step step = head.step(t, top_);
        top_ = next;
        if (step.at < kHead) {
            ++headHits_[step.at + 1];
        } else if (headSize_ < headRoom_) {
            head.fill(headSize_++, step.out);  // a miss while the head fills
        } else if (!stages_.empty()) {
            passes_.push_back({t, step.out});
        }  // else the carried line leaves a stack no deeper than the head
    }
    passed_ = passes_.size();
}

// The head as a set, kept in order (OptSortedHead): the line's new next use
// goes in, in place of its time or else of the head's latest value, which
// goes on down unless it was a place not in use. Every hit here counts at the
// head's deepest place.
template <typename Head>
void FullyAssociativeOpt::runSetHead(Head& head, const std::uint32_t* nextUse, std::size_t count) {
    const std::uint32_t below = stages_.empty() ? 0 : 1;
    Pass* const passes = passes_.data();
    std::size_t passed = 0;
    std::uint64_t hits = 0;
    // The time in a local, which the writes of passes cannot change.
    std::uint32_t t = time_;
    for (std::size_t k = 0; k < count; ++k, ++t) {
        // "Never" becomes a value of its own, later than every time (a run has
        // fewer than 2^31 references), so that no two values of the head are
        // alike: which line that is used no more goes first changes no count.
        const std::uint32_t next = nextUse[k] == kNever ? kNeverFrom | t : nextUse[k];
        std::uint32_t out = opthead::kEmpty;
        const std::uint32_t found = head.step(t, next, out);
        hits += found;
        // Below the head every "never" is one value again: a never carried
        // down then passes every block, as none holds a later value.
        passes[passed] = {t, out | (0u - (out >> 31))};
        passed += below & (1 - found) & static_cast<std::uint32_t>(out != opthead::kEmpty);
    }
    time_ = t;
    passed_ = passed;
    headHits_[kHead - 1] += hits;
}

#ifdef SIM_OPT_HEAD_AVX2
// All of the loop built for AVX2, so that the head's steps are part of it
// and its places go from one reference to the next as whole vectors, never
// through the head array place by place.
__attribute__((target("avx2"), flatten)) void FullyAssociativeOpt::runHeadWide(const std::uint32_t* nextUse,
                                                                               std::size_t count) {
    opthead::HeadInRegisters head(head_);
    runHead(head, nextUse, count);
}

// The room for passes is made before (in consume), so that nothing between
// the load of the head's registers and their store can throw, which would
// keep them in memory.
__attribute__((target("avx2"), flatten)) void FullyAssociativeOpt::runSetHeadWide(const std::uint32_t* nextUse,
                                                                                  std::size_t count) {
    opthead::SortedHeadInRegisters head(head_);
    runSetHead(head, nextUse, count);
}

__attribute__((target("avx512f"), flatten)) void FullyAssociativeOpt::runSetHead512(const std::uint32_t* nextUse,
                                                                                    std::size_t count) {
    opthead::SortedHeadIn512 head(head_);
    runSetHead(head, nextUse, count);
}
#endif

void FullyAssociativeOpt::consume(const std::uint32_t*, const std::uint32_t* nextUse, std::size_t count) {
    histogram_.references += count;
    // As sets, room for every reference to go on down, so that each one is
    // written without a branch and the next one's place follows from whether
    // it hit. The room only grows: what is in it is written before it is read.
    if (asSets_ && passes_.size() < std::max<std::size_t>(count, 1)) passes_.resize(std::max<std::size_t>(count, 1));
#ifdef SIM_OPT_HEAD_AVX2
    if (opthead::kWide) {
        if (asSets_ && opthead::kWide512)
            runSetHead512(nextUse, count);
        else if (asSets_)
            runSetHeadWide(nextUse, count);
        else
            runHeadWide(nextUse, count);
    } else
#endif
        if (asSets_) {
        opthead::SortedHeadInPlace head(head_);
        runSetHead(head, nextUse, count);
    } else {
        opthead::HeadInPlace head(head_);
        runHead(head, nextUse, count);
    }
    if (!passed_) return;
    if (pool_) {
        for (std::size_t from = 0; from < passed_; from += kHandedPasses) {
            std::vector<Pass> block;
            const auto fewInHand = [&] {
                return inFlight_.load(std::memory_order_acquire) <= kBlocksPerStage * stages_.size();
            };
            if (!fewInHand()) linger(fewInHand);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Not too many blocks in hand: when the stages fall behind, wait until
                // they have taken some. A stage's task waits for nothing but its
                // linger, so each one ends and frees its thread for the next: they always move on.
                taken_.wait(lock, [&] { return fewInHand() || error_; });
                if (error_) std::rethrow_exception(error_);
                if (!spare_.empty()) {
                    block = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            block.assign(passes_.begin() + static_cast<std::ptrdiff_t>(from),
                         passes_.begin() + static_cast<std::ptrdiff_t>(std::min(passed_, from + kHandedPasses)));
            hand(0, std::move(block));
        }
        return;
    }
    for (std::size_t k = 0; k < passed_; ++k)
        for (std::size_t s = 0; s < stages_.size() && pass(*stages_[s], passes_[k]); ++s) {
        }
}

void FullyAssociativeOpt::finish() {
    if (pool_) {
        // No more blocks come from the head: a stage with none waiting ends at once.
        finishing_.store(true);
        for (std::size_t k = 0; k < stages_.size(); ++k) settle(k);
        if (error_) std::rethrow_exception(error_);
    }
    std::vector<std::uint64_t>& hits = histogram_.hits;
    for (std::size_t d = 0; d <= kHead; ++d) {
        if (!headHits_[d]) continue;
        if (hits.size() <= d) hits.resize(d + 1, 0);
        hits[d] += headHits_[d];
    }
    for (const auto& s : stages_) {
        // A line found in block b of a chain counts at the block's deepest place.
        for (const auto& c : s->chains)
            for (std::uint32_t b = 0; b < OptSetChain::kBlocks; ++b) {
                const auto at = static_cast<std::size_t>(c->depth - 1 + (b + 1) * kHead - 1);
                if (!c->hits[b]) continue;
                if (hits.size() <= at) hits.resize(at + 1, 0);
                hits[at] += c->hits[b];
            }
        if (s->hits.empty()) continue;
        const std::size_t from = static_cast<std::size_t>(s->depth - 1);
        if (hits.size() < from + s->hits.size()) hits.resize(from + s->hits.size(), 0);
        for (std::size_t d = 0; d < s->hits.size(); ++d) hits[from + d] += s->hits[d];
    }
}

}  // namespace sim
