// Fully associative LRU in chunks: summaries on the pool, merges in order.
#include "simulator/engines/FullyAssociativeLru.h"

#include <algorithm>

namespace sim {

// A good many times the window, whose lines every chunk hands on.
std::size_t FullyAssociativeLru::defaultChunkLines(std::uint64_t mostLines) {
    const std::uint64_t longest = sizeof(void*) >= 8 ? 1u << 21 : 1u << 19;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(16 * mostLines, 1u << 18, longest));
}

FullyAssociativeLru::FullyAssociativeLru(std::uint32_t lineLog2, std::uint64_t mostLines, platform::TaskPool* pool,
                                         unsigned helpers, std::size_t chunkLines)
    : lineLog2_(lineLog2),
      window_(static_cast<std::uint32_t>(mostLines)),
      chunkLines_(chunkLines ? chunkLines : defaultChunkLines(mostLines)),
      pool_(helpers ? pool : nullptr),
      helpers_(pool_ ? helpers : 0),
      merge_(window_),
      filling_(std::make_unique<Chunk>()) {
    histogram_.hits.assign(window_, 0);
    filling_->lines.reserve(chunkLines_);
}

// A failed run may leave chunks in hand; none may still be worked on when they go.
FullyAssociativeLru::~FullyAssociativeLru() {
    for (const std::unique_ptr<Chunk>& chunk : inHand_)
        if (chunk->task) pool_->withdraw(chunk->task);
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
    while (!inHand_.empty()) mergeFinished(true);
}

void FullyAssociativeLru::dispatch() {
    std::unique_ptr<Chunk> chunk = std::move(filling_);
    filling_ = std::make_unique<Chunk>();
    filling_->lines.reserve(chunkLines_);
    if (!pool_) {
        summarise(*chunk);
        merge(*chunk);
        return;
    }
    Chunk* handed = chunk.get();
    chunk->task = pool_->post([this, handed] { summarise(*handed); });
    inHand_.push_back(std::move(chunk));
    // Merge what is ready; wait when enough chunks are in hand to keep every helper busy.
    mergeFinished(inHand_.size() > helpers_ + 1);
}

// On any thread: with a summariser of its own, taken from the spare ones.
void FullyAssociativeLru::summarise(Chunk& chunk) {
    std::unique_ptr<LruChunkSummariser> summariser;
    {
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (!spare_.empty()) {
            summariser = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!summariser) summariser = std::make_unique<LruChunkSummariser>();
    summariser->summarise(chunk.lines.data(), chunk.lines.size(), window_, chunk.summary);
    std::lock_guard<std::mutex> lock(spareMutex_);
    spare_.push_back(std::move(summariser));
}

// Merges the finished chunks at the front, in order; with waitForOldest, first
// waits for the oldest one (doing it here when no thread has taken it).
void FullyAssociativeLru::mergeFinished(bool waitForOldest) {
    while (!inHand_.empty()) {
        Chunk& oldest = *inHand_.front();
        if (!waitForOldest && !pool_->finished(oldest.task)) return;
        pool_->wait(oldest.task);  // throws what summarising it threw
        merge(oldest);
        inHand_.pop_front();
        waitForOldest = false;
    }
}

void FullyAssociativeLru::merge(Chunk& chunk) {
    merge_.merge(chunk.summary, histogram_.hits.data());
    chunk.summary = LruChunkSummary{};  // its memory goes back before the next chunk is made
}

}  // namespace sim
