// The reference simulator: a list per set for LRU, an ordered set of
// (next use, line) per set for MIN; nothing shared between caches.
#include "ReferenceCache.h"

#include <iterator>
#include <limits>
#include <list>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace simtest {
namespace {

std::uint64_t lineOf(std::uint32_t address, unsigned lineLog2) { return std::uint64_t{address} >> lineLog2; }

std::uint64_t lruMisses(const std::vector<std::uint32_t>& trace, CacheShape shape) {
    std::unordered_map<std::uint64_t, std::list<std::uint64_t>> sets;  // most recent first
    std::unordered_map<std::uint64_t, std::list<std::uint64_t>::iterator> resident;
    std::uint64_t misses = 0;
    for (std::uint32_t address : trace) {
        const std::uint64_t line = lineOf(address, shape.lineLog2);
        std::list<std::uint64_t>& set = sets[line % shape.sets];
        if (auto it = resident.find(line); it != resident.end()) {
            set.erase(it->second);
        } else {
            ++misses;
            if (set.size() == shape.ways) {
                resident.erase(set.back());
                set.pop_back();
            }
        }
        set.push_front(line);
        resident[line] = set.begin();
    }
    return misses;
}

std::uint64_t minMisses(const std::vector<std::uint32_t>& trace, CacheShape shape) {
    constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    // next[t]: when the line of reference t is referenced again.
    std::vector<std::uint64_t> next(trace.size(), kNever);
    std::unordered_map<std::uint64_t, std::uint64_t> seen;
    for (std::size_t t = trace.size(); t-- > 0;) {
        const std::uint64_t line = lineOf(trace[t], shape.lineLog2);
        if (auto it = seen.find(line); it != seen.end()) next[t] = it->second;
        seen[line] = t;
    }
    struct Set {
        std::set<std::pair<std::uint64_t, std::uint64_t>> byNextUse;  // (next use, line)
        std::unordered_map<std::uint64_t, std::uint64_t> nextOf;       // resident line -> next use
    };
    std::unordered_map<std::uint64_t, Set> sets;
    std::uint64_t misses = 0;
    for (std::size_t t = 0; t < trace.size(); ++t) {
        const std::uint64_t line = lineOf(trace[t], shape.lineLog2);
        Set& set = sets[line % shape.sets];
        if (auto it = set.nextOf.find(line); it != set.nextOf.end()) {
            set.byNextUse.erase({it->second, line});
        } else {
            ++misses;
            if (set.nextOf.size() == shape.ways) {
                // The resident line wanted farthest ahead leaves; the new line always comes in.
                auto victim = std::prev(set.byNextUse.end());
                set.nextOf.erase(victim->second);
                set.byNextUse.erase(victim);
            }
        }
        set.nextOf[line] = next[t];
        set.byNextUse.insert({next[t], line});
    }
    return misses;
}

}  // namespace

std::uint64_t referenceMisses(const std::vector<std::uint32_t>& trace, CacheShape shape, Replacement policy) {
    return policy == Replacement::Lru ? lruMisses(trace, shape) : minMisses(trace, shape);
}

std::uint64_t referenceDistinctLines(const std::vector<std::uint32_t>& trace, unsigned lineLog2) {
    std::unordered_set<std::uint64_t> lines;
    for (std::uint32_t address : trace) lines.insert(lineOf(address, lineLog2));
    return lines.size();
}

}  // namespace simtest
