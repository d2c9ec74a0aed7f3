// Fully associative LRU in chunks: summaries in parallel, merges in order.
#include "simulator/engines/FullyAssociativeLru.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace sim {
namespace {

// Long enough that most of a chunk's references find their line within it,
// and a good many times the window, whose lines every chunk hands on; short
// enough that the chunks in hand stay a small part of what a 32-bit process has.
std::size_t chunkLength(std::uint64_t window) {
    const std::uint64_t longest = sizeof(void*) >= 8 ? 1u << 21 : 1u << 19;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(16 * window, 1u << 18, longest));
}

}  // namespace

FullyAssociativeLru::FullyAssociativeLru(std::uint32_t lineLog2, std::uint64_t mostLines, unsigned helpers,
                                         std::size_t chunkLines)
    : lineLog2_(lineLog2),
      window_(static_cast<std::uint32_t>(mostLines)),
      chunkLines_(chunkLines ? chunkLines : chunkLength(mostLines)),
      merge_(window_),
      filling_(std::make_unique<Chunk>()) {
    histogram_.hits.assign(window_, 0);
    filling_->lines.reserve(chunkLines_);
    for (unsigned h = 0; h < helpers; ++h) {
        try {
            helpers_.emplace_back([this] { help(); });
        } catch (const std::system_error&) {
            break;  // fewer helpers, or none: the feeding thread does their work
        }
    }
}

FullyAssociativeLru::~FullyAssociativeLru() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : helpers_) t.join();
}

void FullyAssociativeLru::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    histogram_.references += count;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t line = lineOf(addresses[k], lineLog2_);
        // The line just used is on top of the stack; nothing moves.
        if (line == previousLine_ && havePrevious_) {
            ++histogram_.hits[0];
            continue;
        }
        havePrevious_ = true;
        previousLine_ = line;
        filling_->lines.push_back(line);
        if (filling_->lines.size() == chunkLines_) dispatch();
    }
}

void FullyAssociativeLru::finish() {
    if (!filling_->lines.empty()) dispatch();
    while (true) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queued_.empty()) return;
        }
        mergeFinished(true);
    }
}

void FullyAssociativeLru::dispatch() {
    std::unique_ptr<Chunk> chunk = std::move(filling_);
    filling_ = std::make_unique<Chunk>();
    filling_->lines.reserve(chunkLines_);
    if (helpers_.empty()) {
        summariser_.summarise(chunk->lines.data(), chunk->lines.size(), window_, chunk->summary);
        merge(*chunk);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back(std::move(chunk));
    }
    changed_.notify_all();
    // Merge what is ready; wait when enough chunks are in hand to keep every helper busy.
    mergeFinished(false);
    std::size_t inHand;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inHand = queued_.size();
    }
    if (inHand > helpers_.size() + 1) mergeFinished(true);
}

// Merges the finished chunks at the front of the queue, in order; with
// waitForOldest, first waits for the oldest one.
void FullyAssociativeLru::mergeFinished(bool waitForOldest) {
    while (true) {
        std::unique_ptr<Chunk> chunk;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (waitForOldest) changed_.wait(lock, [&] { return queued_.empty() || queued_.front()->done; });
            if (queued_.empty() || !queued_.front()->done) return;
            chunk = std::move(queued_.front());
            queued_.pop_front();
            --nextToWork_;
        }
        if (chunk->failed) throw std::bad_alloc();
        merge(*chunk);
        waitForOldest = false;
    }
}

void FullyAssociativeLru::help() {
    LruChunkSummariser summariser;
    while (true) {
        Chunk* chunk = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || nextToWork_ < queued_.size(); });
            if (stopping_) return;
            chunk = queued_[nextToWork_++].get();
        }
        bool failed = false;
        try {
            summariser.summarise(chunk->lines.data(), chunk->lines.size(), window_, chunk->summary);
        } catch (const std::bad_alloc&) {
            failed = true;
        } catch (const std::length_error&) {
            failed = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            chunk->done = true;
            chunk->failed = failed;
        }
        changed_.notify_all();
    }
}

void FullyAssociativeLru::merge(Chunk& chunk) {
    merge_.merge(chunk.summary, histogram_.hits.data());
    chunk.summary = LruChunkSummary{};  // its memory goes back before the next chunk is made
}

}  // namespace sim
