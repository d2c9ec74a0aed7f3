// The basic report: the settings, one table of the run (two for set associative
// caches), a bar chart of miss ratio, and the time taken. At most 100 columns.
#include <algorithm>
#include <bit>
#include <cstdio>

#include "simulator/report/ChartSizes.h"
#include "simulator/report/Report.h"
#include "simulator/report/TextLayout.h"

namespace sim {
namespace {

// Turns the plan and counts of a finished run into one plain-text string; nothing here simulates
// or writes a file. formatBasic joins the parts in order: title, settings, table, three-C
// definitions, chart and timing. Table and chart branch on the plan's mode and find a cache's
// misses by its index in plan.configurations, so plan and counts must come from the same run. The
// set associative parts also rely on how the plan groups its caches, through waysPerSetCount. The
// constant caps the bars of the fully associative chart, the one chart that may leave sizes out.
constexpr std::size_t kMostBars = 64;

std::string num(std::uint64_t v) { return std::to_string(v); }
// The one is widened to 64 bits before the shift, so exponents up to 63 are sound; 6 gives "64".
std::string bytes(std::uint32_t log2) { return num(std::uint64_t{1} << log2); }
// Only exactly 1 takes the singular, so 0 reads "0 ways".
std::string plural(std::uint64_t n, const char* one, const char* many) { return num(n) + " " + (n == 1 ? one : many); }

// percentText is empty when no reference was simulated; the dash keeps the cell filled, so the row
// still has one entry per header.
std::string ratioCell(const Report& r, std::size_t k) {
    const std::string p = percentText(r.counts.misses[k], r.counts.references);
    return p.empty() ? "-" : p + "%";
}

// Counting trailing zero bits gives the exact exponent only for a power of two: 8192 gives "13",
// whereas 12 would give "2".
std::string log2Of(std::uint64_t powerOfTwo) { return num(static_cast<std::uint64_t>(std::countr_zero(powerOfTwo))); }

// Set associative runs list their caches by set count, and within one by ways:
// each group of the plan is one set count, its caches the ways 1, 2, 4 ...
std::size_t waysPerSetCount(const Plan& plan) {
    // The result serves as a stride: cache k lies in row k / columns and column k % columns. That
    // holds only while groups are contiguous and of equal size. Counting the first group is then
    // enough.
    const auto& configs = plan.configurations;
    return static_cast<std::size_t>(std::count_if(
        configs.begin(), configs.end(), [&](const Configuration& c) { return c.group == configs.front().group; }));
}

// Reads the ranges off the first and last configuration, so the plan must not be empty and must be
// ordered from smallest to largest.
std::string organisation(const Report& r) {
    const auto& configs = r.plan.configurations;
    const Configuration &first = configs.front(), &last = configs.back();
    const std::string count = plural(configs.size(), "cache", "caches");
    switch (r.plan.mode) {
    case Mode::DirectMapped:
        return "direct mapped: one cache of 2^" + log2Of(first.cacheBytes) + " = " + num(first.cacheBytes) +
               " bytes, with lines of 2^" + num(first.lineLog2) + " to 2^" + num(last.lineLog2) + " bytes (" + count +
               ")";
    case Mode::SetAssociative:
        // The last cache belongs to the largest set count and, within it, has the most ways, so it
        // supplies both upper ends.
        return "set associative: 2^" + log2Of(first.sets) + " to 2^" + log2Of(last.sets) + " sets, 1 to " +
               plural(last.ways, "way", "ways") + " (" + count + ")";
    case Mode::FullyAssociative:
        // The smallest size is printed as the step too, which is right only while the sizes are
        // its multiples, such as 1024, 2048, 3072.
        return "fully associative: " + plural(configs.size(), "cache size", "cache sizes") + " from " +
               num(first.cacheBytes) + " to " + num(last.cacheBytes) + " bytes in steps of " + num(first.cacheBytes) +
               " bytes";
    }
    return {};
}

std::string replacement(const Report& r) {
    std::string s = r.plan.requestedPolicy == Policy::Lru
                        ? "LRU: the least recently used line of a set leaves"
                        : "OPT: Belady's MIN; the line of the set whose next use lies farthest ahead leaves, and "
                          "a missing line is always brought in";
    // The policy asked for is still named above; this adds that it could not change the misses of
    // the run's own caches.
    if (r.plan.policyIrrelevant) {
        s += " (-R has no effect here: every cache of the run has one way, so there is no choice of line to "
             "replace, and LRU and OPT give the same misses";
        // A fully associative run is left out because its own caches are the ones the split
        // compares with.
        if (classified(r) && r.plan.mode != Mode::FullyAssociative)
            s += "; -R still chooses the replacement of the fully associative caches that split them into "
                 "capacity and conflict misses";
        s += ")";
    }
    return s;
}

std::string settings(const Report& r) {
    std::string out;
    for (const auto& [label, value] : settingLines(r)) out += text::labelled(label, value);
    return out;
}

// The three-C columns of a row, when the run split its misses.
void addThreeCs(const Report& r, std::size_t k, std::vector<std::string>& row) {
    // The cells pushed here must match in number and order the headers that withThreeCs appends:
    // one without the split, three with it.
    const ThreeCs cs = threeCs(r, k);
    row.push_back(num(cs.compulsory));
    if (!classified(r)) return;
    row.push_back(num(cs.capacity));
    // Conflict misses are signed and may be negative; num would turn -3 into 18446744073709551613.
    row.push_back(std::to_string(cs.conflict));
}

std::string directMappedTable(const Report& r) {
    text::Table t{withThreeCs(r, {"line bytes", "lines", "misses", "miss ratio"}), {}, 1};
    for (std::size_t k = 0; k < r.plan.configurations.size(); ++k) {
        const Configuration& c = r.plan.configurations[k];
        t.rows.push_back({bytes(c.lineLog2), num(c.lines), num(r.counts.misses[k]), ratioCell(r, k)});
        addThreeCs(r, k, t.rows.back());
    }
    // The cache size is the same in each row, so it is named in the title instead of a column.
    return "Misses of the direct-mapped cache of " + num(r.plan.configurations.front().cacheBytes) +
           " bytes by line size, and why they happen\n\n" + text::render(t);
}

std::string fullyAssociativeTable(const Report& r) {
    text::Table t{withThreeCs(r, {"cache bytes", "lines", "misses", "miss ratio"}), {}, 1};
    for (std::size_t k = 0; k < r.plan.configurations.size(); ++k) {
        const Configuration& c = r.plan.configurations[k];
        t.rows.push_back({num(c.cacheBytes), num(c.lines), num(r.counts.misses[k]), ratioCell(r, k)});
        addThreeCs(r, k, t.rows.back());
    }
    return "Misses of the fully associative cache by cache size, and why they happen\n\n" + text::render(t);
}

// Rows: set counts; columns: ways. A cell's cache is its row's bytes per way times its column's ways.
std::string setAssociativeTables(const Report& r) {
    const auto& configs = r.plan.configurations;
    // The column headers come from the first group alone, and each later row is assumed to have
    // the same ways in the same order.
    const std::size_t columns = waysPerSetCount(r.plan);
    std::vector<std::string> headers{"sets", "bytes per way"};
    for (std::size_t w = 0; w < columns; ++w) headers.push_back(plural(configs[w].ways, "way", "ways"));
    text::Table ratios{headers, {}, 2}, misses{headers, {}, 2}, capacity{headers, {}, 2}, conflict{headers, {}, 2};
    for (std::size_t row = 0; row < configs.size(); row += columns) {
        // The row's first cache has one way, so its size is the bytes per way: 64 sets of 64-byte
        // lines give 4096, and the 4-way column then stands for 16384 bytes. The three other rows
        // start as copies of these two leading cells.
        std::vector<std::string> ratioRow{num(configs[row].sets), num(configs[row].cacheBytes)},
            missRow = ratioRow, capacityRow = ratioRow, conflictRow = ratioRow;
        for (std::size_t k = row; k < row + columns; ++k) {
            ratioRow.push_back(ratioCell(r, k));
            missRow.push_back(num(r.counts.misses[k]));
            const ThreeCs cs = threeCs(r, k);
            capacityRow.push_back(num(cs.capacity));
            conflictRow.push_back(std::to_string(cs.conflict));
        }
        ratios.rows.push_back(ratioRow);
        misses.rows.push_back(missRow);
        capacity.rows.push_back(capacityRow);
        conflict.rows.push_back(conflictRow);
    }
    std::string out = text::paragraph(
                          "Miss ratio by number of sets (rows) and ways (columns); a cache holds bytes per way "
                          "times ways") +
                      "\n" + text::render(ratios) + "\nMisses by number of sets (rows) and ways (columns)\n\n" +
                      text::render(misses);
    // Capacity and conflict cells were gathered regardless, but they mean something only when the
    // run split its misses, so otherwise both tables are dropped.
    if (classified(r))
        out += "\nCapacity misses by number of sets (rows) and ways (columns)\n\n" + text::render(capacity) +
               "\nConflict misses by number of sets (rows) and ways (columns)\n\n" + text::render(conflict);
    return out;
}

std::string definitions(const Report& r) {
    std::string out;
    for (const std::string& p : threeCsDefinitions(r)) out += text::paragraph(p);
    return out;
}

// The bar's length comes from misses, not the ratio: the caches share one reference count, so both
// are in the same proportion, and integers avoid rounding. The ratio is only the text beside the
// bar.
text::Bar barOf(const Report& r, std::size_t k, const std::string& label) {
    return {label, r.counts.misses[k], ratioCell(r, k)};
}

std::string chart(const Report& r) {
    if (r.counts.references == 0) return "No reference was simulated, so there is no miss ratio to chart.\n";
    const auto& configs = r.plan.configurations;
    const std::string scale = " (bars in proportion to the largest miss ratio";
    switch (r.plan.mode) {
    case Mode::DirectMapped: {
        std::vector<text::Bar> list;
        for (std::size_t k = 0; k < configs.size(); ++k) list.push_back(barOf(r, k, bytes(configs[k].lineLog2) + " B"));
        return text::paragraph("Miss ratio against line size" + scale + ")") + "\n" + text::bars(list);
    }
    case Mode::SetAssociative: {
        // One block per number of ways, all to one scale.
        std::uint64_t most = 0;
        // The largest count over the whole run is handed to each block; scaled by its own maximum,
        // a block could not be compared with the next.
        for (std::uint64_t m : r.counts.misses) most = std::max(most, m);
        std::string out =
            text::paragraph("Miss ratio against number of sets, for each number of ways" + scale + " of the run)");
        const std::size_t columns = waysPerSetCount(r.plan);
        for (std::size_t column = 0; column < columns; ++column) {
            std::vector<text::Bar> list;
            // Stepping by the number of columns keeps the ways fixed while the sets grow: with 4
            // columns, column 2 visits caches 2, 6, 10, the 4-way ones.
            for (std::size_t k = column; k < configs.size(); k += columns)
                list.push_back(barOf(r, k, num(configs[k].sets) + " sets"));
            out += '\n';
            out += plural(configs[column].ways, "way", "ways") + '\n' + text::bars(list, most);
        }
        return out;
    }
    case Mode::FullyAssociative: {
        // The curve falls steeply over the small sizes: bars on a logarithmic scale show that part.
        std::vector<std::uint64_t> sizes;
        for (const Configuration& c : configs) sizes.push_back(c.cacheBytes);
        // This needs rising sizes without a zero, since it takes their logarithms. It returns
        // indices into sizes, which match those of configs because the two were filled in step.
        const std::vector<std::size_t> shown = spreadOnLogScale(sizes, kMostBars);
        std::vector<text::Bar> list;
        for (std::size_t k : shown) list.push_back(barOf(r, k, num(configs[k].cacheBytes) + " B"));
        std::string out = text::paragraph("Miss ratio against cache size" + scale + ")");
        // The explanation appears only when sizes were left out; with 64 or fewer, each has its
        // bar.
        if (shown.size() < sizes.size()) out += text::paragraph(describeShown(sizes, shown, "bytes"));
        return out + "\n" + text::bars(list);
    }
    }
    return {};
}

std::string timing(const Report& r) {
    char line[160];
    // Guards the division when the clock measured nothing. For example, 3000000 references in 1.5
    // s give 2000000 per second.
    const double perSecond = r.seconds > 0 ? double(r.counts.references) / r.seconds : 0;
    if (r.seconds > 0)
        std::snprintf(line, sizeof line, "Simulated %llu references in %.3f s: %.0f references per second, on %u %s.\n",
                      static_cast<unsigned long long>(r.counts.references), r.seconds, perSecond, r.counts.threads,
                      r.counts.threads == 1 ? "thread" : "threads");
    else
        std::snprintf(line, sizeof line, "Simulated %llu references in no measurable time.\n",
                      static_cast<unsigned long long>(r.counts.references));
    return line;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> settingLines(const Report& r) {
    const Plan& p = r.plan;
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("Trace file", p.tracePath);
    out.emplace_back("Records in the trace", num(r.counts.records));
    // A negative maxReferences means no limit, while 0 is a real limit and prints as -t0. The
    // count is what was simulated, which a short trace can leave below the limit.
    out.emplace_back(
        "References simulated",
        num(r.counts.references) + (p.maxReferences >= 0 ? " (limit -t" + std::to_string(p.maxReferences) + ")"
                                                         : " (no limit: the whole trace)"));
    out.emplace_back("Trace contents",
                     std::string(contentsLabel(p.contents)) + " (the label names the trace and filters nothing)");
    out.emplace_back("Organisation", organisation(r));
    out.emplace_back("Replacement", replacement(r));
    // Only direct-mapped runs vary the line size. Distinct lines depend on that size, so their
    // compulsory misses stand in the table row by row; the other modes have one line size and one
    // count to state here.
    if (p.mode == Mode::DirectMapped) {
        out.emplace_back("Line sizes", bytes(p.lineLog2s.front()) + " to " + bytes(p.lineLog2s.back()) + " bytes");
    } else {
        out.emplace_back("Line size", bytes(p.lineLog2s.front()) + " bytes");
        // The check also protects front(), which must not be called on an empty vector.
        if (!r.counts.compulsory.empty())
            out.emplace_back("Compulsory misses", num(r.counts.compulsory.front()) + " (distinct lines referenced)");
    }
    out.emplace_back("Command line", p.commandLine);
    return out;
}

std::string formatBasic(const Report& r) {
    const std::string title = std::string("ruravidure ") + programVersion() + ": cache simulation report";
    // The underline is built from the title's length, so it still fits when the version text
    // changes.
    std::string out = title + "\n" + std::string(title.size(), '=') + "\n\n";
    out += settings(r) + "\n";
    switch (r.plan.mode) {
    case Mode::DirectMapped: out += directMappedTable(r); break;
    case Mode::SetAssociative: out += setAssociativeTables(r); break;
    case Mode::FullyAssociative: out += fullyAssociativeTable(r); break;
    }
    out += '\n';
    out += definitions(r);
    out += '\n';
    out += chart(r);
    out += '\n';
    out += timing(r);
    return out;
}

}  // namespace sim
