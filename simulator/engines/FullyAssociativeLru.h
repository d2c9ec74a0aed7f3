// LRU stack distances of one fully associative stack, for every cache size at
// once. Only the lines within reach of the largest cache matter: a line deeper
// than that is a miss of every cache of the run. The references, without
// repeats of the line just used, are cut into chunks; helper threads work out
// each chunk on its own, and the chunks' first references are then resolved in
// order against the window of the stack as it stood before their chunk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/engines/LruChunkMerge.h"
#include "simulator/engines/LruChunkSummary.h"

namespace sim {

class FullyAssociativeLru : public Engine {
public:
    // helpers: threads of its own for the chunks, 0 to do all on the feeding thread.
    FullyAssociativeLru(std::uint32_t lineLog2, std::uint64_t mostLines, unsigned helpers = 0,
                        std::size_t chunkLines = 0);
    ~FullyAssociativeLru() override;
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;
    void finish() override;

private:
    struct Chunk {
        std::vector<std::uint32_t> lines;
        LruChunkSummary summary;
        bool done = false;
        bool failed = false;
    };

    void dispatch();
    void merge(Chunk& chunk);
    void mergeFinished(bool waitForOldest);
    void help();

    unsigned lineLog2_;
    std::uint32_t window_;
    std::size_t chunkLines_;
    LruChunkMerge merge_;
    std::unique_ptr<Chunk> filling_;
    std::uint32_t previousLine_ = 0;
    bool havePrevious_ = false;

    // Chunks handed to the helpers, oldest first; merged in this order.
    std::deque<std::unique_ptr<Chunk>> queued_;
    std::size_t nextToWork_ = 0;  // index in queued_ of the first chunk no helper took
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    LruChunkSummariser summariser_;  // for chunks done on the feeding thread
};

}  // namespace sim
