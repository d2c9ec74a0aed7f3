// The shared threads and their queue.
#include "simulator/platform/TaskPool.h"

#include <algorithm>
#include <system_error>

namespace sim::platform {

// Worker threads and waiting callers run tasks from one queue, and a single mutex guards the
// queue, the closing flag and the state of each task. Whoever moves a task out of Queued also
// takes it off the queue under that lock, so it runs at most once. The work itself runs unlocked,
// and its exception stays in the task until wait rethrows it.
TaskPool::TaskPool(unsigned threads) {
    for (unsigned t = 0; t < threads; ++t) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (...) {
            break;  // fewer threads (the system refused one, or memory ran out): waiters do the rest
        }
    }
}

TaskPool::~TaskPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    queued_.notify_all();
    // Workers empty the queue before they return, so joining them also waits for tasks still
    // queued.
    for (std::thread& t : threads_) t.join();
}

TaskPool::Handle TaskPool::post(std::function<void()> work) {
    auto task = std::make_shared<Task>();
    task->work_ = std::move(work);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(task);
    }
    queued_.notify_one();
    return task;
}

bool TaskPool::finished(const Handle& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    return task->state_ == Task::State::Done;
}

void TaskPool::wait(const Handle& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (task->state_ == Task::State::Queued) runHere(task, lock);
    // Passes at once after runHere; a withdrawn task never becomes Done, so it must not be waited
    // for.
    ended_.wait(lock, [&] { return task->state_ == Task::State::Done; });
    if (task->error_) std::rethrow_exception(task->error_);
}

void TaskPool::withdraw(const Handle& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (task->state_ == Task::State::Queued) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), task));
        task->state_ = Task::State::Withdrawn;
        return;
    }
    ended_.wait(lock, [&] { return task->state_ != Task::State::Running; });
}

std::size_t TaskPool::queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

// With the lock held on entry and on return; the work runs without it.
void TaskPool::runHere(const Handle& task, std::unique_lock<std::mutex>& lock) {
    if (task->state_ == Task::State::Queued) queue_.erase(std::find(queue_.begin(), queue_.end(), task));
    task->state_ = Task::State::Running;
    lock.unlock();
    std::exception_ptr error;
    try {
        task->work_();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    task->error_ = error;
    task->state_ = Task::State::Done;
    // Waiters for different tasks share this condition, so all must wake and check their own.
    ended_.notify_all();
}

void TaskPool::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        queued_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;  // closing, and nothing left to take
        // A copy of the handle, because runHere erases the queue's entry and a reference to it
        // would dangle.
        const Handle task = queue_.front();
        runHere(task, lock);
    }
}

}  // namespace sim::platform
