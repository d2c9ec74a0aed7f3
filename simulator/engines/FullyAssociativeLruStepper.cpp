// Chunks stepped in order on the pool: one stepper at a time steps the chunks
// in hand, oldest first, while the feeding thread fills the next ones and
// retires those stepped. Merging a chunk into the window takes as long as
// filling many blocks; done on the feeding thread, it would hold back every
// other worker of the run, which may not get far ahead of it (see StreamSource::release).
#include "simulator/engines/FullyAssociativeLru.h"

#include <stdexcept>

namespace sim {

// On the feeding thread: the chunk joins those in hand, and a stepper is
// posted unless one owed already will come to it.
void FullyAssociativeLru::handOn(std::unique_ptr<Chunk> chunk) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(stepMutex_);
        keepInHand(chunk);
        if (!stepperOwed_) {
            post = true;
            stepperOwed_ = true;
            stepperStarted_ = false;
        }
    }
    if (!post) return;
    // Those that ended are let go; any other may still be leaving, and is kept for the end.
    std::erase_if(steppers_, [&](const platform::TaskPool::Handle& s) { return pool_->finished(s); });
    try {
        // Room first: a stepper posted and not kept could not be withdrawn, and would outlive the engine.
        steppers_.reserve(steppers_.size() + 1);
        steppers_.push_back(pool_->post([this] { runStepper(); }));
    } catch (...) {
        std::lock_guard<std::mutex> lock(stepMutex_);
        stepperOwed_ = false;
        throw;
    }
}

// On the pool: steps the chunks in hand in order, waiting for each one's
// summary (made here when no thread has taken it), until all are stepped.
void FullyAssociativeLru::runStepper() {
    std::unique_lock<std::mutex> lock(stepMutex_);
    stepperStarted_ = true;
    try {
        while (stepped_ < inHand_.size() && !stepFailure_) {
            Chunk& chunk = *inHand_[stepped_];
            lock.unlock();
            pool_->wait(chunk.task);  // throws what summarising it threw
            step(chunk);
            lock.lock();
            chunk.stepped = true;
            ++stepped_;
            steppedOne_.notify_all();
        }
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        stepFailure_ = std::current_exception();
    }
    stepperOwed_ = false;
    stepperStarted_ = false;
    steppedOne_.notify_all();
}

bool FullyAssociativeLru::isStepped(const Chunk& chunk) {
    std::lock_guard<std::mutex> lock(stepMutex_);
    if (stepFailure_) std::rethrow_exception(stepFailure_);
    return chunk.stepped;
}

// Until the chunk is stepped. A stepper posted and not yet taken is run here,
// as a task waited for is, so that the run goes on with no thread free.
void FullyAssociativeLru::waitStepped(const Chunk& chunk) {
    std::unique_lock<std::mutex> lock(stepMutex_);
    while (!chunk.stepped && !stepFailure_) {
        if (stepperStarted_) {
            steppedOne_.wait(lock);
            continue;
        }
        // A chunk in hand not stepped always has a stepper owed (see handOn).
        if (!stepperOwed_) throw std::logic_error("a chunk in hand has no stepper to step it");
        const platform::TaskPool::Handle stepper = steppers_.back();
        lock.unlock();
        pool_->wait(stepper);
        lock.lock();
    }
    if (stepFailure_) std::rethrow_exception(stepFailure_);
}

// Retires the oldest chunks that are stepped and counted; with waitForOldest,
// first waits for the oldest to be.
void FullyAssociativeLru::advanceOnPool(bool waitForOldest) {
    while (!inHand_.empty()) {
        Chunk& oldest = *inHand_.front();
        if (!isStepped(oldest)) {
            if (!waitForOldest) return;
            waitStepped(oldest);
        }
        // The stepper is done with it: its summary was waited for, its counting handed on.
        if (oldest.counting) {
            if (!waitForOldest && !pool_->finished(oldest.counting)) return;
            pool_->wait(oldest.counting);
            oldest.counting = {};
        }
        oldest.task = {};
        oldest.stepped = false;
        retire(oldest);
        std::lock_guard<std::mutex> lock(stepMutex_);
        merged_.push_back(std::move(inHand_.front()));
        inHand_.pop_front();
        --stepped_;
        waitForOldest = false;
    }
}

}  // namespace sim
