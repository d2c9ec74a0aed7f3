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
