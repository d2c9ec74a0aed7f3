// Fully associative LRU in chunks: summaries and resolutions on the pool, steps in order.
#include "simulator/engines/FullyAssociativeLru.h"

#include <algorithm>
#include <bit>

namespace sim {

// A window longer than a chunk is never left whole by one, so every chunk is
// merged in order on the feeding thread: more chunks in hand than keep that
// merge fed would only hold their lines, summaries and tables.
constexpr std::size_t kMostInHandMergedInOrder = 3;
constexpr std::size_t kMergedInOrderChunkLines = std::size_t{1} << 18;
// A chunk of fewer lines than this many windows often leaves no full window
// and is merged in order, holding its first references, tail and counts until
// then: such chunks are stepped on the pool, which a few in hand keep fed;
// more would only hold memory. Longer chunks mostly leave a full window and
// are stepped on the feeding thread in no time, resolved side by side on the pool.
constexpr std::size_t kShortChunkWindows = 8;
constexpr std::size_t kMostInHandShortChunks = 4;
// The fewest first references a helper looks up for a chunk merged in order:
// fewer would cost more in handing them on than they save.
constexpr std::size_t kLeastFoundApart = 4096;

// A good many times the window, whose lines every chunk hands on. A window
// that even the longest chunk cannot fill has its chunks merged in order
// (see mergedInOrder_), at a pace that shorter ones keep up with in less memory.
std::size_t FullyAssociativeLru::defaultChunkLines(std::uint64_t mostLines) {
    const std::uint64_t longest = sizeof(void*) >= 8 ? 1u << 21 : 1u << 19;
    if (mostLines > longest) return kMergedInOrderChunkLines;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(16 * mostLines, 1u << 18, longest));
}

FullyAssociativeLru::FullyAssociativeLru(std::uint32_t lineLog2, std::uint64_t mostLines, platform::TaskPool* pool,
                                         unsigned helpers, std::size_t chunkLines, Depths depths)
    : lineLog2_(lineLog2),
      window_(static_cast<std::uint32_t>(mostLines)),
      chunkLines_(chunkLines ? chunkLines : defaultChunkLines(mostLines)),
      oneSize_(depths == Depths::OneSize),
      byPowersOfTwo_(depths == Depths::PowersOfTwo),
      pool_(helpers ? pool : nullptr),
      helpers_(pool_ ? helpers : 0),
      mergedInOrder_(window_ > chunkLines_),
      shortChunks_(chunkLines_ < kShortChunkWindows * std::uint64_t{window_}),
      mostInHand_(std::min<std::size_t>(helpers_ + 1, mergedInOrder_ ? kMostInHandMergedInOrder
                                                      : shortChunks_ ? kMostInHandShortChunks
                                                                     : ~std::size_t{0})),
      stepsOnPool_(pool_ && shortChunks_),
      merge_(window_),
      tailWindow_(std::make_shared<const std::vector<std::uint32_t>>()),
      filling_(std::make_unique<Chunk>()) {
    // Depths grow with the lines referenced (see deepen), not with the window.
    histogram_.hits.assign(1, 0);
    filling_->lines.resize(chunkLines_);
    // Handed back on the helpers: room for as many as are in hand, had here.
    spareMarks_.reserve(mostInHand_ + 1);
}

// No distance exceeds the lines of the window before a chunk and those the
// chunk first references, however large the window: the counts need only
// that many depths, and missesFor takes the depths beyond as empty.
void FullyAssociativeLru::deepen(std::vector<std::uint64_t>& hits, std::size_t windowLines,
                                 const LruChunkSummary& summary, std::size_t firsts) const {
    std::size_t deepest = std::min<std::size_t>(window_, windowLines + firsts);
    if (byPowersOfTwo_) deepest = deepest ? powerOfTwoSlot(static_cast<std::uint32_t>(deepest)) + 1 : 0;
    deepest = std::max(deepest, summary.hits.size());
    if (hits.size() < deepest) hits.resize(deepest, 0);
}

// A chunk's histogram of its own, to count its first references into: deep
// enough for them, and holding its distances within the chunk.
void FullyAssociativeLru::startOwnHits(Chunk& chunk, std::size_t windowLines, std::size_t firsts) const {
    chunk.hits.clear();
    deepen(chunk.hits, windowLines, chunk.summary, firsts);
    std::copy(chunk.summary.hits.begin(), chunk.summary.hits.end(), chunk.hits.begin());
}

