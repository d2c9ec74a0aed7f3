// The conversion: the text is read in large blocks, each cut after its last line end; worker
// threads apply the text-mode rules and parse blocks side by side; the calling thread joins the
// results in their order, writes them and reports progress.
#include "trace/Conversion.h"

#include "trace/Block.h"
#include "trace/WideAddresses.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace trace {

namespace {

constexpr std::int64_t kProgressStep = 100;
// The size aimed at, not a limit: a block grows past it to reach a line end, and the last block of
// a mapped input may hold one and a half times as much, or more when no line end follows.
constexpr std::size_t kBlockSize = 1024 * 1024;
// Caps only the count taken from the processor; a count the caller asks for is used as it is.
constexpr unsigned kMostWorkers = 16;
constexpr int kHeaderLines = 4;

struct Job {
    std::vector<unsigned char> bytes;  // the block, then kBlockPadding zeros, when it has a copy
    unsigned char* data = nullptr;     // the block: bytes, or a piece of the mapped input
    bool copied = true;                // data is bytes, followed by the padding
    std::size_t size = 0;
    bool final = false;  // the input ends with this block
    BlockResult result;
    bool done = false;
    std::exception_ptr failure;  // what parsing it threw (memory that ran out)
};

// Reads the source in blocks that end after a line end; the dialog's format first loses its
// four header lines.
class BlockReader {
public:
    BlockReader(ByteSource& source, bool header) : source_(source), headerLeft_(header ? kHeaderLines : 0) {
        // The mapping is asked for before any read, as mapWhole works only while nothing was taken
        // from the source.
        mapped_ = source_.mapWhole(map_, mapSize_);
    }

    bool ended() const { return done_; }

