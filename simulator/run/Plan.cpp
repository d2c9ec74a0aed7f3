// Checking a run's ranges against the limits of a 32-bit address space and of
// memory, and listing its caches. Every refusal names the option and the limit.
#include "simulator/run/Plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "simulator/engines/SetEntry.h"

namespace sim {
namespace {

std::string num(std::int64_t v) { return std::to_string(v); }
// An option as it was typed, value right after the letter: 'b' and 12 give "-b12", and 'a' and -1
// give "-a-1".
std::string opt(char letter, std::int32_t v) { return std::string("-") + letter + num(v); }
// Rounded up, so a need of one byte over 4096 MiB reads as 4097 MiB and not as the limit itself.
std::string mib(double bytes) { return num(static_cast<std::int64_t>(std::ceil(bytes / 1048576.0))) + " MiB"; }

common::Failure negative(char letter, std::int32_t v, const char* meaning, const char* zeroMeans) {
    return {opt(letter, v) + " is negative; -" + letter + " is " + meaning + " and must be 0 or more (0 means " +
            zeroMeans + ")."};
}

// Quotes tableBytes and shrinkTables from the plan, so both must be filled in before a mode's
// function can refuse its tables.
common::Failure tooLarge(const Plan& plan, const std::string& what) {
    return {what + " would need " + mib(plan.tableBytes) + " of tables, more than the " + mib(tableBudgetBytes()) +
            " this build can give; " + plan.shrinkTables + "."};
}

// What makes a run's tables smaller, in each organisation.
const char* shrinkAdvice(Mode mode) {
    switch (mode) {
    case Mode::DirectMapped: return "raise -a or lower -c";
    case Mode::SetAssociative: return "lower -b or -n";
    case Mode::FullyAssociative: return "raise -l or lower -M";
    }
    return "choose a smaller range";
}

// Bytes of the per-set engines' stacks: LRU entries of one word, OPT entries of two.
double setTableBytes(std::uint32_t setsLog2, double ways, Policy policy) {
    // Worked in doubles because the callers price a range before they know it is reasonable, and
    // the product may not fit an integer. Four LRU ways in 2^10 sets come to 16 * 1024 = 16384
    // bytes.
    const double perSet = (policy == Policy::Opt ? 8.0 : 4.0) * ways;
    return std::ldexp(perSet, static_cast<int>(setsLog2));
}

// All caches have the same 2^c bytes and differ in line size, so each line size gets a group and a
// configuration of its own. The options a, b and c must hold values, as they are dereferenced at
// once.
common::Outcome<Plan> directMapped(const Options& o, Plan plan) {
    const std::int32_t a = *o.a, b = *o.b, c = *o.c;
    if (a < 0) return negative('a', a, "the log2 of the smallest line size in bytes", "1-byte lines");
    if (b < a)
        return common::Failure{"The range of line sizes is reversed: " + opt('a', a) + " is larger than " +
                               opt('b', b) + "; give -a no larger than -b."};
    if (b > 32)
        return common::Failure{opt('b', b) + " leaves the 32-bit address space: a line of 2^" + num(b) +
                               " bytes is larger than all addresses, so -b can be at most 32."};
    if (c > 32)
        return common::Failure{opt('c', c) + " leaves the 32-bit address space: a cache of 2^" + num(c) +
                               " bytes needs more than the 32 bits of an address for line and set index, so -c can be "
                               "at most 32."};
    // Past this check 0 <= a <= b <= c <= 32 holds, which keeps c - L between 0 and 32 for every
    // line size below and so makes the casts and the 64-bit shifts valid.
    if (c < b)
        return common::Failure{"The largest line, 2^" + num(b) + " bytes (" + opt('b', b) +
                               "), is larger than the whole cache of 2^" + num(c) + " bytes (" + opt('c', c) +
                               "); give -c at least " + num(b) + "."};
    // The whole range is priced before any group is made. With -a4 -b6 -c10 the set counts are 64,
    // 32 and 16, so 112 one-word entries or 448 bytes. LRU entries are priced even when OPT was
    // asked for, because one-way caches end up running as LRU.
    for (std::int32_t L = a; L <= b; ++L) {
        const auto setsLog2 = static_cast<std::uint32_t>(c - L);
        plan.tableBytes += setTableBytes(setsLog2, 1, Policy::Lru);
        plan.lineLog2s.push_back(static_cast<std::uint32_t>(L));
    }
    if (plan.tableBytes > tableBudgetBytes()) return tooLarge(plan, "-Cdm with " + opt('a', a) + " and " + opt('c', c));
    for (std::int32_t L = a; L <= b; ++L) {
        const auto setsLog2 = static_cast<std::uint32_t>(c - L);
        plan.groups.push_back({GroupSpec::Kind::SetStacks, static_cast<std::uint32_t>(L), setsLog2, 1, {}});
        const std::uint64_t sets = std::uint64_t{1} << setsLog2;
        // With one way the lines equal the sets, and a reference hits only at depth 1 of its set's
        // stack. The group index is that of the group just pushed, so the push above has to come
        // first.
        plan.configurations.push_back(
            {static_cast<std::uint32_t>(L), sets, 1, sets, std::uint64_t{1} << c, plan.groups.size() - 1, 1});
    }
    return plan;
}

// One group per set count serves every way count, since a cache of A ways hits exactly when the
// line is among the top A entries of its set's stack. With -a0 -b2 -n1 there are 3 groups and 6
// caches.
common::Outcome<Plan> setAssociative(const Options& o, Plan plan) {
    const std::int32_t a = *o.a, b = *o.b, l = *o.l, n = *o.n;
    if (a < 0) return negative('a', a, "the log2 of the smallest number of sets", "one set");
    if (l < 0) return negative('l', l, "the log2 of the line size in bytes", "1-byte lines");
    if (n < 0) return negative('n', n, "the log2 of the largest number of ways", "one way");
    if (b < a)
        return common::Failure{"The range of set counts is reversed: " + opt('a', a) + " is larger than " +
                               opt('b', b) + "; give -a no larger than -b."};
    // Added in 64 bits, because b and l are still unbounded above here and their 32-bit sum could
    // overflow.
    if (std::int64_t{b} + l > 32) {
        // The largest -b that fits beside this line size: 27 with -l5, and 0 once -l is 32 or
        // more, where the message may also have to ask for a smaller -l.
        const std::int32_t most = 32 - (l > 32 ? 32 : l);
        // -a is at most -b, so it must come down with it.
        const std::string andA = a > most ? " (and -a no more than -b)" : "";
        return common::Failure{opt('b', b) + " with " + opt('l', l) + " needs " + num(std::int64_t{b} + l) +
                               " bits of set index and line offset, more than the 32 bits of an address; with " +
                               opt('l', l) + ", -b can be at most " + num(most) + andA +
                               (l > 32 ? " and -l at most 32." : ".")};
    }
    // The exponent is capped at 64, which changes no verdict: one set of 2^64 ways is already far
    // beyond the budget.
    const double ways = std::ldexp(1.0, n > 64 ? 64 : n);
    for (std::int32_t S = a; S <= b; ++S)
        plan.tableBytes += setTableBytes(static_cast<std::uint32_t>(S), ways, plan.policy);
    const double configurations = (double(b) - a + 1) * (double(n) + 1);
    if (plan.tableBytes > tableBudgetBytes()) return tooLarge(plan, "-Csa with " + opt('b', b) + " and " + opt('n', n));
    if (configurations > double(kMostConfigurations))
        return common::Failure{"The run asks for " + num(static_cast<std::int64_t>(configurations)) +
                               " caches, more than the " + num(kMostConfigurations) +
                               " a report can hold; narrow -a to -b."};
    plan.lineLog2s.push_back(static_cast<std::uint32_t>(l));
    // The shift is valid only because the budget was checked first: one set of 2^n entries of 4
    // bytes within 2^32 bytes means n is at most 30.
    const std::uint64_t W = std::uint64_t{1} << n;
    for (std::int32_t S = a; S <= b; ++S) {
        plan.groups.push_back(
            {GroupSpec::Kind::SetStacks, static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(S), W, {}});
        const std::uint64_t sets = std::uint64_t{1} << S;
        // Way counts double from 1 to W, which gives n + 1 caches per set count. For -l5, S = 6
        // and A = 4 that is 64 sets, 256 lines and 2^11 * 4 = 8192 bytes. The capacity is A, the
        // depth down to which this cache hits.
        for (std::uint64_t A = 1; A <= W; A *= 2)
            plan.configurations.push_back({static_cast<std::uint32_t>(l), sets, A, sets * A,
                                           (std::uint64_t{1} << (S + l)) * A, plan.groups.size() - 1, A});
    }
    return plan;
}

// One stack gives every cache size, from i up to M in steps of i. The checks build on each other:
// l is bounded before it is used as a shift, and i is known to be positive before it is cast to
// unsigned.
common::Outcome<Plan> fullyAssociative(const Options& o, Plan plan) {
    const std::int32_t l = *o.l, i = *o.i, M = *o.M;
    if (l < 0) return negative('l', l, "the log2 of the line size in bytes", "1-byte lines");
    if (l > 32)
        return common::Failure{opt('l', l) + " leaves the 32-bit address space: a line of 2^" + num(l) +
                               " bytes is larger than all addresses, so -l can be at most 32."};
    const std::uint64_t lineBytes = std::uint64_t{1} << l;
    // Every cache holds at least one line, and no size step -i can take is that large.
    if (lineBytes > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return common::Failure{
            opt('l', l) + " makes one line " + num(static_cast<std::int64_t>(lineBytes)) +
            " bytes, more than the largest size step -i can give (2147483647 bytes); give -l at most "
            "30."};
    if (i <= 0)
        return common::Failure{opt('i', i) +
                               " is no size step: -i is the step between cache sizes in bytes and must be "
                               "at least one line, " +
                               num(static_cast<std::int64_t>(lineBytes)) + " bytes with " + opt('l', l) + "."};
    // A step of at least one line also makes the line counts below strictly rising, so no two
    // sizes hold the same number of lines.
    if (std::uint64_t(i) < lineBytes)
        return common::Failure{"The size step " + opt('i', i) + " is smaller than one line of " +
                               num(static_cast<std::int64_t>(lineBytes)) + " bytes (" + opt('l', l) +
                               "); give -i at least " + num(static_cast<std::int64_t>(lineBytes)) + "."};
    if (M < i)
        return common::Failure{"The largest cache " + opt('M', M) + " is smaller than the size step " + opt('i', i) +
                               ", so no cache size is left to simulate; give -M at least " + num(i) + "."};
    // At least 1, as M is no smaller than i here; the group therefore has a cache and its granule
    // cannot stay 0.
    const std::uint64_t sizes = std::uint64_t(M) / std::uint64_t(i);
    if (sizes > kMostConfigurations)
        return common::Failure{opt('i', i) + " and " + opt('M', M) + " ask for " +
                               num(static_cast<std::int64_t>(sizes)) + " cache sizes, more than the " +
                               num(kMostConfigurations) + " a report can hold; raise -i or lower -M."};
    // Lines of the largest size really simulated, not of M: with -l5 -i100 -M350 the sizes end at
    // 300 bytes, so this is 9 lines, where 350 bytes would hold 10.
    const std::uint64_t mostLines = sizes * std::uint64_t(i) / lineBytes;
    // Per line of the largest cache, for LRU: its count of hits, its place in
    // the window with room for times, and chunks in hand. OPT holds only what
    // the lines referenced need, however large the caches: nothing up front.
    plan.tableBytes = plan.policy == Policy::Opt ? 0.0 : 64.0 * double(mostLines);
    if (plan.tableBytes > tableBudgetBytes()) return tooLarge(plan, "-Cfa with " + opt('l', l) + " and " + opt('M', M));
    plan.lineLog2s.push_back(static_cast<std::uint32_t>(l));
    plan.groups.push_back({GroupSpec::Kind::FullyAssociative, static_cast<std::uint32_t>(l), 0, mostLines, {}});
    // Zero is the neutral start, since gcd(0, x) is x. With 32-byte lines, -i100 -M300 gives 3, 6
    // and 9 lines and a granule of 3, while -i48 -M144 gives 1, 3 and 4 lines and a granule of 1.
    std::uint64_t granule = 0;
    for (std::uint64_t k = 1; k <= sizes; ++k) {
        const std::uint64_t bytes = k * std::uint64_t(i);
        const std::uint64_t lines = bytes / lineBytes;
        // The size in bytes stays as asked for, even when it is no whole number of lines; only the
        // line count is rounded down.
        plan.configurations.push_back({static_cast<std::uint32_t>(l), 1, lines, lines, bytes, 0, lines});
        granule = std::gcd(granule, lines);
    }
    plan.groups.back().granule = granule;
    return plan;
}

// One FewSizes group per line size, at the sizes in lines of its caches. Unless
// small enough for the chunked LRU stack, they hold only lines that were
// referenced, so like the per-line maps they grow with the distinct lines, not
// with the sizes.
void addFullyAssociativeCaches(Plan& plan) {
    // The group for lineLog2s[j] lands at index first + j, which the last loop relies on to link
    // each configuration to its group. The configurations must be complete before this runs.
    const std::size_t first = plan.groups.size();
    for (std::uint32_t L : plan.lineLog2s) {
        // The requested policy is stored because plan.policy may later turn to LRU for one-way
        // caches, while the fully associative caches compared here can have many lines and so a
        // victim to choose.
        GroupSpec g{GroupSpec::Kind::FewSizes, L, 0, 0, {}, plan.requestedPolicy};
        for (const Configuration& c : plan.configurations)
            if (c.lineLog2 == L) g.sizes.push_back(c.lines);
        // Different shapes can hold the same number of lines: 1 and 2 sets with 1 and 2 ways give
        // 1, 2, 2 and 4, kept as 1, 2 and 4. Sorting brings duplicates together for unique and
        // puts the largest last, where the depth is taken from.
        std::sort(g.sizes.begin(), g.sizes.end());
        g.sizes.erase(std::unique(g.sizes.begin(), g.sizes.end()), g.sizes.end());
        g.depth = g.sizes.back();
        g.granule = 0;
        for (const std::uint64_t lines : g.sizes) g.granule = std::gcd(g.granule, lines);
        plan.groups.push_back(std::move(g));
    }
    for (Configuration& c : plan.configurations) {
        const auto at = std::find(plan.lineLog2s.begin(), plan.lineLog2s.end(), c.lineLog2);
        c.fullyAssociative = first + static_cast<std::size_t>(at - plan.lineLog2s.begin());
    }
}

// Under LRU the set counts of a set-associative run form one grid, but for
// one set of 1-byte lines, which only a fully associative stack can hold.
void addSetGrids(Plan& plan) {
    // This tests the policy that will run, not the one requested, so an OPT run whose caches all
    // have one way gets its grids too.
    if (plan.mode != Mode::SetAssociative || plan.policy != Policy::Lru) return;
    const auto gridded = [&](std::size_t g) {
        const GroupSpec& x = plan.groups[g];
        return x.kind == GroupSpec::Kind::SetStacks && setEntriesEncodable(x.lineLog2, x.setsLog2);
    };
    // Each grid takes the longest run of neighbouring groups that fit. With -l5 -a0 -b4 that is
    // one grid of 5 levels from group 0; with -l0 -a0 group 0 is passed over and the grid starts
    // at group 1. FewSizes groups at the end are never gridded.
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
        if (!gridded(g)) continue;
        const GroupSpec& first = plan.groups[g];
        SetGridSpec grid{g, 1};
        for (std::size_t n = g + 1; n < plan.groups.size() && gridded(n); ++n) {
            const GroupSpec& next = plan.groups[n];
            if (next.lineLog2 != first.lineLog2 || next.depth != first.depth ||
                next.setsLog2 != first.setsLog2 + grid.levels)
                break;
            ++grid.levels;
        }
        plan.setGrids.push_back(grid);
        // Moves to the last group of the grid; the loop's own increment then steps past it, so no
        // group falls into two grids.
        g += grid.levels - 1;
    }
}

}  // namespace

// 4 GiB with 64-bit pointers and 1 GiB otherwise, as a double to compare directly with tableBytes.
// A need exactly equal to the budget is accepted.
double tableBudgetBytes() { return sizeof(void*) >= 8 ? std::ldexp(1.0, 32) : std::ldexp(1.0, 30); }

// Fills in what all modes share, lets the mode's function check and list its caches, then adds the
// comparison caches, settles the policy and forms the grids. A failure from the mode's function
// skips the later steps and is returned unchanged.
common::Outcome<Plan> makePlan(const Options& options) {
    Plan plan;
    plan.mode = options.mode;
    plan.policy = options.policy;
    plan.classify = options.classify;
    plan.requestedPolicy = options.policy;
    plan.tracePath = options.tracePath;
    plan.commandLine = options.commandLine;
    plan.contents = options.contents;
    if (options.maxReferences) {
        if (*options.maxReferences < 0)
            return common::Failure{opt('t', *options.maxReferences) +
                                   " is negative; -t is the largest number of references to simulate and must be 0 or "
                                   "more (-t0 simulates none)."};
        // Zero is a valid limit and differs from the default of -1, which stands for no limit.
        plan.maxReferences = *options.maxReferences;
    }
    plan.shrinkTables = shrinkAdvice(options.mode);
    // Stands as the answer only if the mode matches no case below.
    common::Outcome<Plan> made = common::Failure{"The cache organisation is unknown; give -Cdm, -Csa or -Cfa."};
    switch (options.mode) {
    case Mode::DirectMapped: made = directMapped(options, std::move(plan)); break;
    case Mode::SetAssociative: made = setAssociative(options, std::move(plan)); break;
    case Mode::FullyAssociative: made = fullyAssociative(options, std::move(plan)); break;
    }
    // A fully associative run is left out, as its own caches are already the ones such a
    // comparison would need.
    if (made && made->classify && made->mode != Mode::FullyAssociative) addFullyAssociativeCaches(made.value());
    // With one way (or one line) there is no victim to choose: OPT and LRU are
    // the same cache, and the cheaper one runs.
    if (made && std::all_of(made->configurations.begin(), made->configurations.end(),
                            [](const Configuration& c) { return c.ways == 1; })) {
        made->policyIrrelevant = true;
        made->policy = Policy::Lru;
    }
    // Has to follow the change of policy above, because the grids are formed only for a plan that
    // runs LRU.
    if (made) addSetGrids(made.value());
    return made;
}

}  // namespace sim