// A failed run may leave chunks in hand; none may still be worked on when they
// go. Steppers first, which wait for summaries and hand on countings.
FullyAssociativeLru::~FullyAssociativeLru() {
    for (const platform::TaskPool::Handle& stepper : steppers_) pool_->withdraw(stepper);
    for (const std::unique_ptr<Chunk>& chunk : inHand_)
        if (chunk->task) pool_->withdraw(chunk->task);
    for (const std::unique_ptr<Chunk>& chunk : inHand_)
        if (chunk->counting) pool_->withdraw(chunk->counting);
}

// The chunk being filled is kept at its full length and filled_ counts what it
// holds, so that each reference costs a store and an add, with no branch on
// whether its line repeats the one before.
void FullyAssociativeLru::consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) {
    histogram_.references += count;
    std::uint64_t kept = 0;  // references that went into chunks
    std::size_t k = 0;
    if (count && !havePrevious_) {
        havePrevious_ = true;
        previousLine_ = lineOf(addresses[0], lineLog2_);
        filling_->lines[filled_++] = previousLine_;
        kept = 1;
        k = 1;
        if (filled_ == chunkLines_) dispatch();
    }
    std::uint32_t previous = previousLine_;
    const unsigned lineLog2 = lineLog2_;  // held here, not read again after every store
    while (k < count) {
        // Up to the end of the chunk, or of the block, whichever comes first.
        std::uint32_t* out = filling_->lines.data();
        std::size_t filled = filled_;
        const std::size_t room = chunkLines_ - filled;
        for (const std::size_t end = k + std::min(room, count - k); k < end; ++k) {
            const std::uint32_t line = lineOf(addresses[k], lineLog2);
            out[filled] = line;  // the line just used is on top of the stack: nothing moves
            filled += line != previous;
            previous = line;
        }
        kept += filled - filled_;
        filled_ = filled;
        if (filled_ == chunkLines_) dispatch();
    }
    previousLine_ = previous;
    histogram_.hits[0] += count - kept;
}

void FullyAssociativeLru::finish() {
    if (filled_ > 0) dispatch();
    while (!inHand_.empty()) stepsOnPool_ ? advanceOnPool(true) : advance(true);
    // Every chunk is stepped: what steppers are left find none to step.
    for (const platform::TaskPool::Handle& stepper : steppers_) pool_->wait(stepper);
    steppers_.clear();
}

std::vector<std::uint64_t> FullyAssociativeLru::missesFor(const std::vector<std::uint64_t>& lines) const {
    if (!byPowersOfTwo_) return histogram_.missesFor(lines);
    std::vector<std::uint64_t> misses;
    for (const std::uint64_t c : lines) {
        // Slots 0 .. log2 c hold the depths up to c.
        const auto slots = std::min<std::size_t>(std::bit_width(c), histogram_.hits.size());
        std::uint64_t hits = 0;
        for (std::size_t k = 0; k < slots; ++k) hits += histogram_.hits[k];
        misses.push_back(histogram_.references - hits);
    }
    return misses;
}

// Hands on the chunk being filled and starts the next, in one retired before when there is one.
void FullyAssociativeLru::dispatch() {
    std::unique_ptr<Chunk> chunk = std::move(filling_);
    chunk->count = filled_;
    filled_ = 0;
    if (!merged_.empty()) {
        filling_ = std::move(merged_.back());
        merged_.pop_back();
    } else {
        filling_ = std::make_unique<Chunk>();
    }
    {
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (!spareLines_.empty()) {
            filling_->lines.swap(spareLines_.back());
            spareLines_.pop_back();
        }
    }
    filling_->lines.resize(chunkLines_);
    if (pool_) {
        Chunk* handed = chunk.get();
        chunk->task = pool_->post([this, handed] { summarise(*handed); });
    } else {
        summarise(*chunk);
    }
    if (stepsOnPool_) {
        handOn(std::move(chunk));
        advanceOnPool(inHand_.size() > mostInHand_);
        return;
    }
    keepInHand(chunk);
    // Step and retire what is ready; wait when enough chunks are in hand to keep every helper busy.
    advance(!pool_ || inHand_.size() > mostInHand_);
}