    // Fills job with the next block; false when there is none.
    bool next(Job& job) {
        if (done_) {
            return false;
        }
        if (mapped_) {
            return nextMapped(job);
        }
        job.copied = true;
        // Leaves room for at least half a block of new bytes behind the carried ones: a carry of
        // 900 KiB gives a target of 1412 KiB.
        std::size_t target = std::max(kBlockSize, carry_.size() + kBlockSize / 2);
        std::size_t size = 0;
        for (;;) {
            if (job.bytes.size() < target + kBlockPadding) {
                job.bytes.resize(target + kBlockPadding);
            }
            // True at most once per call: when the loop comes round for a longer block, the carry
            // is already in place and resize has kept it.
            if (size == 0 && !carry_.empty()) {
                std::memcpy(job.bytes.data(), carry_.data(), carry_.size());
                size = carry_.size();
                carry_.clear();
            }
            while (size < target && !sourceEnded_) {
                unsigned char* into = job.bytes.data() + size;
                const std::size_t got = source_.read(into, target - size);
                // Only a read of 0 bytes shows the end. An input that fills the target exactly is
                // therefore found to have ended on the next call, whose final block holds just the
                // carry and may be empty.
                if (got == 0) {
                    sourceEnded_ = true;
                }
                size += got;
                // A Ctrl-Z ends the input: nothing after it is read.
                if (const auto* z = static_cast<unsigned char*>(std::memchr(into, 0x1A, got))) {
                    // The Ctrl-Z itself stays in the block, so that applyTextMode finds it and
                    // parseJob can record that it ended the input.
                    size = static_cast<std::size_t>(z - job.bytes.data()) + 1;
                    sourceEnded_ = true;
                }
            }
            // Once the header is gone headerLeft_ is 0 and this costs nothing. While it is
            // incomplete, the loop reads on with a larger target.
            if (headerLeft_ > 0 && !skipHeader(job, size)) {
                if (sourceEnded_ || inputEnded_) {
                    done_ = true;
                    return false;  // the input ended in the header: no records
                }
                target *= 2;
                continue;
            }
            if (sourceEnded_) {
                job.size = size;
                job.final = true;
                done_ = true;
                break;
            }
            const auto* data = job.bytes.data();
            const unsigned char* lastLf = nullptr;
            // Searching from the back gives the longest run of whole lines. Cutting after the LF
            // also keeps a CR LF pair within one block, so each block can have its text-mode rules
            // applied on its own.
            for (std::size_t i = size; i > 0; --i) {
                if (data[i - 1] == '\n') {
                    lastLf = data + i - 1;
                    break;
                }
            }
            if (lastLf == nullptr) {
                target *= 2;  // one line longer than a block: read on
                continue;
            }
            job.size = static_cast<std::size_t>(lastLf + 1 - data);
            job.final = false;
            // Must come before the padding is written: the zeros go right behind the block, where
            // the first of these bytes still stand.
            carry_.assign(job.bytes.begin() + static_cast<std::ptrdiff_t>(job.size),
                          job.bytes.begin() + static_cast<std::ptrdiff_t>(size));
            break;
        }
        std::memset(job.bytes.data() + job.size, 0, kBlockPadding);
        job.data = job.bytes.data();
        return true;
    }

private:
    // A mapped input is cut in place; only the last block is copied, for its padding.
    bool nextMapped(Job& job) {
        // Moves at_ past one header line per turn. A Ctrl-Z counts only if it stands before the
        // line's LF; one further on is left for parseJob.
        for (; headerLeft_ > 0; --headerLeft_) {
            const auto* lf = static_cast<unsigned char*>(std::memchr(map_ + at_, '\n', mapSize_ - at_));
            const std::size_t stop = lf != nullptr ? static_cast<std::size_t>(lf - map_) : mapSize_;
            if (lf == nullptr || std::memchr(map_ + at_, 0x1A, stop - at_) != nullptr) {
                done_ = true;
                return false;  // the input ended in the header: no records
            }
            at_ = stop + 1;
        }
        const unsigned char* lf = nullptr;
        // A rest of up to one and a half blocks is taken whole, which avoids a tiny last block.
        // Otherwise the search for the LF starts a full block in, so the cut falls at the first
        // line end from there on.
        if (mapSize_ - at_ > kBlockSize + kBlockSize / 2) {
            lf = static_cast<unsigned char*>(std::memchr(map_ + at_ + kBlockSize, '\n', mapSize_ - at_ - kBlockSize));
        }
        // Reached for a short rest and also for a long one without a further LF. The rest may be
        // empty, when the block before ended at the last byte of the input; an empty final block
        // then closes it.
        if (lf == nullptr) {
            job.size = mapSize_ - at_;
            if (job.bytes.size() < job.size + kBlockPadding) {
                job.bytes.resize(job.size + kBlockPadding);
            }
            std::memcpy(job.bytes.data(), map_ + at_, job.size);
            std::memset(job.bytes.data() + job.size, 0, kBlockPadding);
            job.data = job.bytes.data();
            job.copied = true;
            job.final = true;
            done_ = true;
            return true;
        }
        // The worker will rewrite these bytes where they are. That does not disturb the reader,
        // which from here on looks only at bytes from the new at_ onward.
        job.data = map_ + at_;
        job.size = static_cast<std::size_t>(lf + 1 - job.data);
        job.copied = false;
        job.final = false;
        at_ += job.size;
        return true;
    }

    // Drops the header lines from the block's start; false while they go on past it. A Ctrl-Z
    // in them ends the input.
    bool skipHeader(Job& job, std::size_t& size) {
        // Header lines that are complete are dropped even when the header goes on: headerLeft_
        // remembers how many are still due, and the bytes of the unfinished line move to the front
        // to be continued by the next read.
        unsigned char* data = job.bytes.data();
        std::size_t i = 0;
        while (headerLeft_ > 0) {
            const auto* lf = static_cast<unsigned char*>(std::memchr(data + i, '\n', size - i));
            const std::size_t stop = lf != nullptr ? static_cast<std::size_t>(lf - data) : size;
            // With no LF found, stop is the end of the bytes, so a Ctrl-Z in an unfinished header
            // line is seen too.
            if (std::memchr(data + i, 0x1A, stop - i) != nullptr) {
                inputEnded_ = true;
                return false;
            }
            if (lf == nullptr) {
                break;
            }
            i = stop + 1;
            --headerLeft_;
        }
        // The ranges can overlap, hence memmove. The caller's size shrinks with them, and its next
        // read goes on right after what is kept.
        std::memmove(data, data + i, size - i);
        size -= i;
        return headerLeft_ == 0;
    }

