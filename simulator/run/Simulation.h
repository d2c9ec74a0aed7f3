// One pass over the trace for every cache of a plan: the engines of the plan's
// groups, spread over threads, each reading the trace in blocks of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Outcome.h"
#include "simulator/run/Plan.h"

namespace sim {

struct Tuning {
    unsigned threads = 0;                // 0: the machine's, at most 8 (16 for fully associative OPT)
    std::size_t blockRecords = 1 << 16;  // references read at a time
    std::size_t chunkLines = 0;          // fully associative LRU chunks and the first OPT segment; 0: their own choice
    // Page budgets of the tables of lines seen (distinct lines, next uses); 0:
    // the build's own. Small budgets send lines to the hash maps beyond the
    // pages, as a 32-bit build does on scattered traces.
    std::size_t distinctPages = 0;
    std::size_t nextUsePages = 0;
    // Read the trace in blocks even where it could be mapped into memory.
    bool readTrace = false;
};

struct RunCounts {
    std::uint64_t records = 0;              // in the trace
    std::uint64_t references = 0;           // simulated
    std::vector<std::uint64_t> misses;      // per configuration of the plan
    std::vector<std::uint64_t> compulsory;  // per configuration: distinct lines at its line size
    // Per configuration, when the plan classifies the misses: the misses of the
    // fully associative cache of its size and line size, under the run's policy.
    std::vector<std::uint64_t> fullyAssociative;
    unsigned threads = 0;  // how many ran
};

common::Outcome<RunCounts> simulate(const std::string& tracePath, const Plan& plan, const Tuning& tuning = {});

}  // namespace sim
