// A trace in memory, with its next uses in memory or none, needs no reader:
// each worker walks the blocks by itself. Otherwise the reader reads both from
// their files into a ring of buffers that it shares with the workers: a buffer
// is refilled only when every worker is done with the block it held.
#include "simulator/run/BlockPipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace sim {
namespace {

// Blocks in flight: enough that workers of uneven speed drift apart without
// waiting for each other or for the reader (4 MiB of addresses at the usual block).
constexpr std::size_t kBuffers = 16;

class Pipeline {
public:
    explicit Pipeline(const StreamSource& source)
        : source_(source), walked_(source.mappedTrace && (!source.nextUse || source.mappedNextUse)) {
        if (walked_) return;
        for (Buffer& b : buffers_) {
            b.addresses.resize(source.blockRecords);
            if (source.nextUse) b.nextUse.resize(source.blockRecords);
        }
    }

    // One worker per list, on threads of the pool; lists beyond its threads go
    // to the last worker, and with no thread at all the calling thread does all.
    common::Outcome<unsigned> run(std::vector<std::vector<StreamConsumer*>> work, platform::TaskPool& pool) {
        const std::size_t made = std::min<std::size_t>(work.size(), pool.threads());
        for (std::size_t k = made; k < work.size(); ++k) {
            std::vector<StreamConsumer*>& heir = work[made ? made - 1 : 0];
            if (&heir != &work[k]) heir.insert(heir.end(), work[k].begin(), work[k].end());
        }
        const std::vector<StreamConsumer*> none;
        progress_ = std::make_unique<std::atomic<std::uint64_t>[]>(std::max<std::size_t>(made, 1));
        if (made == 0) {
            workers_ = 1;
            if (walked_)
                walk(0, work.empty() ? none : work[0]);
            else
                readAlone(work.empty() ? none : work[0]);
            return outcome(1);
        }
        workers_ = static_cast<unsigned>(made);
        std::vector<platform::TaskPool::Handle> workers;
        workers.reserve(made);
        for (std::size_t k = 0; k < made; ++k) {
            try {
                workers.push_back(pool.post([this, &work, k] { walked_ ? walk(k, work[k]) : worker(work[k]); }));
            } catch (const std::bad_alloc&) {
                // The workers posted see the failure and end; they are waited for below.
                fail(kOutOfMemory);
                break;
            }
        }
        if (!walked_) produce();
        for (const platform::TaskPool::Handle& w : workers) pool.wait(w);
        return outcome(static_cast<unsigned>(made));
    }

private:
    struct Buffer {
        std::vector<std::uint32_t> addresses, nextUse;
        std::size_t count = 0;
        unsigned pending = 0;  // workers still to consume it
    };

    std::size_t countAt(std::uint64_t first) const {
        return static_cast<std::size_t>(std::min<std::uint64_t>(source_.blockRecords, source_.references - first));
    }

    bool read(Buffer& b, std::uint64_t first) {
        b.count = countAt(first);
        if (!source_.trace->read(first, b.count, b.addresses.data())) {
            fail("Reading the trace file '" + source_.tracePath + "' failed at record " + std::to_string(first) +
                 "; the file may have been changed or removed during the run.");
            return false;
        }
        if (source_.nextUse && !source_.nextUse->read(first, b.count, b.nextUse.data())) {
            fail("Reading the next uses back from the scratch file failed at record " + std::to_string(first) +
                 "; the temporary folder may have run out of space.");
            return false;
        }
        return true;
    }

    // The blocks of a trace in memory, in order, at this worker's own pace
    // within the windows open to all (see StreamSource::windowRecords), so that
    // what is mapped of the trace stays bounded.
    void walk(std::size_t me, const std::vector<StreamConsumer*>& consumers) {
        struct Done {  // however the walk ends, it holds no one back
            Pipeline& pipeline;
            std::size_t me;
            ~Done() {
                pipeline.progress_[me].store(pipeline.source_.references);
                pipeline.releasePassed();
            }
        } done{*this, me};
        const std::uint64_t window = std::max<std::uint64_t>(source_.windowRecords, 1);
        for (std::uint64_t first = 0; first < source_.references; first += source_.blockRecords) {
            const auto open = [&] { return first / window <= open_.load() + source_.leadWindows || failed_; };
            if (!open()) {
                std::unique_lock<std::mutex> lock(mutex_);
                opened_.wait(lock, open);
            }
            if (failed_.load(std::memory_order_relaxed)) return;
            const std::uint32_t* nextUse = source_.mappedNextUse ? source_.mappedNextUse + first : nullptr;
            if (!feed(consumers, source_.mappedTrace + first, nextUse, countAt(first))) return;
            progress_[me].store(first + countAt(first));
            releasePassed();
        }
        finish(consumers);
    }

    std::uint64_t slowest() const {
        std::uint64_t least = source_.references;
        for (unsigned k = 0; k < workers_; ++k) least = std::min(least, progress_[k].load());
        return least;
    }