    ByteSource& source_;
    int headerLeft_;
    bool mapped_ = false;
    unsigned char* map_ = nullptr;
    std::size_t mapSize_ = 0;
    std::size_t at_ = 0;
    std::vector<unsigned char> carry_;
    bool sourceEnded_ = false;
    bool inputEnded_ = false;
    bool done_ = false;
};

// Runs on a worker, or on the calling thread when the input is one block. It cannot know how the
// block before ended, so it parses as if this one started before a first field; Joiner::take
// parses again when that was wrong.
void parseJob(Job& job, const BlockOptions& options) {
    bool ctrlZ = false;
    job.size = applyTextMode(job.data, job.size, ctrlZ);
    job.final = job.final || ctrlZ;
    if (job.copied) {
        // The text-mode rules can shorten the block, so the zeros written by the reader may no
        // longer touch its end: "12\r\n" becomes the 3 bytes "12\n" with a stale byte behind them.
        std::memset(job.data + job.size, 0, kBlockPadding);
    } else if (job.final) {
        // A Ctrl-Z ended a mapped block: the bytes after it are the next block's, not padding.
        job.bytes.assign(job.data, job.data + job.size);
        job.bytes.resize(job.size + kBlockPadding, 0);
        job.data = job.bytes.data();
        job.copied = true;
    }
    parseBlock(job.data, job.data + job.size, job.final, options, job.result);
    // parseBlock is told only that the block is final, which is also true at a plain end of the
    // input, so the Ctrl-Z is noted here.
    job.result.inputEnds = ctrlZ;
}

// Threads that parse jobs; a job is done when its `done` is set under the lock.
class Workers {
public:
    // As many threads as the system gives, up to count, and at least one.
    Workers(unsigned count, const BlockOptions& options) : options_(options) {
        for (unsigned i = 0; i < count; ++i) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (...) {
                if (threads_.empty()) {
                    throw;  // none started: nothing is left running
                }
                break;
            }
        }
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    void submit(Job* job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->done = false;
            job->failure = nullptr;
            queue_.push_back(job);
        }
        wake_.notify_one();
    }

    // Returns at once for a job that is already done, since the flag is tested under the lock
    // before any sleep. Jobs may finish in any order; waiting for each in turn restores the
    // input's order.
    void wait(Job* job) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [job] { return job->done; });
    }

private:
    void work() {
        for (;;) {
            Job* job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) {
                    return;
                }
                job = queue_.front();
                queue_.pop_front();
            }
            std::exception_ptr failure;
            try {
                parseJob(*job, options_);
            } catch (...) {
                failure = std::current_exception();  // thrown again where the job is joined
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job->failure = failure;
                job->done = true;
            }
            finished_.notify_all();
        }
    }

    const BlockOptions& options_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
};

// Takes the parsed blocks in order: fills in what a block could not know, writes, counts.
class Joiner {
public:
    // Holds references only, so the sink, the callback and both sets of options must outlive it.
    Joiner(ByteSink& binary, const ProgressFn& progress, const ConversionOptions& options, const BlockOptions& blocks)
        : binary_(binary), progress_(progress), options_(options), blocks_(blocks) {}

    // False when the conversion stops here (an output refused, an option's refusal, the end).
    bool take(Job& job) {
        BlockResult& r = job.result;
        if (pendingAddress_) {
            // The last block ended between a first field and its address: this one starts there.
            const bool ctrlZ = r.inputEnds;
            // The worker's result is replaced, on the calling thread. The text-mode rules have
            // already been applied to the bytes, so parseBlock is called directly, and the Ctrl-Z
            // mark is put back afterwards.
            parseBlock(job.data, job.data + job.size, job.final, blocks_, r, true, pendingKind_);
            r.inputEnds = ctrlZ;
        }
        // Taken after the second parse, because a block that started before an address may itself
        // end before one.
        pendingAddress_ = r.endsBeforeAddress;
        pendingKind_ = r.pendingKind;
        // Has to precede the cut and the counting of wide addresses: the repeats it fills in can
        // be wide themselves.
        fillRepeats(r);
        if (options_.maxRecords >= 0 && records_ + static_cast<std::int64_t>(r.records) > options_.maxRecords) {
            cut(r, static_cast<std::size_t>(options_.maxRecords - records_));
        }
        // Both checks come before the write, so a refused block leaves nothing in the outputs,
        // while the blocks before it stand. As records_ grows only in reportProgress, a failure
        // leaves the count at the end of the block before.
        if (!countLines(r) || !countWide(r) || !write(r)) {
            return false;
        }
        reportProgress(r, job.final || r.inputEnds);
        // Covers a maximum met exactly at a block's end, where nothing was cut. At the end of the
        // input that is no early stop, as no more could follow.
        if (options_.maxRecords >= 0 && records_ == options_.maxRecords && !(job.final || r.inputEnds)) {
            result.stoppedAtMaximum = true;
        }
        // In a mapped input the reader goes on past a Ctrl-Z, so blocks behind it may already be
        // parsed; returning false keeps them out of the output.
        return !(r.inputEnds || result.stoppedAtMaximum);
    }

