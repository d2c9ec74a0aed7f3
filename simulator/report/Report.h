// The report of a run in its three formats: basic for people, csv and json for
// programs. All three carry the same numbers, from the same row fields, and
// read only the plan (the caches and what the run was asked) and the counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/run/Options.h"
#include "simulator/run/Plan.h"
#include "simulator/run/Simulation.h"

namespace sim {

struct Report {
    Format format = Format::Basic;
    Plan plan;
    RunCounts counts;
    double seconds = 0;
};

std::string formatReport(const Report& report);
std::string formatBasic(const Report& report);
std::string formatCsv(const Report& report);
std::string formatJson(const Report& report);
std::string formatHtml(const Report& report);

// The settings, label and value, in the order of the basic report.
std::vector<std::pair<std::string, std::string>> settingLines(const Report& report);

// Why the misses of configuration k happen: compulsory (first references to a
// line), capacity (the further misses of the fully associative cache of its
// size and line size, under the same policy) and conflict (its misses beyond
// those of that fully associative cache; negative where it misses less).
struct ThreeCs {
    std::uint64_t compulsory = 0;
    std::uint64_t capacity = 0;
    std::int64_t conflict = 0;
};
// Whether the run split its misses so; without it only compulsory misses are known.
bool classified(const Report& report);
ThreeCs threeCs(const Report& report, std::size_t k);
// Column headers followed by those of the three Cs the run gives.
std::vector<std::string> withThreeCs(const Report& report, std::vector<std::string> headers);
// The definitions of the three Cs for this run, and what follows from them in
// its organisation and policy, as paragraphs.
std::vector<std::string> threeCsDefinitions(const Report& report);

// A miss ratio in percent with four decimals, rounded half up; empty when no
// reference was simulated.
std::string percentText(std::uint64_t misses, std::uint64_t references);

// The fields of configuration k, named as csv headers and json keys; numbers
// are printed as they stand, `text` ones are strings.
struct Field {
    const char* name;
    std::string value;
    bool text = false;
};
std::vector<Field> rowFields(const Report& report, std::size_t k);

const char* programVersion();

}  // namespace sim
