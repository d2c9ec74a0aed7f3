// What the fully associative engines at a few sizes share (FewSizesLru,
// FewSizesOpt): a stack cut into segments at the sizes, the hits counted per
// segment, and from them the misses at each size.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/engines/LineMap.h"

namespace sim {

// Nodes of the lines held, made as lines come and reused as they leave: they
// grow with the lines referenced, up to the largest size and one more.
constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

template <class Node>
class NodePool {
public:
    std::uint32_t take() {
        if (free_.empty()) {
            nodes_.emplace_back();
            return static_cast<std::uint32_t>(nodes_.size() - 1);
        }
        const std::uint32_t n = free_.back();
        free_.pop_back();
        return n;
    }
    void give(std::uint32_t n) { free_.push_back(n); }
    Node& operator[](std::uint32_t n) { return nodes_[n]; }

private:
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> free_;
};

class FewSizesEngine : public Engine {
public:
    // The misses of the fully associative cache of `lines` lines, one of the sizes.
    std::uint64_t missesAt(std::uint64_t lines) const {
        std::uint64_t hits = 0;
        for (std::size_t j = 0; j < sizes_.size() && sizes_[j] <= lines; ++j) hits += segmentHits_[j];
        return histogram_.references - hits;
    }

protected:
    // sizes: in lines, rising, none 0.
    FewSizesEngine(std::uint32_t lineLog2, std::vector<std::uint64_t> sizes)
        : lineLog2_(lineLog2), sizes_(std::move(sizes)), segmentHits_(sizes_.size(), 0) {}

    unsigned lineLog2_;
    std::vector<std::uint64_t> sizes_;
    std::vector<std::uint64_t> segmentHits_;  // [j]: references found deeper than size j - 1, within size j
};

// The lines held, each in a node that has a line and a segment.
template <class Node>
class FewSizesStack : public FewSizesEngine {
protected:
    using FewSizesEngine::FewSizesEngine;

    // The node of `line` and its segment, with the hit counted; or, for a line
    // not held, a new node for it and the number of segments (beyond them all).
    std::uint32_t locate(std::uint32_t line, std::size_t& segment) {
        if (std::uint32_t* at = where_.find(line)) {
            segment = nodes_[*at].segment;
            ++segmentHits_[segment];
            return *at;
        }
        segment = sizes_.size();
        const std::uint32_t n = nodes_.take();
        nodes_[n].line = line;
        bool inserted = false;
        where_.at(line, n, inserted);
        return n;
    }
    // A line carried beyond the largest size leaves.
    void drop(std::uint32_t n) {
        where_.erase(nodes_[n].line);
        nodes_.give(n);
    }

    NodePool<Node> nodes_;
    LineMap where_;  // held line -> its node
};

}  // namespace sim