// No task may outlive the chunk it works on: should there be no room for the
// chunk among those in hand, its summary is withdrawn before the chunk goes.
void FullyAssociativeLru::keepInHand(std::unique_ptr<Chunk>& chunk) {
    try {
        inHand_.push_back(std::move(chunk));  // on failure, chunk is still the chunk
    } catch (...) {
        if (chunk->task) pool_->withdraw(chunk->task);
        throw;
    }
}

template <class T>
std::unique_ptr<T> FullyAssociativeLru::takeSpare(std::vector<std::unique_ptr<T>>& spare) {
    std::lock_guard<std::mutex> lock(spareMutex_);
    if (spare.empty()) return nullptr;
    std::unique_ptr<T> one = std::move(spare.back());
    spare.pop_back();
    return one;
}

template <class T>
void FullyAssociativeLru::giveBack(std::vector<std::unique_ptr<T>>& spare, std::unique_ptr<T> one) {
    std::lock_guard<std::mutex> lock(spareMutex_);
    spare.push_back(std::move(one));
}

// On any thread: with a summariser of its own, taken from the spare ones.
void FullyAssociativeLru::summarise(Chunk& chunk) {
    std::unique_ptr<LruChunkSummariser> summariser = takeSpare(spare_);
    if (!summariser) summariser = std::make_unique<LruChunkSummariser>();
    if (oneSize_)
        summariser->summariseOneSize(chunk.lines.data(), chunk.count, window_, chunk.summary);
    else
        summariser->summarise(chunk.lines.data(), chunk.count, window_, chunk.summary);
    giveBack(spare_, std::move(summariser));
    if (byPowersOfTwo_) foldIntoPowersOfTwo(chunk.summary.hits);
    // Its lines are done with: their room goes to the chunk filled next.
    std::lock_guard<std::mutex> lock(spareMutex_);
    spareLines_.push_back(std::move(chunk.lines));
    chunk.lines = {};
}

// On any thread: the chunk's first references against the tail before it, and
// its own distances, into its histogram.
void FullyAssociativeLru::resolve(Chunk& chunk) {
    std::unique_ptr<LruChunkMerge> merge = takeSpare(spareMerges_);
    if (!merge) merge = std::make_unique<LruChunkMerge>(window_);
    startOwnHits(chunk, chunk.windowBefore->size(), chunk.summary.firsts.size());
    merge->restart(*chunk.windowBefore, chunk.windowBefore->size());
    merge->resolveFirsts(chunk.summary, chunk.hits.data(), byPowersOfTwo_);
    giveBack(spareMerges_, std::move(merge));
}

// Steps the chunks whose summaries are done, in order, then retires the
// oldest ones that are resolved; with waitForOldest, first waits for the
// oldest chunk to be summarised and resolved (doing it here when no thread has taken it).
void FullyAssociativeLru::advance(bool waitForOldest) {
    while (stepped_ < inHand_.size()) {
        Chunk& chunk = *inHand_[stepped_];
        if (chunk.task) {
            if (!(waitForOldest && stepped_ == 0) && !pool_->finished(chunk.task)) break;
            pool_->wait(chunk.task);  // throws what summarising it threw
            chunk.task = {};
        }
        step(chunk);
        ++stepped_;
    }
    while (stepped_ > 0) {
        Chunk& oldest = *inHand_.front();
        if (oldest.counting) {
            if (!waitForOldest && !pool_->finished(oldest.counting)) return;
            pool_->wait(oldest.counting);
            oldest.counting = {};
        }
        retire(oldest);
        merged_.push_back(std::move(inHand_.front()));
        inHand_.pop_front();
        --stepped_;
        waitForOldest = false;
    }
}

