// Running a plan: open the trace, make the next-use stream when OPT needs it,
// give each thread its share of the engines, and read the counts off their stacks.
#include "simulator/run/Simulation.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "files/MappedFile.h"
#include "simulator/engines/DistinctLines.h"
#include "simulator/engines/FewSizesLru.h"
#include "simulator/engines/FewSizesOpt.h"
#include "simulator/engines/FullyAssociativeLru.h"
#include "simulator/engines/FullyAssociativeOpt.h"
#include "simulator/engines/LruSetGrid.h"
#include "simulator/engines/SetStacks.h"
#include "simulator/input/NextUsePass.h"
#include "simulator/input/TraceInput.h"
#include "simulator/platform/Platform.h"
#include "simulator/platform/TaskPool.h"
#include "simulator/run/BlockPipeline.h"
#include "simulator/run/OwnNextUse.h"

namespace sim {
namespace {

// The largest fully associative LRU cache of the three Cs that runs as the
// chunked stack rather than the segmented one: the chunked stack's memory
// follows the lines referenced, as the segmented one's does, but its times
// are counted in 32 bits, eight for each line of the window.
constexpr std::uint64_t kMostChunkedCompanionLines = std::uint64_t{1} << 28;

// The largest fully associative OPT cache of the three Cs that runs as the
// segmented stack, its stages on the pool, rather than as a heap at each of
// its sizes (FewSizesOpt), single-threaded. The stack counts every size at
// once, but what it carries down grows with its depth, while the heaps cost
// a few steps at each size. On 20 million references with locality, at this
// depth the stack took 0.4 times as long as the heaps on 15 threads and as
// long on one or two; at 2^17 lines as long on 15, at 2^18 twice as long.
// Its sizes must be whole blocks of its head, so that the blocks are kept as
// sets; one size needs only one heap.
constexpr std::uint64_t kMostStackedOptCompanionLines = std::uint64_t{1} << 15;

bool stackedOptCompanion(const GroupSpec& g) {
    return g.kind == GroupSpec::Kind::FewSizes && g.policy == Policy::Opt && g.sizes.size() > 1 &&
           g.sizes.back() <= kMostStackedOptCompanionLines && g.granule % FullyAssociativeOpt::kHead == 0;
}

// helpers: threads of the pool that an engine may use beyond those that feed it.
std::unique_ptr<Engine> makeEngine(const GroupSpec& g, Policy policy, platform::TaskPool& pool, unsigned helpers,
                                   std::size_t chunkLines) {
    const auto depth = static_cast<std::uint32_t>(g.depth);
    if (g.kind == GroupSpec::Kind::FewSizes) {
        if (stackedOptCompanion(g))
            return std::make_unique<FullyAssociativeOpt>(g.sizes.back(), &pool, helpers, chunkLines, g.granule);
        if (g.policy == Policy::Opt) return std::make_unique<FewSizesOpt>(g.lineLog2, g.sizes);
        // Under LRU the stack distances of one pass, cut into chunks on the spare
        // threads, give every size at once. One size needs only its hits, not their depths.
        if (g.sizes.back() <= kMostChunkedCompanionLines) {
            // The sizes of dm and sa caches are powers of two, whose hits need no finer depths.
            const bool powersOfTwo =
                std::all_of(g.sizes.begin(), g.sizes.end(), [](std::uint64_t s) { return std::has_single_bit(s); });
            using Depths = FullyAssociativeLru::Depths;
            const Depths depths = g.sizes.size() == 1 ? Depths::OneSize
                                  : powersOfTwo       ? Depths::PowersOfTwo
                                                      : Depths::Every;
            return std::make_unique<FullyAssociativeLru>(g.lineLog2, g.sizes.back(), &pool, helpers, chunkLines,
                                                         depths);
        }
        return std::make_unique<FewSizesLru>(g.lineLog2, g.sizes);
    }
    if (g.kind == GroupSpec::Kind::SetStacks) {
        if (!SetStacks::encodable(g.lineLog2, g.setsLog2)) {
            // One set: the same stack as a fully associative cache of that many lines.
            if (policy == Policy::Opt) return std::make_unique<FullyAssociativeOpt>(g.depth);
            return std::make_unique<FullyAssociativeLru>(g.lineLog2, g.depth);
        }
        if (policy == Policy::Opt) return std::make_unique<OptSetStacks>(g.lineLog2, g.setsLog2, depth);
        return std::make_unique<LruSetStacks>(g.lineLog2, g.setsLog2, depth);
    }
    if (policy == Policy::Opt)
        return std::make_unique<FullyAssociativeOpt>(g.depth, &pool, helpers, chunkLines, g.granule);
    return std::make_unique<FullyAssociativeLru>(g.lineLog2, g.depth, &pool, helpers, chunkLines);
}

// Roughly what an engine costs per reference (in nanoseconds on a current PC),
// so that the heavy ones get threads of their own and the rest share evenly.
unsigned weightOf(const GroupSpec& g, Policy policy) {
    if (g.kind == GroupSpec::Kind::FullyAssociative || stackedOptCompanion(g)) return 100;
    if (g.kind == GroupSpec::Kind::FewSizes) return g.policy == Policy::Opt ? 40 : 12;
    const auto ways = static_cast<unsigned>(std::min<std::uint64_t>(g.depth, 1024));
    const unsigned lru = ways <= 2 ? 2 : ways <= 4 ? 6 : ways <= 8 ? 8 : 12 + ways / 4;
    return policy == Policy::Opt ? 2 * lru : lru;
}
constexpr unsigned kDistinctWeight = 3;
// Beside per-set stacks, the cheapest engines, the distinct lines are counted
// in two shares of the blocks on threads of their own, so that they never take
// longer than the engines; a fully associative engine costs far more.
constexpr unsigned kDistinctShares = 2;
// Records of a block of the backward pass when threads share it: its shares
// meet four times a block, and blocks of 2^18 took 0.15 s on 100M references
// where blocks of 2^16 took 0.19 s (see NextUsePass).
constexpr std::size_t kSharedPassBlock = std::size_t{1} << 18;

// The sentences for the tables that may not fit in memory.
std::string stacksOutOfMemory(const Plan& plan) {
    return outOfMemory(
        plan.mode == Mode::FullyAssociative ? "the stack of its fully associative caches" : "the stacks of its sets",
        plan.shrinkTables);
}
const char* const kDistinctRemedy = "simulate fewer references with -t, or choose longer lines";

struct Work {
    std::vector<StreamConsumer*> consumers;
    unsigned weight = 0;
};

// Per-set stacks of one shape that one thread feeds, fed together.
class Bundle : public StreamConsumer {
public:
    explicit Bundle(std::vector<SetStacks*> stacks) : stacks_(std::move(stacks)) {}
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override {
        SetStacks::consumeTogether(stacks_.data(), stacks_.size(), addresses, nextUse, count);
    }

private:
    std::vector<SetStacks*> stacks_;
};

// A thread's list with its per-set stacks of like shape gathered into bundles.
std::vector<StreamConsumer*> bundled(const std::vector<StreamConsumer*>& consumers,
                                     std::vector<std::unique_ptr<Bundle>>& bundles) {
    std::vector<StreamConsumer*> out;
    std::vector<std::vector<SetStacks*>> shapes;
    for (StreamConsumer* c : consumers) {
        auto* stacks = dynamic_cast<SetStacks*>(c);
        if (!stacks) {
            out.push_back(c);
            continue;
        }
        auto same = std::find_if(shapes.begin(), shapes.end(),
                                 [&](const std::vector<SetStacks*>& s) { return s.front()->sameShape(*stacks); });
        if (same == shapes.end())
            shapes.push_back({stacks});
        else
            same->push_back(stacks);
    }
    for (std::vector<SetStacks*>& s : shapes) {
        bundles.push_back(std::make_unique<Bundle>(std::move(s)));
        out.push_back(bundles.back().get());
    }
    return out;
}

common::Outcome<RunCounts> simulateOpened(TraceInput& trace, const Plan& plan, const Tuning& tuning) {
    RunCounts counts;
    counts.records = trace.records();
    counts.references =
        plan.maxReferences < 0 ? trace.records() : std::min<std::uint64_t>(trace.records(), plan.maxReferences);
    // Reference indices are 32-bit in the engines, with one value kept for "never".
    if (counts.references > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return common::Failure{
            "The trace file '" + trace.path() + "' holds " + std::to_string(counts.references) +
            " references, more than the 2147483647 one run can simulate; give -t2147483647 or less."};
    const std::size_t block = std::max<std::size_t>(1, tuning.blockRecords);

    // The most threads a run takes.
    const unsigned most = tuning.threads ? tuning.threads : std::min(platform::hardwareThreads(), 16u);
    std::unique_ptr<NextUseStream> next;
    if (plan.policy == Policy::Opt && counts.references > 0) {
        try {
            // The backward pass takes them all but one, for the reads and writes
            // beside it.
            const unsigned passShares = NextUseStream::sharesFor(most > 1 ? most - 1 : 1);
            std::unique_ptr<platform::TaskPool> helpers;
            if (passShares > 1) helpers = std::make_unique<platform::TaskPool>(passShares - 1);
            const std::size_t passBlock = helpers ? std::max(block, kSharedPassBlock) : block;
            auto built = NextUseStream::build(trace, counts.references, plan.lineLog2s.front(), passBlock,
                                              tuning.nextUsePages ? tuning.nextUsePages : LineIndexTable::kMostPages,
                                              true, helpers.get());
            if (!built) return common::Failure{built.message()};
            next = std::move(built.value());
        } catch (const std::bad_alloc&) {
            return common::Failure{outOfMemory("the table of last uses that OPT's backward pass keeps",
                                               std::string(kDistinctRemedy) + ", or choose -Rlru")};
        }
    }

    // Records in memory are read in place, each feeder at its own pace.
    const std::uint32_t* const mappedTrace = tuning.readTrace ? nullptr : trace.map(counts.references);
    const std::unique_ptr<files::MappedFile> nextView =
        next && mappedTrace ? next->file().map(counts.references) : nullptr;
    const bool walked = mappedTrace && (!next || nextView);

    // One thread feeds each list of engines; threads left over help the one
    // engine that can use them, that of a fully associative run.
    // A fully associative run takes every thread the machine has: OPT runs as a
    // pipeline with a stage per segment of its stack, LRU summarises its chunks
    // side by side. So does a grid of set counts without the three Cs, cut into as many parts.
    const bool helped = plan.mode == Mode::FullyAssociative || (!plan.setGrids.empty() && !plan.classify);
    // The fully associative LRU caches of the three Cs are that engine too, one
    // per line size beside the run's own: their chunks take the threads of the
    // machine beyond the feeders. So do the stages of an OPT one kept as a stack.
    const bool companionsHelped = plan.classify && plan.mode != Mode::FullyAssociative &&
                                  (plan.requestedPolicy == Policy::Lru ||
                                   std::any_of(plan.groups.begin(), plan.groups.end(), stackedOptCompanion));
    // Feeders that walk the trace in memory share nothing, so per-set runs
    // without such companions take as many; feeders of the reader's ring gain little past 8.
    const bool manyFeeders = helped || (walked && !companionsHelped);
    const unsigned allowed =
        tuning.threads ? tuning.threads : std::min(platform::hardwareThreads(), manyFeeders ? 16u : 8u);
    // The shared backward pass sees every line: when the run has no other
    // line size, it leaves nothing for the counters of distinct lines to do.
    const bool passCountsLines = next && plan.lineLog2s.size() == 1;
    const unsigned shares = passCountsLines ? 0 : plan.mode == Mode::FullyAssociative ? 1 : kDistinctShares;
    // A grid of set counts cuts its work into as many parts as threads.
    const std::size_t feeders = plan.setGrids.empty() ? plan.groups.size() + shares : allowed;
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(allowed, feeders));
    platform::TaskPool pool(helped ? allowed : companionsHelped ? std::max(threads, most) : threads);
    const unsigned spare = pool.threads() - std::min(threads, pool.threads());
    std::vector<std::unique_ptr<LruSetGrid>> grids;
    std::vector<std::unique_ptr<Engine>> owned;
    std::vector<Engine*> engines;  // by group; a grid's levels are its own
    try {
        for (const SetGridSpec& s : plan.setGrids) {
            const GroupSpec& g = plan.groups[s.firstGroup];
            grids.push_back(std::make_unique<LruSetGrid>(g.lineLog2, g.setsLog2, s.levels,
                                                         static_cast<std::uint32_t>(g.depth), threads));
        }
        for (std::size_t k = 0; k < plan.groups.size(); ++k) {
            const auto grid = std::find_if(plan.setGrids.begin(), plan.setGrids.end(), [&](const SetGridSpec& s) {
                return k >= s.firstGroup && k < s.firstGroup + s.levels;
            });
            if (grid != plan.setGrids.end()) {
                engines.push_back(grids[grid - plan.setGrids.begin()]->level(k - grid->firstGroup));
                continue;
            }
            owned.push_back(makeEngine(plan.groups[k], plan.policy, pool, spare, tuning.chunkLines));
            engines.push_back(owned.back().get());
        }
    } catch (const std::bad_alloc&) {
        grids.clear();
        owned.clear();
        return common::Failure{stacksOutOfMemory(plan)};
    }
    std::vector<std::unique_ptr<DistinctLines>> distinct;
    for (unsigned share = 0; share < shares; ++share)
        distinct.push_back(std::make_unique<DistinctLines>(
            plan.lineLog2s.front(), tuning.distinctPages ? tuning.distinctPages : DistinctLines::kMostPages, share,
            shares));

    // OPT engines of a line size that the shared next uses are not made for read their own.
    std::vector<std::unique_ptr<OwnNextUse>> ownNext;
    std::vector<StreamConsumer*> fed(engines.begin(), engines.end());
    // Their backward passes run side by side on the pool (the trace file serves one block at a time).
    std::vector<std::size_t> own;
    for (std::size_t k = 0; k < engines.size(); ++k) {
        const GroupSpec& g = plan.groups[k];
        const bool shared = next && g.lineLog2 == plan.lineLog2s.front();
        if (g.kind == GroupSpec::Kind::FewSizes && g.policy == Policy::Opt && !shared && counts.references > 0)
            own.push_back(k);
    }
    std::vector<std::optional<common::Outcome<std::unique_ptr<NextUseStream>>>> built(own.size());
    std::vector<platform::TaskPool::Handle> passes;
    passes.reserve(own.size());
    try {
        for (std::size_t o = 0; o < own.size(); ++o)
            passes.push_back(pool.post([&, o] {
                // Passes side by side keep the threads busy already: only a lone one reads and writes beside.
                built[o] = NextUseStream::build(trace, counts.references, plan.groups[own[o]].lineLog2, block,
                                                tuning.nextUsePages ? tuning.nextUsePages : LineIndexTable::kMostPages,
                                                own.size() == 1);
            }));
        for (const auto& pass : passes) pool.wait(pass);
    } catch (...) {
        // None may still write into what is left behind here.
        for (const auto& pass : passes) pool.withdraw(pass);
        throw;
    }
    for (std::size_t o = 0; o < own.size(); ++o) {
        if (!*built[o]) return common::Failure{built[o]->message()};
        ownNext.push_back(std::make_unique<OwnNextUse>(std::move(built[o]->value()), *engines[own[o]]));
        fed[own[o]] = ownNext.back().get();
    }

    // Heaviest first, each to the least loaded thread.
    std::vector<std::pair<unsigned, StreamConsumer*>> jobs;
    for (std::size_t k = 0; k < engines.size(); ++k)
        if (!dynamic_cast<SetGridLevel*>(engines[k])) jobs.push_back({weightOf(plan.groups[k], plan.policy), fed[k]});
    for (const auto& grid : grids)
        for (const LruSetGrid::Job& j : grid->jobs()) jobs.push_back({j.weight, j.consumer});
    for (const auto& d : distinct) jobs.push_back({(kDistinctWeight + shares - 1) / shares, d.get()});
    std::stable_sort(jobs.begin(), jobs.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<Work> work(threads);
    for (const auto& [weight, consumer] : jobs) {
        auto lightest = std::min_element(work.begin(), work.end(),
                                         [](const Work& x, const Work& y) { return x.weight < y.weight; });
        lightest->consumers.push_back(consumer);
        lightest->weight += weight;
    }

    std::vector<std::unique_ptr<Bundle>> bundles;
    std::vector<std::vector<StreamConsumer*>> lists;
    for (Work& w : work) lists.push_back(bundled(w.consumers, bundles));
    const auto whoseTables = [&](const StreamConsumer* c) {
        const bool counter = std::any_of(distinct.begin(), distinct.end(), [&](const auto& d) { return c == d.get(); });
        return counter ? outOfMemory("its table of distinct lines", kDistinctRemedy) : stacksOutOfMemory(plan);
    };
    // A view that lost pages fails the run.
    const auto damage = [&]() -> std::string {
        if (std::string lost = trace.damage(); !lost.empty()) return lost;
        if (nextView && nextView->damaged())
            return "Reading the next uses back from the scratch file failed; the temporary folder may have been "
                   "changed during the run.";
        return {};
    };
    StreamSource source{.trace = &trace.file(),
                        .tracePath = trace.path(),
                        .mappedTrace = mappedTrace,
                        .damage = damage,
                        .release =
                            [&](std::uint64_t first, std::uint64_t count) {
                                trace.release(first, count);
                                if (nextView)
                                    nextView->release(static_cast<std::size_t>(first * 4),
                                                      static_cast<std::size_t>(count * 4));
                            },
                        .nextUse = next ? &next->file() : nullptr,
                        .mappedNextUse = nextView ? reinterpret_cast<const std::uint32_t*>(nextView->data()) : nullptr,
                        .references = counts.references,
                        .blockRecords = block,
                        .outOfMemory = whoseTables};
    const common::Outcome<unsigned> streamed = streamBlocks(source, std::move(lists), pool);
    if (!streamed) return common::Failure{streamed.message()};
    for (const auto& own : ownNext)
        if (own->failed())
            return common::Failure{
                "Reading the next uses back from a scratch file failed; the temporary folder may "
                "have run out of space."};
    counts.threads = streamed.value() + spare;

    for (std::size_t share = 1; share < distinct.size(); ++share) distinct.front()->join(*distinct[share]);
    const std::vector<std::uint64_t> distinctCounts =
        distinct.empty() ? std::vector<std::uint64_t>{next->lines()} : distinct.front()->countsFor(plan.lineLog2s);
    counts.misses.resize(plan.configurations.size());
    counts.compulsory.resize(plan.configurations.size());
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
        if (plan.groups[g].kind == GroupSpec::Kind::FewSizes) continue;
        std::vector<std::size_t> members;
        std::vector<std::uint64_t> capacities;
        for (std::size_t k = 0; k < plan.configurations.size(); ++k) {
            if (plan.configurations[k].group != g) continue;
            members.push_back(k);
            capacities.push_back(plan.configurations[k].capacity);
        }
        const std::vector<std::uint64_t> misses = engines[g]->histogram().missesFor(capacities);
        for (std::size_t m = 0; m < members.size(); ++m) counts.misses[members[m]] = misses[m];
    }
    // A fully associative run is its own fully associative cache; the others have theirs in FewSizes groups.
    if (plan.classify && plan.mode == Mode::FullyAssociative) counts.fullyAssociative = counts.misses;
    if (plan.classify && plan.mode != Mode::FullyAssociative) {
        // A histogram is summed up once for all the sizes read off it.
        std::vector<std::vector<std::uint64_t>> sizesOf(engines.size()), missesOf(engines.size());
        for (const Configuration& c : plan.configurations) sizesOf[c.fullyAssociative].push_back(c.lines);
        for (std::size_t g = 0; g < engines.size(); ++g)
            if (auto* lru = dynamic_cast<const FullyAssociativeLru*>(engines[g]); lru && !sizesOf[g].empty())
                missesOf[g] = lru->missesFor(sizesOf[g]);
            else if (dynamic_cast<const FullyAssociativeOpt*>(engines[g]) && !sizesOf[g].empty())
                missesOf[g] = engines[g]->histogram().missesFor(sizesOf[g]);
        std::vector<std::size_t> read(engines.size(), 0);
        for (const Configuration& c : plan.configurations) {
            const Engine& e = *engines[c.fullyAssociative];
            if (auto* few = dynamic_cast<const FewSizesEngine*>(&e))
                counts.fullyAssociative.push_back(few->missesAt(c.lines));
            else
                counts.fullyAssociative.push_back(missesOf[c.fullyAssociative][read[c.fullyAssociative]++]);
        }
    }
    for (std::size_t k = 0; k < plan.configurations.size(); ++k) {
        const auto at = std::find(plan.lineLog2s.begin(), plan.lineLog2s.end(), plan.configurations[k].lineLog2);
        counts.compulsory[k] = distinctCounts[static_cast<std::size_t>(at - plan.lineLog2s.begin())];
    }
    return counts;
}

}  // namespace

common::Outcome<RunCounts> simulate(const std::string& tracePath, const Plan& plan, const Tuning& tuning) {
    try {
        auto trace = TraceInput::open(tracePath);
        if (!trace) return common::Failure{trace.message()};
        return simulateOpened(*trace.value(), plan, tuning);
    } catch (const std::bad_alloc&) {
        return common::Failure{kOutOfMemory};
    } catch (const std::length_error&) {
        return common::Failure{kOutOfMemory};
    }
}

}  // namespace sim
