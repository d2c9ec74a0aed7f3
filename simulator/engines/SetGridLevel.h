// The counts of one level (one set count) of a grid of per-set LRU stacks: the
// parts that share the level add theirs as each finishes, on its own thread.
#pragma once

#include <cstdint>
#include <mutex>

#include "simulator/engines/Engine.h"

namespace sim {

class SetGridLevel : public Engine {
public:
    explicit SetGridLevel(std::uint32_t ways) { histogram_.hits.assign(ways, 0); }
    // The grid's parts are fed instead; this only holds what they counted.
    void consume(const std::uint32_t*, const std::uint32_t*, std::size_t) override {}

    // hits[d] references of a part found at depth d + 1, of `references`.
    void add(const std::uint64_t* hits, std::uint64_t references) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t d = 0; d < histogram_.hits.size(); ++d) histogram_.hits[d] += hits[d];
        histogram_.references += references;
    }

private:
    std::mutex mutex_;
};

}  // namespace sim
