// The backward pass that writes next uses, block by block from the end.
#include "simulator/input/NextUsePass.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "simulator/engines/Engine.h"

namespace sim {

void NextUsePass::block(std::uint64_t first, const std::uint32_t* addresses, std::size_t count, std::uint32_t* next) {
    for (std::size_t k = count; k-- > 0;)
        next[k] = lastSeen_.exchange(lineOf(addresses[k], lineLog2_), static_cast<std::uint32_t>(first + k));
}

namespace {

// The blocks of the pass, from the last one back to the first, each read from
// the trace, given its next uses and written to the scratch file. Where a
// thread can be had, the reading and writing run on it beside the pass, a
// block ahead and a block behind, so that the pass waits for neither: a
// quarter to a half of the time the pass alone would take goes to them.
class BackwardBlocks {
public:
    BackwardBlocks(TraceInput& trace, RecordFile& out, std::uint64_t references, std::size_t blockRecords)
        : trace_(trace), out_(out), references_(references), blockRecords_(blockRecords) {}

    // Runs pass.block on every block; the failure of a read or a write as its sentence.
    common::Status run(NextUsePass& pass, bool beside) {
        // Over few blocks the waking of the threads costs more than the overlap saves.
        if (!beside || blockCount() < kFewestBlocksBeside) return alone(pass);
        for (Slot& s : slots_) allocate(s);
        std::thread io;
        try {
            io = std::thread([this] { serve(); });
        } catch (const std::system_error&) {
            return alone(pass);
        }
        // However the pass ends, the thread is stopped and waited for.
        struct Joined {
            BackwardBlocks& blocks;
            std::thread& io;
            ~Joined() {
                blocks.stop();
                io.join();
            }
        } joined{*this, io};
        for (std::uint64_t b = 0; b < blockCount(); ++b) {
            Slot& s = slots_[b % kSlots];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return s.state == State::Read || failed(); });
                if (failed()) break;
            }
            pass.block(s.first, s.addresses.data(), s.count, s.next.data());
            {
                std::lock_guard<std::mutex> lock(mutex_);
                s.state = State::Computed;
            }
            changed_.notify_all();
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return written_ == blockCount() || failed(); });
        }
        if (thrown_) std::rethrow_exception(thrown_);
        if (!failure_.empty()) return common::Failure{failure_};
        return common::succeeded();
    }

private:
    enum class State { Free, Read, Computed };
    struct Slot {
        std::vector<std::uint32_t> addresses, next;
        std::uint64_t first = 0;
        std::size_t count = 0;
        State state = State::Free;
    };
    // One block read ahead, one being passed, one being written.
    static constexpr std::size_t kSlots = 3;
    static constexpr std::uint64_t kFewestBlocksBeside = 16;

    void allocate(Slot& s) const {
        const auto records = static_cast<std::size_t>(std::min<std::uint64_t>(blockRecords_, references_));
        s.addresses.resize(records);
        s.next.resize(records);
    }

    std::uint64_t blockCount() const { return (references_ + blockRecords_ - 1) / blockRecords_; }

    // Block b from the end: it ends where block b - 1 begins.
    bool read(Slot& s, std::uint64_t b, std::string& failure) {
        const std::uint64_t end = references_ - b * blockRecords_;
        s.first = end > blockRecords_ ? end - blockRecords_ : 0;
        s.count = static_cast<std::size_t>(end - s.first);
        if (trace_.file().read(s.first, s.count, s.addresses.data())) return true;
        failure = "Reading the trace file '" + trace_.path() + "' failed at record " + std::to_string(s.first) +
                  "; the file may have been changed or removed during the run.";
        return false;
    }

    bool write(const Slot& s, std::string& failure) {
        if (out_.write(s.first, s.count, s.next.data())) return true;
        failure = "Writing the next uses to the scratch file failed (" + platform::lastErrorText() +
                  "); OPT needs 4 bytes of free temporary space per reference.";
        return false;
    }

    common::Status alone(NextUsePass& pass) {
        Slot& s = slots_[0];
        allocate(s);
        std::string failure;
        for (std::uint64_t b = 0; b < blockCount(); ++b) {
            if (!read(s, b, failure)) return common::Failure{failure};
            pass.block(s.first, s.addresses.data(), s.count, s.next.data());
            if (!write(s, failure)) return common::Failure{failure};
        }
        return common::succeeded();
    }

    // The thread beside the pass; what it throws (memory for a message) is thrown again by run.
    void serve() {
        try {
            serveBlocks();
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                thrown_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    bool failed() const { return !failure_.empty() || thrown_; }

    // Writes the oldest block passed, else reads the next into a free slot.
    void serveBlocks() {
        std::uint64_t readNext = 0;
        while (true) {
            Slot* toWrite = nullptr;
            Slot* toRead = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopped_ || written_ == blockCount() || slots_[written_ % kSlots].state == State::Computed ||
                           (readNext < blockCount() && slots_[readNext % kSlots].state == State::Free);
                });
                if (stopped_ || written_ == blockCount()) return;
                if (slots_[written_ % kSlots].state == State::Computed)
                    toWrite = &slots_[written_ % kSlots];
                else
                    toRead = &slots_[readNext % kSlots];
            }
            // The slot is this thread's alone until its state changes.
            std::string failure;
            const bool done = toWrite ? write(*toWrite, failure) : read(*toRead, readNext, failure);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!done) {
                    failure_ = failure;
                } else if (toWrite) {
                    toWrite->state = State::Free;
                    ++written_;
                } else {
                    toRead->state = State::Read;
                    ++readNext;
                }
            }
            changed_.notify_all();
            if (!done) return;
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    TraceInput& trace_;
    RecordFile& out_;
    std::uint64_t references_;
    std::size_t blockRecords_;
    Slot slots_[kSlots];
    std::mutex mutex_;
    std::condition_variable changed_;  // a slot changed state, the thread failed, or the pass ended
    std::uint64_t written_ = 0;        // blocks written, in order
    bool stopped_ = false;
    std::string failure_;  // of the thread beside the pass
    std::exception_ptr thrown_;
};

}  // namespace

common::Outcome<std::unique_ptr<NextUseStream>> NextUseStream::build(TraceInput& trace, std::uint64_t references,
                                                                     std::uint32_t lineLog2, std::size_t blockRecords,
                                                                     std::size_t mostPages, bool beside) {
    std::unique_ptr<NextUseStream> stream(new NextUseStream());
    if (const common::Status made = stream->scratch_.create(); !made)
        return common::Failure{"OPT needs a scratch file for the next uses of the references, and none can be made: " +
                               made.message() + "."};
    stream->file_.attach(stream->scratch_.file());
    NextUsePass pass(lineLog2, mostPages);
    BackwardBlocks blocks(trace, stream->file_, references, blockRecords);
    if (const common::Status done = blocks.run(pass, beside); !done) return common::Failure{done.message()};
    return stream;
}

}  // namespace sim
