// The csv and json reports, and the row fields and numbers they share with the
// basic one.
#include <cstdio>

#include "simulator/report/Report.h"

namespace sim {
namespace {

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
            bool valid = len > 0 && k + len <= s.size();
            for (std::size_t j = 1; valid && j < len; ++j)
                valid = (static_cast<unsigned char>(s[k + j]) & 0xC0) == 0x80;
            if (valid) {
                out.append(s, k, len);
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

std::string percentText(std::uint64_t misses, std::uint64_t references) {
    if (references == 0) return {};
    const std::uint64_t scaled = (misses * 2000000 + references) / (2 * references);
    std::string decimals = std::to_string(scaled % 10000);
    return std::to_string(scaled / 10000) + "." + std::string(4 - decimals.size(), '0') + decimals;
}

std::vector<Field> rowFields(const Report& r, std::size_t k) {
    const Configuration& c = r.plan.configurations[k];
    const std::uint64_t misses = r.counts.misses[k];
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
        {"compulsory_misses", std::to_string(r.counts.compulsory[k])},
    };
}

std::string formatCsv(const Report& r) {
    std::string out;
    for (std::size_t k = 0; k < r.plan.configurations.size(); ++k) {
        const std::vector<Field> fields = rowFields(r, k);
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
    }
    return {};
}

}  // namespace sim
