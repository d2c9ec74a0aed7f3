// The run's threads, made once and shared by everything that wants a thread:
// the workers that feed blocks to the engines, and the helpers that summarise
// fully associative LRU chunks. Tasks are taken in the order they are handed in.
// A task that no thread has taken yet is done by whoever waits for it, so a
// waiting thread always makes progress, and a run with fewer threads than it
// asked for (or none) still finishes.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim::platform {

class TaskPool {
public:
    class Task;
    using Handle = std::shared_ptr<Task>;

    // Up to `threads` threads, fewer when the system refuses more.
    explicit TaskPool(unsigned threads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

    Handle post(std::function<void()> work);
    bool finished(const Handle& task);
    // Until the task has run, running it here when no thread has taken it;
    // an exception it threw is thrown again here.
    void wait(const Handle& task);
    // Until the task is no longer running, leaving it undone when no thread
    // has taken it; whatever it threw is dropped.
    void withdraw(const Handle& task);
    // Tasks posted that no thread has taken yet.
    std::size_t queued();

private:
    void serve();
    void runHere(const Handle& task, std::unique_lock<std::mutex>& lock);

    std::vector<std::thread> threads_;
    std::deque<Handle> queue_;
    std::mutex mutex_;
    std::condition_variable queued_;  // a task was posted, or the pool is closing
    std::condition_variable ended_;   // a task has finished
    bool closing_ = false;
};

class TaskPool::Task {
    friend class TaskPool;
    enum class State { Queued, Running, Done, Withdrawn };
    std::function<void()> work_;
    State state_ = State::Queued;
    std::exception_ptr error_;
};

}  // namespace sim::platform
