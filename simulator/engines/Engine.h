// What every stack engine does: consume the references block by block and
// count, for each depth of its stacks, the references that found their line there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// Reference k of a block is addresses[k]; for OPT, nextUse[k] is the index of the
// next reference to the same line in the whole run, kNever when there is none.
constexpr std::uint32_t kNever = 0xFFFFFFFFu;

class StreamConsumer {
public:
    virtual ~StreamConsumer() = default;
    virtual void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) = 0;
    // After the last block, on the thread that fed the blocks.
    virtual void finish() {}
};

// hits[d - 1] counts the references found at depth d (1 = most recent or most
// urgent); a cache that keeps the top C entries of each stack misses all others.
struct DepthHistogram {
    std::vector<std::uint64_t> hits;
    std::uint64_t references = 0;

    // Misses of a cache of capacity C for each C of `capacities`, in one sweep.
    std::vector<std::uint64_t> missesFor(const std::vector<std::uint64_t>& capacities) const;
};

class Engine : public StreamConsumer {
public:
    const DepthHistogram& histogram() const { return histogram_; }

protected:
    DepthHistogram histogram_;
};

// The line address of a byte address; lines of 2^32 bytes all have line 0.
inline std::uint32_t lineOf(std::uint32_t address, unsigned lineLog2) {
    return static_cast<std::uint32_t>(std::uint64_t{address} >> lineLog2);
}

}  // namespace sim
