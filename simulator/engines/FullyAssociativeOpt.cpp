// The fully associative OPT stack as a top value, a head array and a pipeline of OptStack segments.
#include "simulator/engines/FullyAssociativeOpt.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>

namespace sim {
namespace {

constexpr std::uint64_t kFirstSegment = 96;  // places of the first segment
constexpr std::uint64_t kGrowth = 4;         // each segment this many times deeper than the one before
constexpr std::size_t kBlocksWaiting = 4;    // per stage, so that memory stays bounded

}  // namespace

FullyAssociativeOpt::FullyAssociativeOpt(std::uint64_t mostLines, unsigned helpers, std::uint64_t firstSegment)
    : capacity_(mostLines),
      headRoom_(static_cast<std::uint32_t>(std::min<std::uint64_t>(kHead, mostLines ? mostLines - 1 : 0))) {
    // Segments from depth kHead + 2 down to the largest cache.
    std::vector<std::unique_ptr<Segment>> segments;
    const std::uint64_t places = mostLines > kHead + 1 ? mostLines - kHead - 1 : 0;
    std::uint64_t size = firstSegment ? firstSegment : kFirstSegment;
    for (std::uint64_t done = 0; done < places; done += size, size *= kGrowth) {
        const std::uint64_t room = std::min(size, places - done);
        segments.push_back(std::unique_ptr<Segment>(new Segment{kHead + 2 + done, OptStack(room)}));
    }
    // One stage per segment while threads last; the last stage takes the rest.
    const std::size_t stages = std::max<std::size_t>(1, std::min<std::size_t>(helpers, segments.size()));
    for (std::size_t k = 0; k < segments.size(); ++k) {
        if (k < stages) {
            stages_.push_back(std::make_unique<Stage>());
            stages_.back()->depth = segments[k]->depth;
        }
        stages_.back()->segments.push_back(std::move(segments[k]));
    }
    if (helpers == 0 || stages_.empty()) return;
    // Stages wait for threaded_ before their first block, so that the segments
    // of a thread the system refused can still go to the stage before.
    std::size_t made = 0;
    for (; made < stages_.size(); ++made) {
        try {
            stages_[made]->thread = std::thread([this, made] { run(made); });
        } catch (const std::system_error&) {
            break;
        }
    }
    for (std::size_t k = stages_.size(); k-- > std::max<std::size_t>(made, 1);) {
        Stage& heir = *stages_[k - 1];
        for (auto& s : stages_[k]->segments) heir.segments.push_back(std::move(s));
        stages_.pop_back();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    threaded_ = made > 0;
    changed_.notify_all();
}

FullyAssociativeOpt::~FullyAssociativeOpt() { stop(); }

void FullyAssociativeOpt::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& s : stages_) s->closed = true;
    }
    changed_.notify_all();
    for (auto& s : stages_)
        if (s->thread.joinable()) s->thread.join();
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
    for (const auto& segment : stage.segments) {
        bool spilled = false;
        std::uint32_t spill = 0;
        const std::uint64_t place = segment->stack.reference(p.time, p.carried, spill, spilled);
        if (place != OptStack::kAbsent) {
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
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return s.waiting.size() < kBlocksWaiting; });
    s.waiting.push_back(std::move(block));
    changed_.notify_all();
}

void FullyAssociativeOpt::run(std::size_t stage) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return threaded_; });
        if (stage >= stages_.size()) return;
    }
    Stage& s = *stages_[stage];
    const bool last = stage + 1 == stages_.size();
    while (true) {
        std::vector<Pass> block;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !s.waiting.empty() || s.closed; });
            if (s.waiting.empty()) break;
            block = std::move(s.waiting.front());
            s.waiting.pop_front();
            changed_.notify_all();
        }
        bool failed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failed = failed_;
        }
        if (failed) continue;  // keep taking blocks, so that nothing above waits for ever
        try {
            std::size_t onward = 0;
            for (Pass& p : block)
                if (pass(s, p)) block[onward++] = p;
            block.resize(onward);
            if (!last && onward) hand(stage + 1, std::move(block));
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
        } catch (const std::length_error&) {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
        }
    }
    if (!last) {
        std::lock_guard<std::mutex> lock(mutex_);
        stages_[stage + 1]->closed = true;
        changed_.notify_all();
    }
}

void FullyAssociativeOpt::consume(const std::uint32_t*, const std::uint32_t* nextUse, std::size_t count) {
    histogram_.references += count;
    std::vector<std::uint64_t>& hits = histogram_.hits;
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
            this->count(hits, 0);
            top_ = next;
            continue;
        }
        // The line's place in the head, or past it. Places not in use hold 0,
        // which is no time of a reference that has one above it.
        std::uint32_t at = kHead;
        for (std::uint32_t j = 0; j < kHead; ++j) at = head_[j] == t ? std::min(at, j) : at;
        const std::uint32_t end = std::min(at, headSize_);
        std::uint32_t carried = top_;
        for (std::uint32_t j = 0; j < end; ++j) {
            const std::uint32_t v = head_[j];
            head_[j] = std::min(v, carried);
            carried = std::max(v, carried);
        }
        top_ = next;
        if (at < headSize_) {
            head_[at] = carried;
            this->count(hits, at + 1);
        } else if (headSize_ < headRoom_) {
            head_[headSize_++] = carried;  // a miss while the head fills
        } else if (!stages_.empty()) {
            passes_.push_back({t, carried});
        }  // else the carried line leaves a stack no deeper than the head
    }
    if (passes_.empty()) return;
    if (threaded_) {
        hand(0, passes_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) throw std::bad_alloc();
        return;
    }
    for (Pass p : passes_)
        for (std::size_t s = 0; s < stages_.size() && pass(*stages_[s], p); ++s) {
        }
}

void FullyAssociativeOpt::finish() {
    if (threaded_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stages_.front()->closed = true;
        }
        changed_.notify_all();
        for (auto& s : stages_) s->thread.join();
        if (failed_) throw std::bad_alloc();
    }
    std::vector<std::uint64_t>& hits = histogram_.hits;
    for (const auto& s : stages_) {
        if (s->hits.empty()) continue;
        const std::size_t from = static_cast<std::size_t>(s->depth - 1);
        if (hits.size() < from + s->hits.size()) hits.resize(from + s->hits.size(), 0);
        for (std::size_t d = 0; d < s->hits.size(); ++d) hits[from + d] += s->hits[d];
    }
}

}  // namespace sim
