// Running a plan: open the trace, make the next-use stream when OPT needs it,
// give each thread its share of the engines, and read the counts off their stacks.
#include "simulator/Simulation.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "simulator/DistinctLines.h"
#include "simulator/FullyAssociativeLru.h"
#include "simulator/FullyAssociativeOpt.h"
#include "simulator/Platform.h"
#include "simulator/SetStacks.h"
#include "simulator/TraceInput.h"

namespace sim {
namespace {

// Runs a plan over a trace and gives the misses and compulsory misses of each configuration, or a
// sentence saying why it could not. One engine is built per plan group, plus one counter of
// distinct lines, and these consumers are shared out among threads. Each thread reads the whole
// reference stream for itself, block by block, and feeds only its own consumers, so the consumers
// need no locks. Results are read after the threads have been joined.
const char* const kOutOfMemory =
    "The run ran out of memory for its tables of distinct lines; simulate fewer references with -t, or choose "
    "longer lines or a smaller range.";

std::unique_ptr<Engine> makeEngine(const GroupSpec& g, Policy policy, const Tuning& tuning) {
    const auto depth = static_cast<std::uint32_t>(g.depth);
    if (g.kind == GroupSpec::Kind::SetStacks) {
        if (policy == Policy::Opt) return std::make_unique<OptSetStacks>(g.lineLog2, g.setsLog2, depth);
        return std::make_unique<LruSetStacks>(g.lineLog2, g.setsLog2, depth);
    }
    if (policy == Policy::Opt) return std::make_unique<FullyAssociativeOpt>(g.lineLog2, g.depth);
    return std::make_unique<FullyAssociativeLru>(g.lineLog2, g.depth, tuning.initialTimes);
}

// A rough cost per reference, so that the heavy engines get threads of their own.
unsigned weightOf(const GroupSpec& g) {
    // Set stacks weigh 1, or 2 when deeper than 4 ways; a fully associative engine weighs as much
    // as 16 shallow set stacks.
    return g.kind == GroupSpec::Kind::FullyAssociative ? 16 : 1 + static_cast<unsigned>(g.depth > 4);
}

// The pointers do not own their consumers, which must outlive every run over this share.
struct Work {
    std::vector<StreamConsumer*> consumers;
    unsigned weight = 0;
};

// One Runner serves all threads at once: buffers are local to run, and the only members that
// change are the failure flag and its message.
class Runner {
public:
    Runner(TraceInput& trace, NextUseStream* next, std::uint64_t references, std::size_t block)
        : trace_(trace), next_(next), references_(references), block_(block) {}

    void run(const Work& work) {
        // An exception leaving a pool thread's function would end the process through
        // std::terminate, so running out of memory becomes a failure message here.
        try {
            std::vector<std::uint32_t> addresses(block_), nextUse(next_ ? block_ : 0);
            // The flag is tested before each block, so one thread's failure stops the others at
            // their next block. With 1000 references and blocks of 300, the counts are 300, 300,
            // 300 and 100.
            for (std::uint64_t first = 0; first < references_ && !failed_; first += block_) {
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block_, references_ - first));
                if (!trace_.file().read(first, count, addresses.data()))
                    return fail("Reading the trace file '" + trace_.path() + "' failed at record " +
                                std::to_string(first) + "; the file may have been changed or removed during the run.");
                if (next_ && !next_->file().read(first, count, nextUse.data()))
                    return fail("Reading the next uses back from the scratch file failed at record " +
                                std::to_string(first) + "; the temporary folder may have run out of space.");
                // Blocks must arrive in trace order, because consumers carry their stacks and
                // previous line from one call to the next. Without a next-use stream nextUse is
                // empty, which the LRU engines and the distinct counter never look at.
                for (StreamConsumer* c : work.consumers) c->consume(addresses.data(), nextUse.data(), count);
            }
        } catch (const std::bad_alloc&) {
            fail(kOutOfMemory);
        } catch (const std::length_error&) {
            fail(kOutOfMemory);
        }
    }

    // Returned without taking the lock, so read it only once all threads have been joined.
    const std::string& failure() const { return message_; }
    bool failed() const { return failed_; }

private:
    void fail(std::string message) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first failure keeps its message; later ones change nothing.
        if (!failed_) message_ = std::move(message);
        failed_ = true;
    }

    TraceInput& trace_;
    NextUseStream* next_;
    std::uint64_t references_;
    std::size_t block_;
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::string message_;
};