    void finish() {
        result.ok = failure_.empty();
        result.message = failure_;
        result.records = records_;
        // Set only if some address was wide; otherwise there is nothing to merge and mergesCounted
        // stays true.
        if (wide_) {
            result.wide = wide_;
            result.mergesCounted = false;  // until countMerges has read the binary trace
        }
        // Called after a failure or an early stop too, with the records written up to then.
        if (progress_) {
            progress_(records_);
        }
    }

    ConversionResult result;

private:
    // Records before the block's first number repeat the address read before the block.
    void fillRepeats(BlockResult& r) {
        if (r.repeatsBefore > 0) {
            std::fill(r.addresses.get(), r.addresses.get() + r.repeatsBefore, carryLow_);
            if (carryHigh_ != 0) {
                std::vector<std::uint32_t> index(r.repeatsBefore), high(r.repeatsBefore, carryHigh_);
                for (std::size_t i = 0; i < r.repeatsBefore; ++i) {
                    index[i] = static_cast<std::uint32_t>(i);
                }
                // Goes in front to keep wideIndex ascending, which the search in cut and the
                // choice of the first wide address rely on. With 3 repeats of a wide address and
                // an old index of {5}, the new one is {0, 1, 2, 5}.
                r.wideIndex.insert(r.wideIndex.begin(), index.begin(), index.end());
                r.wideHigh.insert(r.wideHigh.begin(), high.begin(), high.end());
            }
        }
        // A block without a number of its own leaves the carry as it was, so the address reaches
        // across several such blocks.
        if (r.anyNumber) {
            carryLow_ = r.lastLow;
            carryHigh_ = r.lastHigh;
        }
    }

    // Shortens the block to its first keep records and brings the lists that run beside them into
    // line. The counts of lines and skipped lines still cover the whole block.
    void cut(BlockResult& r, std::size_t keep) {
        r.records = keep;
        // Finds the first wide record that is dropped: with wideIndex {1, 3, 5} and keep 3 it is
        // the second entry, so one entry stays in each list. wideHigh is cut first, because the
        // erase ends the iterator's use.
        const auto wide = std::lower_bound(r.wideIndex.begin(), r.wideIndex.end(), static_cast<std::uint32_t>(keep));
        r.wideHigh.resize(static_cast<std::size_t>(wide - r.wideIndex.begin()));
        r.wideIndex.erase(wide, r.wideIndex.end());
        if (r.kinds) {
            std::fill(std::begin(r.byKind), std::end(r.byKind), 0);
            for (std::size_t i = 0; i < keep; ++i) {
                // Needs each kind to be a single bit among the lowest four, whose position is the
                // place in byKind: a kind of 4 counts in byKind[2].
                ++r.byKind[std::countr_zero(static_cast<unsigned>(r.kinds[i]))];
            }
        }
        // The last record kept had more records after it, so its line end was read and it counts
        // for progress.
        r.lastWithoutLineEnd = false;
        result.stoppedAtMaximum = true;
    }

    bool countLines(BlockResult& r) {
        for (SkippedLine& skipped : r.firstSkipped) {
            skipped.line += lines_;
            if (options_.strict) {
                return fail("Line " + std::to_string(skipped.line) + " fits no rule of the " +
                            formatName(options_.format) + " format: \"" + skipped.text + "\".");
            }
            // As blocks arrive in order, these are the first ones of the whole trace, however many
            // each block brings.
            if (result.firstSkipped.size() < 5) {
                result.firstSkipped.push_back(skipped);
            }
        }
        lines_ += r.lines;
        result.skippedLines += r.skipped;
        result.leftOut += r.leftOut;
        result.fetches += r.byKind[0];
        result.reads += r.byKind[1];
        result.writes += r.byKind[2];
        result.otherKinds += r.byKind[3];
        result.flushes += r.flushes;
        return true;
    }