// A chunk after one that left a full window, and that leaves one itself, is
// resolved on the pool against that window; any other is merged in order.
void FullyAssociativeLru::step(Chunk& chunk) {
    const bool full = chunk.summary.tail.size() == window_;
    if (tailWindow_ && full) {
        chunk.windowBefore = std::move(tailWindow_);
        tailWindow_ = std::make_shared<const std::vector<std::uint32_t>>(chunk.summary.tail);
        if (pool_) {
            Chunk* handed = &chunk;
            chunk.counting = pool_->post([this, handed] { resolve(*handed); });
        } else {
            resolve(chunk);
        }
        return;
    }
    if (tailWindow_) merge_.restart(*tailWindow_);
    if (pool_ && !full) {
        tailWindow_ = nullptr;
        mergeApart(chunk);
        return;
    }
    // The stepper's counts are the chunk's own, which the feeding thread adds when it retires it.
    if (stepsOnPool_) chunk.hits.clear();
    std::vector<std::uint64_t>& hits = stepsOnPool_ ? chunk.hits : histogram_.hits;
    deepen(hits, merge_.lines(), chunk.summary, chunk.summary.firsts.size());
    merge_.merge(chunk.summary, hits.data(), byPowersOfTwo_);
    chunk.countedApart = stepsOnPool_;
    tailWindow_ = full ? std::make_shared<const std::vector<std::uint32_t>>(chunk.summary.tail) : nullptr;
}

// The first references of a chunk merged in order are looked up on the
// helpers too, a part each; the window then moves on, and they are counted on
// the pool while the next chunks are merged.
void FullyAssociativeLru::mergeApart(Chunk& chunk) {
    merge_.startFinding(chunk.summary, chunk.found);
    const std::size_t firsts = chunk.found.usedSince.size();
    const std::size_t parts = std::clamp<std::size_t>(firsts / kLeastFoundApart, 1, helpers_ + 1);
    const auto endOf = [&](std::size_t part) { return firsts * (part + 1) / parts; };
    std::vector<platform::TaskPool::Handle> finding;
    finding.reserve(parts - 1);  // a task posted is always kept, to be withdrawn
    try {
        for (std::size_t part = 1; part < parts; ++part)
            finding.push_back(pool_->post(
                [this, &chunk, begin = endOf(part - 1), end = endOf(part)] { merge_.find(begin, end, chunk.found); }));
    } catch (...) {
        // None may still read the window when it goes.
        for (const platform::TaskPool::Handle& task : finding) pool_->withdraw(task);
        throw;
    }
    merge_.find(0, endOf(0), chunk.found);
    for (const platform::TaskPool::Handle& task : finding) pool_->wait(task);
    merge_.pass(chunk.summary, chunk.found);
    // Memory is had here, not on the helpers, whose heaps would each keep some.
    chunk.marks = takeSpare(spareMarks_);
    if (!chunk.marks) chunk.marks = std::make_unique<Marks>();
    if (const std::uint32_t places = LruChunkMerge::placesFor(chunk.found, window_); chunk.marks->times < places) {
        chunk.marks->marks.reset(places);
        chunk.marks->times = places;
    }
    startOwnHits(chunk, chunk.found.lines, chunk.found.usedSince.size());
    chunk.countedApart = true;
    Chunk* handed = &chunk;
    chunk.counting = pool_->post([this, handed] { countApart(*handed); });
}

// On any thread: the chunk's own distances and those of its first references, into its histogram.
void FullyAssociativeLru::countApart(Chunk& chunk) {
    LruChunkMerge::countFound(chunk.found, window_, chunk.marks->marks, chunk.hits.data(), byPowersOfTwo_);
    // What was found is done with: its room goes back to the summary, and the counter to the next chunk.
    chunk.summary.firsts.swap(chunk.found.usedSince);
    chunk.found.usedSince = {};
    std::lock_guard<std::mutex> lock(spareMutex_);
    spareMarks_.push_back(std::move(chunk.marks));
}

// Its distances join the run's. Merged in order, a chunk's summary keeps its
// room for the chunk made from it next, of much the same size: freeing and
// growing it again chunk after chunk, on threads of their own, leaves the heap
// in pieces. Of the many chunks of a pool-resolved run, that room would add up.
void FullyAssociativeLru::retire(Chunk& chunk) {
    if (chunk.windowBefore || chunk.countedApart) {
        if (histogram_.hits.size() < chunk.hits.size()) histogram_.hits.resize(chunk.hits.size(), 0);
        for (std::size_t d = 0; d < chunk.hits.size(); ++d) histogram_.hits[d] += chunk.hits[d];
    }
    chunk.windowBefore.reset();
    chunk.countedApart = false;
    chunk.hits = {};
    if (mergedInOrder_) {
        chunk.summary.hits.clear();
        chunk.summary.firsts.clear();
        chunk.summary.tail.clear();
    } else {
        chunk.summary = LruChunkSummary{};
    }
}

}  // namespace sim