    // Gives back the windows every worker has passed, and opens as many more.
    // Each worker looks after storing its progress, so the last of them to
    // pass a window sees it passed; giving back comes before the opening.
    void releasePassed() {
        const std::uint64_t window = std::max<std::uint64_t>(source_.windowRecords, 1);
        const auto passedWindows = [&] {
            const std::uint64_t passed = slowest();
            return passed == source_.references ? (passed + window - 1) / window : passed / window;
        };
        if (passedWindows() <= open_.load()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const std::uint64_t from = open_.load(), to = passedWindows();
            if (to <= from) return;
            if (source_.release)
                source_.release(from * window, std::min(to * window, source_.references) - from * window);
            open_.store(to);
        }
        opened_.notify_all();
    }

    // No thread to be had: the calling thread does everything, block by block.
    void readAlone(const std::vector<StreamConsumer*>& consumers) {
        Buffer& b = buffers_[0];
        for (std::uint64_t first = 0; first < source_.references; first += source_.blockRecords) {
            if (!read(b, first)) return;
            if (!feed(consumers, b.addresses.data(), b.nextUse.data(), b.count)) return;
        }
        finish(consumers);
    }

    void produce() {
        std::uint64_t k = 0;
        for (std::uint64_t first = 0; first < source_.references; first += source_.blockRecords, ++k) {
            Buffer& b = buffers_[k % kBuffers];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                freed_.wait(lock, [&] { return b.pending == 0 || failed_; });
                if (failed_) break;
            }
            if (!read(b, first)) break;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                b.pending = workers_;
                produced_ = k + 1;
            }
            changed_.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    void worker(const std::vector<StreamConsumer*>& consumers) {
        for (std::uint64_t k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return produced_ > k || finished_ || failed_; });
                if (failed_) return;
                if (produced_ <= k) break;
            }
            Buffer& b = buffers_[k % kBuffers];
            const bool ok = feed(consumers, b.addresses.data(), b.nextUse.data(), b.count);
            bool last;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                last = --b.pending == 0;
            }
            if (last) freed_.notify_one();  // only the reader waits for a buffer
            if (!ok) return;
        }
        finish(consumers);
    }

    bool feed(const std::vector<StreamConsumer*>& consumers, const std::uint32_t* addresses,
              const std::uint32_t* nextUse, std::size_t count) {
        for (StreamConsumer* c : consumers)
            if (!guarded(c, [&] { c->consume(addresses, nextUse, count); })) return false;
        return true;
    }

    void finish(const std::vector<StreamConsumer*>& consumers) {
        for (StreamConsumer* c : consumers)
            if (!guarded(c, [&] { c->finish(); })) return;
    }

    // Runs f on c, turning a failed allocation into the run's failure, which names c's tables;
    // any other exception ends the run too, rather than leave the reader waiting for this worker.
    template <class F>
    bool guarded(const StreamConsumer* c, F&& f) {
        try {
            f();
            return true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        } catch (const std::exception& e) {
            fail(std::string("The run failed: ") + e.what() + ".");
            return false;
        }
        fail(source_.outOfMemory ? source_.outOfMemory(c) : std::string(kOutOfMemory));
        return false;
    }

    common::Outcome<unsigned> outcome(unsigned workers) {
        // Records lost from memory read as zeros: the counts are not the trace's.
        if (!failed_ && walked_ && source_.damage)
            if (std::string lost = source_.damage(); !lost.empty()) fail(std::move(lost));
        if (failed_) return common::Failure{failure_};
        return workers;
    }

    void fail(std::string message) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failed_) failure_ = std::move(message);
            failed_ = true;
        }
        changed_.notify_all();
        freed_.notify_all();
        opened_.notify_all();
    }

    const StreamSource& source_;
    const bool walked_;  // each worker walks the trace in memory: no reader, no buffers
    Buffer buffers_[kBuffers];
    std::mutex mutex_;
    std::condition_variable changed_;  // blocks read, the run finished or failed
    std::condition_variable freed_;    // a buffer that every worker is done with
    std::condition_variable opened_;   // a window of the trace in memory open to walking workers
    bool finished_ = false;
    std::atomic<bool> failed_{false};                         // set under the mutex; read without it by walking workers
    std::unique_ptr<std::atomic<std::uint64_t>[]> progress_;  // of each walking worker: the records it is done with
    std::atomic<std::uint64_t> open_{0};  // the first window not given back; changed under the mutex
    unsigned workers_ = 0;
    std::uint64_t produced_ = 0;
    std::string failure_;
};

}  // namespace

std::string outOfMemory(const std::string& table, const std::string& remedy) {
    return "The run ran out of memory for " + table + "; " + remedy + ".";
}

const char* const kOutOfMemory =
    "The run ran out of memory; simulate fewer references with -t, or choose longer lines or a smaller range.";

common::Outcome<unsigned> streamBlocks(const StreamSource& source, std::vector<std::vector<StreamConsumer*>> work,
                                       platform::TaskPool& pool) {
    Pipeline pipeline(source);
    return pipeline.run(std::move(work), pool);
}

}  // namespace sim