    bool countWide(const BlockResult& r) {
        if (!r.wideIndex.empty()) {
            result.wideAddresses += static_cast<std::int64_t>(r.wideIndex.size());
            if (options_.refuseWide) {
                char text[40];
                // The low half is padded to 8 digits so that its zeros are not lost: high 1 and
                // low 0x2345 print as 100002345.
                std::snprintf(text, sizeof text, "%x%08x", static_cast<unsigned>(r.wideHigh[0]),
                              static_cast<unsigned>(r.addresses[r.wideIndex[0]]));
                return fail(std::string("The trace holds addresses wider than 32 bits (the first is ") + text +
                            "), and --refuse-wide refuses them.");
            }
            if (!wide_) {
                wide_ = std::make_shared<WideAddresses>();
            }
            for (std::size_t w = 0; w < r.wideIndex.size(); ++w) {
                wide_->add(r.addresses[r.wideIndex[w]], r.wideHigh[w]);
            }
        }
        return true;
    }

    bool write(const BlockResult& r) {
        if (r.records == 0) {
            return true;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(r.addresses.get());
        std::vector<unsigned char> swapped;
        // On a little-endian machine the array already has the trace's byte order and is written
        // without a copy. Elsewhere each record is taken apart, lowest byte first: 0x11223344
        // becomes 44 33 22 11.
        if constexpr (std::endian::native != std::endian::little) {
            swapped.resize(r.records * 4);
            for (std::size_t i = 0; i < r.records; ++i) {
                for (int b = 0; b < 4; ++b) {
                    swapped[i * 4 + b] = static_cast<unsigned char>(r.addresses[i] >> (8 * b));
                }
            }
            bytes = swapped.data();
        }
        if (!binary_.write(bytes, r.records * 4)) {
            return fail("The binary trace could not be written.");
        }
        if (options_.text != nullptr && !writeText(r)) {
            return fail("The text trace could not be written.");
        }
        return true;
    }

    // Needs r.kinds, which convert asks for whenever a text output is set. A line is the kind's
    // letter, a blank, 8 hex digits and a line end, the 11 bytes reserved per record; bits above
    // 32 do not appear.
    bool writeText(const BlockResult& r) {
        std::string text;
        text.reserve(text.size() + r.records * 11);
        static const char digits[] = "0123456789abcdef";
        for (std::size_t i = 0; i < r.records; ++i) {
            char line[11];
            line[0] = kindLetter(static_cast<Kind>(r.kinds[i]));
            line[1] = ' ';
            for (int d = 0; d < 8; ++d) {
                // Takes the digits from the top: d = 0 shifts by 28 and d = 7 by 0.
                line[2 + d] = digits[(r.addresses[i] >> (28 - 4 * d)) & 0xF];
            }
            text.append(line, 10);
            text += '\n';
        }
        return options_.text->write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }

    // Every 100th record once its line end has been read: the last record of the input counts
    // only when a line end follows it.
    void reportProgress(const BlockResult& r, bool last) {
        const std::int64_t before = records_;
        // Must stay ahead of the early return, since the limit and the final count depend on it
        // even when nobody listens for progress.
        records_ += static_cast<std::int64_t>(r.records);
        if (!progress_) {
            return;
        }
        std::int64_t reach = records_;
        if (last && r.lastWithoutLineEnd) {
            --reach;
        }
        // Starts at the first multiple of 100 above the old count, so none is reported twice:
        // going from 250 to 430 reports 300 and 400. If the input ends at record 400 without a
        // line end, reach is 399 and only finish reports 400.
        for (std::int64_t n = (before / kProgressStep + 1) * kProgressStep; n <= reach; n += kProgressStep) {
            progress_(n);
        }
    }

    bool fail(const std::string& message) {
        failure_ = message;
        return false;
    }

    ByteSink& binary_;
    const ProgressFn& progress_;
    const ConversionOptions& options_;
    const BlockOptions& blocks_;
    std::int64_t records_ = 0;
    std::int64_t lines_ = 0;
    bool pendingAddress_ = false;
    std::uint8_t pendingKind_ = kOtherKind;
    std::uint32_t carryLow_ = 0;
    std::uint32_t carryHigh_ = 0;
    std::shared_ptr<WideAddresses> wide_;
    std::string failure_;
};

// Closes the source however the conversion ends.
class CloseOnExit {
public:
    explicit CloseOnExit(ByteSource& source) : source_(source) {}
    ~CloseOnExit() { source_.close(); }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    ByteSource& source_;
};

unsigned workerCount(unsigned asked) {
    if (asked != 0) {
        return asked;
    }
    // hardware_concurrency may return 0 when the number is not known; the lower bound turns that
    // into one worker.
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
}

// The reader's thread fills blocks and hands them to the workers; the calling thread joins
// them in order, so that reading, parsing and writing overlap.
void run(BlockReader& reader, Joiner& joiner, const BlockOptions& blocks, unsigned threads) {
    auto first = std::make_unique<Job>();
    if (!reader.next(*first)) {
        return;
    }
    if (first->final) {
        // One block: no thread is worth starting.
        parseJob(*first, blocks);
        joiner.take(*first);
        return;
    }
    Workers workers(threads, blocks);
    const std::size_t most = threads + 2;  // blocks read and not yet joined
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Job>> ordered;
    std::vector<std::unique_ptr<Job>> spare;
    std::size_t live = 1;
    bool readerDone = false;
    bool stop = false;
    // The first thing that failed on any thread (memory that ran out): the
    // conversion stops, every job handed to the workers is waited for, since
    // they work on it, and then it is thrown again.
    std::exception_ptr failure;
    const auto failWith = [&](std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) {
            failure = e;
        }
        stop = true;
        changed.notify_all();
    };
    workers.submit(first.get());
    ordered.push_back(std::move(first));

