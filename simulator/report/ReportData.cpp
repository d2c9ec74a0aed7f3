// The csv and json reports, and the row fields and numbers they share with the
// basic one.
#include <cstdio>

#include "simulator/report/Report.h"

namespace sim {
namespace {

// Turns a finished Report into csv or json text, and supplies the percentages, three-C counts and
// row fields behind it. rowFields builds one ordered list of named strings per configuration;
// formatCsv joins the values with commas, while formatJson passes them through jsonValue to be
// quoted, left bare or made null. The index k picks the same configuration in the plan and in the
// parallel count vectors. formatReport picks the formatter from the report's format. The functions
// keep no state between calls.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (std::size_t k = 0; k < s.size(); ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x80) {
            // Bytes of a UTF-8 sequence pass; others (a path in a Windows code page) become \u00XX.
            std::size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            // The length test comes first, so a sequence cut off by the end of the string is not
            // read past it; the loop then wants the bit pattern 10xxxxxx in each following byte.
            bool valid = len > 0 && k + len <= s.size();
            for (std::size_t j = 1; valid && j < len; ++j)
                valid = (static_cast<unsigned char>(s[k + j]) & 0xC0) == 0x80;
            if (valid) {
                out.append(s, k, len);
                // The loop's own ++k steps over the last byte of the sequence.
                k += len - 1;
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// An empty number has no json spelling, so it becomes null, as capacity_misses does in a run
// without classification; empty text stays an empty string.
std::string jsonValue(const Field& f) {
    if (f.text) return jsonString(f.value);
    return f.value.empty() ? "null" : f.value;
}

}  // namespace

const char* programVersion() {
#ifdef RURAVIDURE_VERSION
    return RURAVIDURE_VERSION;
#else
    return "0";
#endif
}

// Works in integers, in ten-thousandths of a percent; adding references before dividing by twice
// their number rounds to the nearest. 1 miss in 2000 references gives 2002000 / 4000 = 500, whose
// decimals are padded to 0.0500. With no references the result is empty, and callers have to
// expect that.
std::string percentText(std::uint64_t misses, std::uint64_t references) {
    if (references == 0) return {};
    const std::uint64_t scaled = (misses * 2000000 + references) / (2 * references);
    std::string decimals = std::to_string(scaled % 10000);
    return std::to_string(scaled / 10000) + "." + std::string(4 - decimals.size(), '0') + decimals;
}

// The size test guards the indexing of fullyAssociative in threeCs: the option alone does not
// prove that there is one count per configuration.
bool classified(const Report& r) {
    return r.plan.classify && r.counts.fullyAssociative.size() == r.plan.configurations.size();
}

// The three parts add up to the cache's misses: with 90 misses, 100 in the fully associative cache
// and 40 compulsory, capacity is 60 and conflict -10. Without classification only compulsory is
// filled in.
ThreeCs threeCs(const Report& r, std::size_t k) {
    ThreeCs c;
    c.compulsory = r.counts.compulsory[k];
    if (!classified(r)) return c;
    const std::uint64_t fully = r.counts.fullyAssociative[k];
    c.capacity = fully - c.compulsory;  // a first reference misses in every cache
    c.conflict = static_cast<std::int64_t>(r.counts.misses[k]) - static_cast<std::int64_t>(fully);
    return c;
}

// Adds the columns in the order, and under the condition, that threeCsCells uses for the html
// cells, so the two have to change together.
std::vector<std::string> withThreeCs(const Report& r, std::vector<std::string> headers) {
    headers.push_back("compulsory");
    if (classified(r)) {
        headers.push_back("capacity");
        headers.push_back("conflict");
    }
    return headers;
}

std::vector<std::string> threeCsDefinitions(const Report& r) {
    const std::string compulsory =
        "compulsory misses are the references whose line (at the cache's line size) was never referenced before";
    if (!classified(r))
        return {"Why the misses happen: " + compulsory +
                "; the split of the rest into capacity and conflict misses was left out (--no-classify)."};
    std::vector<std::string> out{
        "Why the misses happen, in three Cs: " + compulsory +
        "; capacity misses are the misses of a fully associative cache of the same size in bytes and the same "
        "line size, under the same replacement, minus the compulsory ones; conflict misses are the cache's "
        "misses minus those of that fully associative cache."};
    if (r.plan.mode == Mode::FullyAssociative)
        out.push_back("Every cache of this run is fully associative, so its conflict misses are 0 by definition.");
    else if (r.plan.requestedPolicy == Policy::Lru)
        out.push_back("Conflict misses are signed: under LRU a cache split into sets can miss less than the fully "
                      "associative cache of its size, because LRU is not the best choice of victim and the sets "
                      "sometimes keep a line that the fully associative cache has already thrown out.");
    else
        out.push_back("Under OPT conflict misses are never negative: MIN misses least of all caches that hold as "
                      "many lines, and a cache split into sets is one of them.");
    return out;
}

// The order here is the csv column order. A third member of true marks text that json must quote.
// Without the split the last two values are empty, so every row keeps the same columns.
std::vector<Field> rowFields(const Report& r, std::size_t k) {
    const Configuration& c = r.plan.configurations[k];
    const std::uint64_t misses = r.counts.misses[k];
    const bool split = classified(r);
    const ThreeCs cs = threeCs(r, k);
    return {
        {"mode", modeToken(r.plan.mode), true},
        {"replacement", policyToken(r.plan.requestedPolicy), true},
        {"line_bytes", std::to_string(std::uint64_t{1} << c.lineLog2)},
        {"sets", std::to_string(c.sets)},
        {"ways", std::to_string(c.ways)},
        {"cache_bytes", std::to_string(c.cacheBytes)},
        {"references", std::to_string(r.counts.references)},
        {"misses", std::to_string(misses)},
        {"miss_percent", percentText(misses, r.counts.references)},
        {"compulsory_misses", std::to_string(cs.compulsory)},
        {"capacity_misses", split ? std::to_string(cs.capacity) : std::string()},
        {"conflict_misses", split ? std::to_string(cs.conflict) : std::string()},
    };
}

std::string formatCsv(const Report& r) {
    std::string out;
    for (std::size_t k = 0; k < r.plan.configurations.size(); ++k) {
        const std::vector<Field> fields = rowFields(r, k);
        // The header takes its names from the first row's own fields, so it matches the cells; a
        // plan without configurations gives an empty string with no header.
        if (k == 0) {
            for (std::size_t f = 0; f < fields.size(); ++f) (out += f ? "," : "") += fields[f].name;
            out += '\n';
        }
        // Cells are numbers and option tokens, never a comma, quote or line end: none needs quoting.
        for (std::size_t f = 0; f < fields.size(); ++f) (out += f ? "," : "") += fields[f].value;
        out += '\n';
    }
    return out;
}

std::string formatJson(const Report& r) {
    const Plan& p = r.plan;
    std::string out = "{\n";
    // Each member ends in a comma, so the rows array, written without one, has to stay last for
    // the json to parse.
    auto member = [&](const char* name, const std::string& value) {
        out += "  " + jsonString(name) + ": " + value + ",\n";
    };
    member("program", jsonString("ruravidure"));
    member("version", jsonString(programVersion()));
    member("trace", jsonString(p.tracePath));
    member("records", std::to_string(r.counts.records));
    member("references", std::to_string(r.counts.references));
    member("limit", p.maxReferences >= 0 ? std::to_string(p.maxReferences) : "null");
    member("contents", jsonString(contentsLabel(p.contents)));
    member("organisation", jsonString(modeToken(p.mode)));
    member("replacement", jsonString(policyToken(p.requestedPolicy)));
    member("replacement_matters", p.policyIrrelevant ? "false" : "true");
    member("command_line", jsonString(p.commandLine));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    member("seconds", seconds);
    out += "  \"rows\": [";
    for (std::size_t k = 0; k < r.plan.configurations.size(); ++k) {
        // The comma is put before each row but the first, so none trails the last one.
        out += k ? ",\n    {" : "\n    {";
        const std::vector<Field> fields = rowFields(r, k);
        for (std::size_t f = 0; f < fields.size(); ++f)
            out += (f ? ", " : "") + jsonString(fields[f].name) + ": " + jsonValue(fields[f]);
        out += "}";
    }
    out += "\n  ]\n}\n";
    return out;
}

std::string formatReport(const Report& r) {
    switch (r.format) {
    case Format::Basic: return formatBasic(r);
    case Format::Csv: return formatCsv(r);
    case Format::Json: return formatJson(r);
    case Format::Html: return formatHtml(r);
    }
    // Reached only if format holds a value outside the four cases.
    return {};
}

}  // namespace sim
