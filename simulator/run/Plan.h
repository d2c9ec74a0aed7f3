// The caches of one run and the stack engines that compute them, worked out
// from the options, with every range and memory limit checked before any work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Outcome.h"
#include "simulator/run/Options.h"

namespace sim {

// One stack engine: its stacks give every cache of its group at once.
struct GroupSpec {
    // FewSizes: the fully associative caches that the three Cs of a direct-mapped
    // or set-associative run compare against, at the sizes of its caches only
    // (under LRU one fully associative stack gives them all).
    enum class Kind { SetStacks, FullyAssociative, FewSizes };
    Kind kind = Kind::SetStacks;
    std::uint32_t lineLog2 = 0;
    std::uint32_t setsLog2 = 0;        // SetStacks only
    std::uint64_t depth = 0;           // entries kept per stack: the most ways, or the most lines
    std::vector<std::uint64_t> sizes;  // FewSizes only: its cache sizes in lines, rising
    Policy policy = Policy::Lru;       // FewSizes only: the policy -R asked for
    // FullyAssociative and FewSizes: every size read off its stack is a multiple of this many lines.
    std::uint64_t granule = 1;
};

// One cache of the report.
struct Configuration {
    std::uint32_t lineLog2 = 0;
    std::uint64_t sets = 0;
    std::uint64_t ways = 0;
    std::uint64_t lines = 0;
    std::uint64_t cacheBytes = 0;
    std::size_t group = 0;       // the engine that computes it
    std::uint64_t capacity = 0;  // it hits when the line stands this deep or less in its stack
    // With the three Cs of a dm or sa run: the FewSizes group that holds the fully
    // associative cache of its size and line size, which has `lines` lines.
    std::size_t fullyAssociative = 0;
};

// Per-set LRU stacks of one line size and depth at set counts rising by one
// bit a group, groups firstGroup .. firstGroup + levels - 1: one engine
// (LruSetGrid) walks them as the levels of a grid.
struct SetGridSpec {
    std::size_t firstGroup = 0;
    std::uint32_t levels = 0;
};

struct Plan {
    Mode mode = Mode::SetAssociative;
    Policy policy = Policy::Lru;           // what the engines run: with one way every policy is LRU
    Policy requestedPolicy = Policy::Lru;  // what -R asked for, as the report repeats it
    bool policyIrrelevant = false;         // every cache has one way: no victim to choose
    std::int64_t maxReferences = -1;       // -1: the whole trace
    bool classify = false;                 // split the misses into the three Cs
    std::vector<GroupSpec> groups;
    std::vector<SetGridSpec> setGrids;  // SetStacks groups that run as grids instead
    std::vector<Configuration> configurations;
    std::vector<std::uint32_t> lineLog2s;  // every line size of the run, smallest first
    double tableBytes = 0;                 // what the stacks and counters will hold at most
    const char* shrinkTables = "";         // the advice that makes them smaller, as in "lower -b or -n"

    // What the report repeats of the request, besides the caches above.
    std::string tracePath;
    std::string commandLine;
    Contents contents = Contents::Unified;
};

// Tables beyond this are refused up front: the most a process of this build may
// reasonably hold besides its per-line maps.
double tableBudgetBytes();
constexpr std::size_t kMostConfigurations = std::size_t{1} << 20;

common::Outcome<Plan> makePlan(const Options& options);

}  // namespace sim