    const auto read = [&] {
        for (;;) {
            std::unique_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || live < most; });
                if (stop) {
                    break;
                }
                if (spare.empty()) {
                    job = std::make_unique<Job>();
                } else {
                    job = std::move(spare.back());
                    spare.pop_back();
                }
                ++live;
            }
            if (!reader.next(*job)) {
                break;
            }
            workers.submit(job.get());
            try {
                std::lock_guard<std::mutex> lock(mutex);
                ordered.push_back(std::move(job));
            } catch (...) {
                workers.wait(job.get());  // a worker has it: it may not go before the worker is done
                throw;
            }
            changed.notify_all();
        }
    };
    std::thread readerThread;
    try {
        readerThread = std::thread([&] {
            try {
                read();
            } catch (...) {
                failWith(std::current_exception());
            }
            std::lock_guard<std::mutex> lock(mutex);
            readerDone = true;
            changed.notify_all();
        });
    } catch (...) {
        workers.wait(ordered.front().get());
        throw;
    }

    bool going = true;
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return !ordered.empty() || readerDone; });
            if (ordered.empty()) {
                break;
            }
            job = std::move(ordered.front());
            ordered.pop_front();
        }
        workers.wait(job.get());
        try {
            if (job->failure) {
                std::rethrow_exception(job->failure);
            }
            if (going) {
                going = joiner.take(*job);
            }
            std::lock_guard<std::mutex> lock(mutex);
            stop = stop || !going;
            --live;
            spare.push_back(std::move(job));
            changed.notify_all();
        } catch (...) {
            going = false;
            failWith(std::current_exception());
        }
    }
    readerThread.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace

ConversionResult convert(ByteSource& text, ByteSink& binary, const ProgressFn& progress,
                         const ConversionOptions& options) {
    CloseOnExit closer(text);
    BlockOptions blocks;
    blocks.format = options.format;
    blocks.kinds = options.kinds;
    // A cut at the maximum counts the kinds of the records it keeps.
    blocks.wantKinds = options.text != nullptr || options.maxRecords >= 0;
    try {
        BlockReader reader(text, options.format == Format::Trc);
        Joiner joiner(binary, progress, options, blocks);
        // A text trace's header stands even when no record follows.
        if (options.text != nullptr &&
            !options.text->write(reinterpret_cast<const unsigned char*>(options.textHeader.data()),
                                 options.textHeader.size())) {
            ConversionResult result;
            result.message = "The text trace could not be written.";
            return result;
        }
        run(reader, joiner, blocks, workerCount(options.threads));
        joiner.finish();
        ConversionResult result = std::move(joiner.result);
        result.readFailed = text.readFailed();
        result.readFailure = text.failure();
        return result;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    ConversionResult result;
    result.message = kOutOfMemoryMessage;
    return result;
}

}  // namespace trace
