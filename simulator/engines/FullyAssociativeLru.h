// LRU stack distances of one fully associative stack, for every cache size at
// once. Only the lines within reach of the largest cache matter: a line deeper
// than that is a miss of every cache of the run. The references, without
// repeats of the line just used, are cut into chunks; each chunk is summarised
// on its own (LruChunkSummariser), on the run's spare threads where it has
// some. A chunk that references a window's worth of lines leaves the window
// for the next one by itself: the next chunk's first references are resolved
// against it on the pool too, side by side with the rest. Only chunks of fewer
// lines are merged in order (LruChunkMerge), into a window kept from chunk to chunk.
// Where chunks are short beside the window, so that many are merged in order,
// they are stepped in order on the pool too (see runStepper): the feeding
// thread only fills chunks and keeps pace with the run's other workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/engines/LruChunkMerge.h"
#include "simulator/engines/LruChunkSummary.h"
#include "simulator/platform/TaskPool.h"

namespace sim {

class FullyAssociativeLru : public Engine {
public:
    // pool: where chunks are summarised, of whose threads `helpers` are free for
    // this engine; with no pool, or no helper, all is done on the feeding thread.
    // chunkLines: the length of a chunk, 0 for the engine's own choice.
    // depths: which caches are read off the histogram.
    enum class Depths {
        Every,        // every size up to mostLines
        PowersOfTwo,  // sizes of a power of two lines only: each depth is counted at the power of two above it
        OneSize,      // the cache of mostLines lines only: its hits are all counted at depth 1
    };
    FullyAssociativeLru(std::uint32_t lineLog2, std::uint64_t mostLines, platform::TaskPool* pool = nullptr,
                        unsigned helpers = 0, std::size_t chunkLines = 0, Depths depths = Depths::Every);
    ~FullyAssociativeLru() override;
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;
    void finish() override;

    // The misses of the cache of each of `lines` lines (each a power of two
    // with Depths::PowersOfTwo, whose histogram holds slots, not depths).
    std::vector<std::uint64_t> missesFor(const std::vector<std::uint64_t>& lines) const;

    // Long enough that most of a chunk's references find their line within it,
    // short enough that the chunks in hand stay a small part of memory.
    static std::size_t defaultChunkLines(std::uint64_t mostLines);

private:
    struct Marks {
        MarkCounter marks;
        std::uint32_t times = 0;  // its room
    };
    struct Chunk {
        std::vector<std::uint32_t> lines;  // chunkLines_ long until summarised; the first `count` are the chunk
        std::size_t count = 0;
        LruChunkSummary summary;
        // Resolved on the pool: the window before it (a chunk's tail), and all its distances.
        std::shared_ptr<const std::vector<std::uint32_t>> windowBefore;
        std::vector<std::uint64_t> hits;
        // Merged in three steps (see LruChunkMerge::Found): its first references counted on the pool, into hits.
        LruChunkMerge::Found found;
        bool countedApart = false;            // its hits are all in `hits`, counted apart from the run's
        std::unique_ptr<Marks> marks;         // for counting it apart, made ready beforehand
        platform::TaskPool::Handle task;      // summarising it; null when done in place
        platform::TaskPool::Handle counting;  // once stepped: resolving or counting it; null when done in place
        bool stepped = false;                 // with stepsOnPool_, set by the stepper under stepMutex_
    };

    void dispatch();
    void keepInHand(std::unique_ptr<Chunk>& chunk);
    void summarise(Chunk& chunk);
    void resolve(Chunk& chunk);
    void mergeApart(Chunk& chunk);
    void countApart(Chunk& chunk);
    void advance(bool waitForOldest);
    // With stepsOnPool_: the same, stepping left to the stepper.
    void advanceOnPool(bool waitForOldest);
    void handOn(std::unique_ptr<Chunk> chunk);
    void runStepper();
    bool isStepped(const Chunk& chunk);
    void waitStepped(const Chunk& chunk);
    void step(Chunk& chunk);
    void retire(Chunk& chunk);
    // firsts: the chunk's first references, which a chunk counted apart no longer holds in its summary.
    void startOwnHits(Chunk& chunk, std::size_t windowLines, std::size_t firsts) const;
    void deepen(std::vector<std::uint64_t>& hits, std::size_t windowLines, const LruChunkSummary& summary,
                std::size_t firsts) const;
    template <class T>
    std::unique_ptr<T> takeSpare(std::vector<std::unique_ptr<T>>& spare);
    template <class T>
    void giveBack(std::vector<std::unique_ptr<T>>& spare, std::unique_ptr<T> one);

    unsigned lineLog2_;
    std::uint32_t window_;
    std::size_t chunkLines_;
    bool oneSize_;
    bool byPowersOfTwo_;  // the histogram's hits are counted by powerOfTwoSlot
    platform::TaskPool* pool_;
    unsigned helpers_;
    bool mergedInOrder_;      // the window is longer than a chunk, so no chunk leaves it whole
    bool shortChunks_;        // chunks of a few windows' lines at most (see kShortChunkWindows)
    std::size_t mostInHand_;  // chunks handed on and not yet retired, at most
    bool stepsOnPool_;        // stepped by a stepper on the pool, not on the feeding thread
    LruChunkMerge merge_;     // the window, when chunks of fewer lines than it are merged in order
    // The window before the next chunk to step, when that is a chunk's tail; else merge_ holds it.
    std::shared_ptr<const std::vector<std::uint32_t>> tailWindow_;
    std::unique_ptr<Chunk> filling_;
    std::size_t filled_ = 0;  // lines in filling_
    std::uint32_t previousLine_ = 0;
    bool havePrevious_ = false;

    std::deque<std::unique_ptr<Chunk>> inHand_;  // handed to the pool, oldest first; stepped in this order
    std::size_t stepped_ = 0;                    // of inHand_, those at the front whose summaries were stepped
    // With stepsOnPool_, stepMutex_ guards inHand_, stepped_, Chunk::stepped and these.
    std::mutex stepMutex_;
    std::condition_variable steppedOne_;
    bool stepperOwed_ = false;        // a stepper is posted and has not yet stepped every chunk in hand
    bool stepperStarted_ = false;     // and a thread has taken it
    std::exception_ptr stepFailure_;  // what a stepper threw: the run fails with it
    std::vector<platform::TaskPool::Handle> steppers_;  // posted and not seen finished; the last is the one owed
    std::vector<std::unique_ptr<Chunk>> merged_;        // done with, kept for their room
    std::mutex spareMutex_;
    std::vector<std::unique_ptr<LruChunkSummariser>> spare_;   // summarisers not in use, kept for their tables
    std::vector<std::unique_ptr<LruChunkMerge>> spareMerges_;  // likewise the windows of chunks resolved on the pool
    std::vector<std::unique_ptr<Marks>> spareMarks_;           // and the counters of chunks counted apart
    std::vector<std::vector<std::uint32_t>> spareLines_;       // lines of chunks summarised, for the next to fill
};

}  // namespace sim