Outcome<RunCounts> simulateOpened(TraceInput& trace, const Plan& plan, const Tuning& tuning) {
    RunCounts counts;
    counts.records = trace.records();
    counts.references = plan.maxReferences < 0 ? trace.records()
                                               : std::min<std::uint64_t>(trace.records(), plan.maxReferences);
    // Reference indices are 32-bit in the engines, with one value kept for "never".
    if (counts.references > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return Failure{"The trace file '" + trace.path() + "' holds " + std::to_string(counts.references) +
                       " references, more than the 2147483647 one run can simulate; give -t2147483647 or less."};
    // A block of 0 records would keep the loop in Runner::run from ever advancing.
    const std::size_t block = std::max<std::size_t>(1, tuning.blockRecords);

    std::unique_ptr<NextUseStream> next;
    if (plan.policy == Policy::Opt && counts.references > 0) {
        auto built = NextUseStream::build(trace, counts.references, plan.lineLog2s.front(), block);
        if (!built) return Failure{built.message()};
        next = std::move(built.value());
    }

    std::vector<std::unique_ptr<Engine>> engines;
    // engines[k] belongs to plan.groups[k]; the weights and the reading of the histograms below
    // rely on this order.
    for (const GroupSpec& g : plan.groups) engines.push_back(makeEngine(g, plan.policy, tuning));
    // The first line size must be the smallest, since countsFor can only coarsen the lines
    // collected here.
    DistinctLines distinct(plan.lineLog2s.front());

    // Heaviest first, each to the least loaded thread.
    std::vector<std::pair<unsigned, StreamConsumer*>> jobs;
    for (std::size_t k = 0; k < engines.size(); ++k) jobs.push_back({weightOf(plan.groups[k]), engines[k].get()});
    jobs.push_back({2, &distinct});
    std::stable_sort(jobs.begin(), jobs.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    unsigned threads = tuning.threads ? tuning.threads : std::min(platform::hardwareThreads(), 8u);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, jobs.size()));
    std::vector<Work> work(threads);
    for (const auto& [weight, consumer] : jobs) {
        // Weights 16, 2, 1, 1 on two threads end as loads of 16 and 4: the first job goes to one
        // thread and the rest to the other.
        auto lightest = std::min_element(work.begin(), work.end(),
                                         [](const Work& x, const Work& y) { return x.weight < y.weight; });
        lightest->consumers.push_back(consumer);
        lightest->weight += weight;
    }

    Runner runner(trace, next.get(), counts.references, block);
    std::vector<std::thread> pool;
    std::vector<std::size_t> leftOver{0};  // work the calling thread does itself
    for (std::size_t t = 1; t < work.size(); ++t) {
        try {
            // t is captured by value because the loop goes on changing it; runner and work are
            // shared by reference and must stay in place until the join.
            pool.emplace_back([&runner, &work, t] { runner.run(work[t]); });
        } catch (const std::system_error&) {
            leftOver.push_back(t);  // no thread to be had: the work is the same on this one
        }
    }
    for (std::size_t t : leftOver) runner.run(work[t]);
    for (std::thread& th : pool) th.join();
    if (runner.failed()) return Failure{runner.failure()};
    // If four threads were wanted and one could not start, leftOver holds two entries and the
    // count is 4 - 1 = 3.
    counts.threads = threads - static_cast<unsigned>(leftOver.size() - 1);

    const std::vector<std::uint64_t> distinctCounts = distinct.countsFor(plan.lineLog2s);
    counts.misses.resize(plan.configurations.size());
    counts.compulsory.resize(plan.configurations.size());
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
        std::vector<std::size_t> members;
        std::vector<std::uint64_t> capacities;
        for (std::size_t k = 0; k < plan.configurations.size(); ++k) {
            if (plan.configurations[k].group != g) continue;
            members.push_back(k);
            capacities.push_back(plan.configurations[k].capacity);
        }
        // Misses come back in the order of capacities, and members leads each one to its
        // configuration: with members 0 and 2, misses[1] goes to counts.misses[2].
        const std::vector<std::uint64_t> misses = engines[g]->histogram().missesFor(capacities);
        for (std::size_t m = 0; m < members.size(); ++m) counts.misses[members[m]] = misses[m];
    }
    for (std::size_t k = 0; k < plan.configurations.size(); ++k) {
        // Compulsory misses depend on the line size alone, and each configuration's size must be
        // listed in plan.lineLog2s for this index to be valid.
        const auto at = std::find(plan.lineLog2s.begin(), plan.lineLog2s.end(), plan.configurations[k].lineLog2);
        counts.compulsory[k] = distinctCounts[static_cast<std::size_t>(at - plan.lineLog2s.begin())];
    }
    return counts;
}

}  // namespace

Outcome<RunCounts> simulate(const std::string& tracePath, const Plan& plan, const Tuning& tuning) {
    auto trace = TraceInput::open(tracePath);
    if (!trace) return Failure{trace.message()};
    // Catches memory failures outside Runner::run, such as those while building the engines or
    // collecting the counts.
    try {
        return simulateOpened(*trace.value(), plan, tuning);
    } catch (const std::bad_alloc&) {
        return Failure{kOutOfMemory};
    } catch (const std::length_error&) {
        return Failure{kOutOfMemory};
    }
}

}  // namespace sim
