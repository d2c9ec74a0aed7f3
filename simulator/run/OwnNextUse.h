// An OPT engine whose line size differs from the one the run's shared next-use
// stream was made for (the fully associative caches of a direct-mapped run,
// one per line size): it reads next uses of its own line size from a stream of
// its own, block by block beside the addresses every engine gets.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/input/NextUsePass.h"

namespace sim {

class OwnNextUse : public StreamConsumer {
public:
    OwnNextUse(std::unique_ptr<NextUseStream> stream, StreamConsumer& engine)
        : stream_(std::move(stream)), engine_(engine) {}

    void consume(const std::uint32_t* addresses, const std::uint32_t*, std::size_t count) override {
        if (failed_) return;
        next_.resize(count);
        if (!stream_->file().read(position_, count, next_.data())) {
            failed_ = true;
            return;
        }
        engine_.consume(addresses, next_.data(), count);
        position_ += count;
    }
    void finish() override { engine_.finish(); }

    // Whether reading the stream back failed, which leaves the engine's counts short.
    bool failed() const { return failed_; }

private:
    std::unique_ptr<NextUseStream> stream_;
    StreamConsumer& engine_;
    std::vector<std::uint32_t> next_;
    std::uint64_t position_ = 0;
    bool failed_ = false;
};

}  // namespace sim
