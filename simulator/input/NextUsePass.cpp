// The backward pass that writes next uses, block by block from the end.
#include "simulator/input/NextUsePass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "simulator/engines/Engine.h"

namespace sim {

namespace {

constexpr unsigned kMostShares = 16;  // so that a share's number fits in a byte, and the meetings stay short

}  // namespace

NextUsePass::NextUsePass(std::uint32_t lineLog2, unsigned shares, std::size_t mostPages)
    : lineLog2_(lineLog2),
      shares_(std::clamp(std::bit_floor(shares), 1u, kMostShares)),
      sharesLog2_(static_cast<unsigned>(std::countr_zero(shares_))),
      barrier_(shares_) {
    lastSeen_.reserve(shares_);
    for (unsigned s = 0; s < shares_; ++s)
        lastSeen_.emplace_back(lineLog2 + sharesLog2_, (mostPages + shares_ - 1) / shares_);
    runs_.resize(std::size_t{shares_} * shares_);
}

bool NextUsePass::block(std::uint64_t first, const std::uint32_t* addresses, std::size_t count, std::uint32_t* next) {
    if (shares_ == 1) {
        for (std::size_t k = count; k-- > 0;)
            next[k] = lastSeen_[0].exchange(lineOf(addresses[k], lineLog2_), static_cast<std::uint32_t>(first + k));
        return true;
    }
    // The other shares wait at the first meeting, done with the last block.
    if (sorted_.size() < count) {
        sorted_.resize(count);
        shareOfRecord_.resize(count);
    }
    first_ = first;
    addresses_ = addresses;
    count_ = count;
    next_ = next;
    return pass(0);
}

std::uint64_t NextUsePass::lines() const {
    // Each line is in the table of its own share alone.
    std::uint64_t lines = 0;
    for (const LineIndexTable& table : lastSeen_) lines += table.lines();
    return lines;
}

bool NextUsePass::follow(unsigned share) { return pass(share); }

bool NextUsePass::pass(unsigned share) {
    if (!barrier_.arriveAndWait()) return false;
    sortPart(share);
    if (!barrier_.arriveAndWait()) return false;
    exchangeShare(share);
    if (!barrier_.arriveAndWait()) return false;
    gatherPart(share);
    return barrier_.arriveAndWait();
}

void NextUsePass::sortPart(unsigned part) {
    const std::size_t begin = partBegin(part), end = partBegin(part + 1);
    std::array<std::size_t, kMostShares> at{};
    for (std::size_t k = begin; k < end; ++k) {
        const unsigned s = shareOf(lineOf(addresses_[k], lineLog2_));
        shareOfRecord_[k] = static_cast<std::uint8_t>(s);
        ++at[s];
    }
    std::size_t run = begin;
    for (unsigned s = 0; s < shares_; ++s) {
        runs_[std::size_t{part} * shares_ + s] = run;
        run += std::exchange(at[s], run);
    }
    for (std::size_t k = end; k-- > begin;)
        sorted_[at[shareOfRecord_[k]]++] = {keyOf(lineOf(addresses_[k], lineLog2_)), static_cast<std::uint32_t>(k)};
}

void NextUsePass::exchangeShare(unsigned share) {
    LineIndexTable& table = lastSeen_[share];
    for (unsigned part = shares_; part-- > 0;) {
        const std::size_t run = std::size_t{part} * shares_ + share;
        const std::size_t end = run + 1 < runs_.size() ? runs_[run + 1] : count_;
        for (std::size_t i = runs_[run]; i < end; ++i)
            sorted_[i].value = table.exchange(sorted_[i].key, static_cast<std::uint32_t>(first_ + sorted_[i].value));
    }
}

void NextUsePass::gatherPart(unsigned part) {
    const std::size_t begin = partBegin(part), end = partBegin(part + 1);
    std::array<std::size_t, kMostShares> at{};
    std::copy_n(runs_.begin() + std::size_t{part} * shares_, shares_, at.begin());
    for (std::size_t k = end; k-- > begin;) next_[k] = sorted_[at[shareOfRecord_[k]]++].value;
}

unsigned NextUseStream::sharesFor(unsigned threads) {
    return std::clamp(std::bit_floor(std::max(threads, 1u)), 1u, kMostShares);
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

    // Runs pass.block on every block, the other shares of the pass following
    // on the helpers' threads; the failure of a read or a write as its sentence.
    common::Status run(NextUsePass& pass, bool beside, platform::TaskPool* helpers) {
        std::vector<platform::TaskPool::Handle> followers;
        // However the pass ends, the followers leave it before it is gone.
        struct Followed {
            NextUsePass& pass;
            platform::TaskPool* helpers;
            std::vector<platform::TaskPool::Handle>& followers;
            ~Followed() {
                pass.stop();
                for (const auto& f : followers) helpers->withdraw(f);
            }
        } followed{pass, helpers, followers};
        // Room first: a follower posted and not kept could not be withdrawn, and would outlive the pass.
        followers.reserve(pass.shares() - 1);
        for (unsigned share = 1; share < pass.shares(); ++share)
            followers.push_back(helpers->post([&pass, share] {
                try {
                    while (pass.follow(share)) {
                    }
                } catch (...) {
                    pass.stop();  // the other shares would wait for this one at their next meeting
                    throw;
                }
            }));
        const common::Status done = runBlocks(pass, beside);
        pass.stop();
        for (const auto& f : followers) helpers->wait(f);  // what a follower threw (memory) is thrown here
        if (done && passStopped_) return common::Failure{"The backward pass of OPT stopped before its end."};
        return done;
    }

private:
    common::Status runBlocks(NextUsePass& pass, bool beside) {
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
            if (!pass.block(s.first, s.records.data(), s.count, s.records.data())) {
                passStopped_ = true;
                break;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                s.state = State::Computed;
            }
            changed_.notify_all();
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return passStopped_ || written_ == blockCount() || failed(); });
        }
        if (thrown_) std::rethrow_exception(thrown_);
        if (!failure_.empty()) return common::Failure{failure_};
        return common::succeeded();
    }

    enum class State { Free, Read, Computed };
    struct Slot {
        std::vector<std::uint32_t> records;  // the block's addresses, turned into their next uses in place
        std::uint64_t first = 0;
        std::size_t count = 0;
        State state = State::Free;
    };
    // One block read ahead, one being passed, one being written.
    static constexpr std::size_t kSlots = 3;
    static constexpr std::uint64_t kFewestBlocksBeside = 16;

    void allocate(Slot& s) const {
        const auto records = static_cast<std::size_t>(std::min<std::uint64_t>(blockRecords_, references_));
        s.records.resize(records);
    }

    std::uint64_t blockCount() const { return (references_ + blockRecords_ - 1) / blockRecords_; }

    // Block b from the end: it ends where block b - 1 begins.
    bool read(Slot& s, std::uint64_t b, std::string& failure) {
        const std::uint64_t end = references_ - b * blockRecords_;
        s.first = end > blockRecords_ ? end - blockRecords_ : 0;
        s.count = static_cast<std::size_t>(end - s.first);
        if (trace_.file().read(s.first, s.count, s.records.data())) return true;
        failure = "Reading the trace file '" + trace_.path() + "' failed at record " + std::to_string(s.first) +
                  "; the file may have been changed or removed during the run.";
        return false;
    }

    bool write(const Slot& s, std::string& failure) {
        if (out_.write(s.first, s.count, s.records.data())) return true;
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
            if (!pass.block(s.first, s.records.data(), s.count, s.records.data())) {
                passStopped_ = true;
                return common::succeeded();
            }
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
    bool stopped_ = false;             // by the thread of the pass, for the thread beside it
    bool passStopped_ = false;         // the pass stopped before the last block
    std::string failure_;              // of the thread beside the pass
    std::exception_ptr thrown_;
};

}  // namespace

common::Outcome<std::unique_ptr<NextUseStream>> NextUseStream::build(TraceInput& trace, std::uint64_t references,
                                                                     std::uint32_t lineLog2, std::size_t blockRecords,
                                                                     std::size_t mostPages, bool beside,
                                                                     platform::TaskPool* helpers) {
    std::unique_ptr<NextUseStream> stream(new NextUseStream());
    if (const common::Status made = stream->scratch_.create(); !made)
        return common::Failure{"OPT needs a scratch file for the next uses of the references, and none can be made: " +
                               made.message() + "."};
    stream->file_.attach(stream->scratch_.file());
    NextUsePass pass(lineLog2, helpers ? sharesFor(helpers->threads() + 1) : 1, mostPages);
    BackwardBlocks blocks(trace, stream->file_, references, blockRecords);
    if (const common::Status done = blocks.run(pass, beside, helpers); !done) return common::Failure{done.message()};
    stream->lines_ = pass.lines();
    return stream;
}

}  // namespace sim
