// The html report: one page that needs nothing beside it (no script, no
// style sheet or font to fetch): the settings, the tables of the basic report
// and two charts drawn as inline SVG, the miss ratio against size and the three
// Cs as stacked bars. Every number a chart draws is one of the tables' numbers,
// and every drawn point and bar carries it (data-config names the configuration
// and row of the tables, data-percent or data-count the number), so that a
// program can check the picture against the tables. The page is well-formed
// XML too, so that any XML parser reads it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "simulator/report/ChartSizes.h"
#include "simulator/report/Report.h"

namespace sim {
namespace {

// Builds the html page as one string, with formatHtml joining settings, charts, definitions and
// tables. charts turns the plan into series of points and a list of bars, which ratioChart and
// threeCsChart place through Scale objects and write as SVG. Points, bars and cells carry an index
// into plan.configurations, which also indexes the count vectors, so positions must not be
// renumbered along the way. Text is escaped by the small helpers that write elements, and
// coordinates go through px.
constexpr std::size_t kMostBars = 64;  // three-C bars of a chart; more are picked on a log scale

std::string num(std::uint64_t v) { return std::to_string(v); }

// Goes character by character, so an ampersand it has just written is not escaped again. The
// apostrophe is left alone, which means attributes holding escaped text must use double quotes.
std::string esc(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Coordinates with two decimals, enough for a screen and short to read.
std::string px(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// A size as people write it: 512 B, 4 KiB, 1 MiB when it is a whole number of them.
std::string sizeText(std::uint64_t bytes) {
    // Divides only while nothing is lost: 1048576 becomes 1 MiB, but 1536 stays 1536 B and 1572864
    // becomes 1536 KiB. The test for at least 1024 keeps 0 from climbing the units, and u stops at
    // GiB, the last one.
    const char* units[] = {"B", "KiB", "MiB", "GiB"};
    std::size_t u = 0;
    while (u < 3 && bytes >= 1024 && bytes % 1024 == 0) bytes /= 1024, ++u;
    return num(bytes) + " " + units[u];
}

std::string percentCell(const Report& r, std::size_t k) {
    const std::string p = percentText(r.counts.misses[k], r.counts.references);
    // percentText is empty when there were no references; the table then shows a dash instead of a
    // lone percent sign.
    return p.empty() ? "-" : p + "%";
}

// A value's place on an axis: linear, or logarithmic to base 2.
struct Scale {
    // On a log scale lo and the values placed must be above zero, and on both kinds hi must differ
    // from lo, or at divides by zero; sizeScale and valueScale widen the domain to ensure the
    // latter.
    bool log = false;
    double lo = 0, hi = 1;    // the domain
    double from = 0, to = 1;  // the pixels it spans

    double at(double v) const {
        // t is the fraction of the domain passed. On a log scale from 1024 to 4096 over pixels 100
        // to 620, 2048 gives t = 0.5 and lands at 360. from may be larger than to, which is how
        // the value axes grow upwards.
        const double t = log ? (std::log2(v) - std::log2(lo)) / (std::log2(hi) - std::log2(lo)) : (v - lo) / (hi - lo);
        return from + t * (to - from);
    }
    // data-x-scale, data-x-domain and data-x-range (or y), for a program that reads the chart.
    std::string attributes(const char* axis) const {
        const std::string a = std::string(" data-") + axis;
        char domain[64];
        // 17 significant digits let a reader get back exactly the same doubles and so invert the
        // scale; px would round them.
        std::snprintf(domain, sizeof domain, "%.17g %.17g", lo, hi);
        return a + "-scale=\"" + (log ? "log2" : "linear") + "\"" + a + "-domain=\"" + domain + "\"" + a + "-range=\"" +
               px(from) + " " + px(to) + "\"";
    }
};

// A round step for about `parts` steps over `span`: 1, 2, 2.5 or 5 times a power of ten.
double niceStep(double span, int parts) {
    // The span must be above zero for the logarithm. A span of 12 in 5 parts gives raw 2.4 and
    // power 1, so the step is 2.5; a span of 37 gives raw 7.4 and the step 10.
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    // By arithmetic 10 * power is not below raw, so this line only catches a rounding error in the
    // logarithm.
    return 10 * power;
}

// The value axis of a chart: from `least` (0 or below) to `most`, widened to round steps.
Scale valueScale(double least, double most, double from, double to, double& step) {
    // With nothing but zeros to show, the span would be 0 and niceStep would fail; the axis then
    // runs up from 0 as if the largest value were 1.
    if (most <= 0 && least >= 0) most = 1;
    step = niceStep(most - least, 5);
    Scale s;
    // Both ends move outwards to multiples of the step, so zero falls on a tick. From -3 to 37 the
    // step is 10 and the axis runs from -10 to 40.
    s.lo = std::floor(least / step) * step;
    s.hi = std::ceil(most / step) * step;
    if (s.hi <= s.lo) s.hi = s.lo + step;
    s.from = from;
    s.to = to;
    return s;
}

// Six significant digits hide the rounding noise of summed steps: 0.30000000000000004 is written
// as 0.3.
std::string trimmed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

const char* const kColours[] = {"#4e79a7", "#f28e2b", "#e15759", "#59a14f", "#b07aa1",
                                "#9c755f", "#edc948", "#76b7b2", "#ff9da7", "#bab0ac"};
constexpr std::size_t kColourCount = sizeof kColours / sizeof kColours[0];

// The frame every chart shares.
constexpr double kWidth = 820, kHeight = 440;
// SVG's y grows downwards, so kBottom is the larger number. The 180 units right of kRight hold the
// legend, and the 80 below kBottom the tick labels and the axis title.
constexpr double kLeft = 80, kRight = 640, kTop = 24, kBottom = 360;

// Only the title is escaped; chart goes into the attribute as it is and must be a plain token.
std::string svgOpen(const std::string& chart, const std::string& title, double width) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" data-chart=\"" + chart + "\" width=\"" +
           px(width) + "\" height=\"" + px(kHeight) + "\" viewBox=\"0 0 " + px(width) + " " + px(kHeight) +
           "\" role=\"img\">\n<title>" + esc(title) + "</title>\n<rect class=\"frame\" x=\"0\" y=\"0\" width=\"" +
           px(width) + "\" height=\"" + px(kHeight) + "\"/>\n";
}

std::string text(double x, double y, const std::string& s, const char* anchor = "middle",
                 const std::string& extra = "") {
    // extra is pasted into the tag unescaped, so it has to begin with a space and be well-formed
    // attributes; s is escaped here and must come in raw.
    return "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" + esc(s) +
           "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char* cls) {
    return "<line class=\"" + std::string(cls) + "\" x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" + px(x2) +
           "\" y2=\"" + px(y2) + "\"/>\n";
}

// The value axis on the left: grid lines, ticks with their numbers, and its title.
std::string valueAxis(const Scale& y, double step, double right, const std::string& title) {
    std::string out;
    // Counting the ticks as an integer, rounded to the nearest, keeps the last one from being lost
    // to rounding. From -10 to 40 by 10 gives 5 steps and so 6 ticks.
    const int steps = static_cast<int>(std::lround((y.hi - y.lo) / step));
    for (int k = 0; k <= steps; ++k) {
        const double v = y.lo + k * step;
        const double at = y.at(v);
        // lo + k * step may miss zero by a rounding error, so the tick within half a step of it
        // counts as the zero line.
        out += line(kLeft, at, right, at, std::abs(v) < step / 2 ? "zero" : "grid");
        out += text(kLeft - 8, at + 4, trimmed(v), "end");
    }
    out += line(kLeft, y.from, kLeft, y.to, "axis");
    const double middle = (y.from + y.to) / 2;
    // The rotation centre repeats the text's own position; if one moves without the other, the
    // title swings away from the axis.
    out += text(22, middle, title, "middle", " transform=\"rotate(-90 22 " + px(middle) + ")\"");
    return out;
}

// The legend beside the plot: a swatch and a name per entry.
std::string legend(double left, const std::vector<std::pair<std::string, std::string>>& entries,
                   const std::string& style) {
    std::string out = "<g class=\"legend\">\n";
    double y = kTop + 8;
    for (const auto& [colour, name] : entries) {
        // Any style other than "line" draws a square swatch, as for the bars. Entries follow each
        // other 20 units apart with no wrapping.
        if (style == "line")
            out += "<line x1=\"" + px(left) + "\" y1=\"" + px(y) + "\" x2=\"" + px(left + 22) + "\" y2=\"" + px(y) +
                   "\" stroke=\"" + colour + "\" stroke-width=\"2.5\"/>\n";
        else
            out += "<rect x=\"" + px(left + 4) + "\" y=\"" + px(y - 7) + "\" width=\"14\" height=\"14\" fill=\"" +
                   colour + "\"/>\n";
        out += text(left + 30, y + 4, name, "start");
        y += 20;
    }
    return out + "</g>\n";
}

// One configuration on a curve: config is its index in the plan and in the counts, x its size in
// bytes on the axis.
struct Point {
    std::size_t config;
    std::uint64_t x;
};
struct Series {
    std::string name;
    std::vector<Point> points;  // x rising
};

// The size axis: logarithmic to base 2 where the sizes span a factor of two or
// more or are all powers of two, with a tick at each power of two; else linear.
Scale sizeScale(const std::vector<Series>& series, std::vector<double>& ticks) {
    // Starts from the largest possible value so that the first point replaces it; at least one
    // point is needed, and sizes must be above zero for the logarithms below.
    std::uint64_t least = ~std::uint64_t{0}, most = 0;
    bool powers = true;
    for (const Series& s : series)
        for (const Point& p : s.points) {
            least = std::min(least, p.x);
            most = std::max(most, p.x);
            // Clearing the lowest set bit leaves 0 only for a power of two: 4096 & 4095 is 0,
            // while 6144 & 6143 is 4096.
            powers = powers && (p.x & (p.x - 1)) == 0;
        }
    Scale x;
    x.from = kLeft + 20;
    x.to = kRight - 20;
    // Sizes 3000 and 5000 are less than a factor of two apart and not powers of two, so they get a
    // linear axis; 4096 alone is a power and gets the logarithmic one.
    if (most >= 2 * least || powers) {
        x.log = true;
        // The ends go out to whole powers: sizes from 3000 to 10000 give exponents 11 to 14, an
        // axis from 2048 to 16384.
        const double lo = std::floor(std::log2(double(least))), hi = std::ceil(std::log2(double(most)));
        x.lo = std::exp2(lo);
        // A single power of two would give an empty domain and a division by zero in Scale::at;
        // one more doubling opens it, so 4096 alone gets an axis up to 8192.
        x.hi = std::exp2(hi > lo ? hi : lo + 1);
        // The half step of slack makes sure that rounding in log2 does not drop the last tick.
        for (double e = lo; e <= std::log2(x.hi) + 0.5; ++e) ticks.push_back(std::exp2(e));
    } else {
        double step = niceStep(double(most), 5);
        x.lo = 0;
        x.hi = std::ceil(double(most) / step) * step;
        for (double v = 0; v <= x.hi + step / 2; v += step) ticks.push_back(v);
    }
    return x;
}

// Needs at least one reference: without any, the ratios divide by zero and percentText returns an
// empty string, on which std::stod throws. charts returns before calling it in that case.
std::string ratioChart(const Report& r, const std::vector<Series>& series, const std::string& title,
                       const std::string& sizeTitle) {
    std::vector<double> ticks;
    const Scale x = sizeScale(series, ticks);
    double most = 0;
    for (const Series& s : series)
        for (const Point& p : s.points) most = std::max(most, 100.0 * r.counts.misses[p.config] / r.counts.references);
    double step = 0;
    // kBottom is given as the start and kTop as the end, which turns the axis so that larger
    // ratios are drawn higher.
    const Scale y = valueScale(0, most, kBottom, kTop, step);

    std::string out = svgOpen("miss-ratio", title, kWidth);
    out += valueAxis(y, step, kRight, "miss ratio (% of references)");
    out += line(kLeft, kBottom, kRight, kBottom, "axis");
    // Rounds the division up: 13 ticks give 24 / 12 = 2, so every second one is labelled, while
    // each tick still gets its mark.
    const std::size_t every = (ticks.size() + 11) / 12;  // at most 12 numbers under the axis
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const double at = x.at(ticks[k]);
        out += line(at, kBottom, at, kBottom + 5, "axis");
        if (k % every == 0)
            out += text(at, kBottom + 20, x.log ? sizeText(std::uint64_t(ticks[k])) : trimmed(ticks[k]));
    }
    out += text((kLeft + kRight) / 2, kBottom + 48, sizeTitle + (x.log ? " (bytes, logarithmic scale)" : " (bytes)"));

    out += "<g class=\"plot\"" + x.attributes("x") + y.attributes("y") + ">\n";
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t s = 0; s < series.size(); ++s) {
        // The colours repeat after ten series, and dashes tell the second round from the first:
        // series 12 takes the colour of series 2 but is dashed.
        const std::string colour = kColours[s % kColourCount];
        const std::string dash = s >= kColourCount ? " stroke-dasharray=\"6 3\"" : "";
        entries.emplace_back(colour, series[s].name);
        out += "<g class=\"series\" data-series=\"" + esc(series[s].name) + "\">\n<polyline fill=\"none\" stroke=\"" +
               colour + "\" stroke-width=\"2\"" + dash + " points=\"";
        // The circles are collected apart because the loop is still writing inside the polyline's
        // points attribute. Added after it is closed, they are also painted over the line.
        std::string marks;
        for (std::size_t k = 0; k < series[s].points.size(); ++k) {
            const Point& p = series[s].points[k];
            const std::string percent = percentText(r.counts.misses[p.config], r.counts.references);
            // The height comes from the rounded text, not from the counts, so the circle sits at
            // the very number its data-percent and the tables give.
            const double cx = x.at(double(p.x)), cy = y.at(std::stod(percent));
            if (k) out += ' ';
            out += px(cx) + "," + px(cy);
            marks += "<circle cx=\"" + px(cx) + "\" cy=\"" + px(cy) + "\" r=\"" +
                     (series[s].points.size() > 100 ? "1.5" : "3") + "\" fill=\"" + colour + "\" data-config=\"" +
                     num(p.config) + "\" data-x=\"" + num(p.x) + "\" data-percent=\"" + percent + "\"><title>" +
                     esc(series[s].name + ", " + num(p.x) + " bytes: " + percent + "% (" +
                         num(r.counts.misses[p.config]) + " misses)") +
                     "</title></circle>\n";
        }
        out += "\"/>\n" + marks + "</g>\n";
    }
    out += "</g>\n" + legend(kRight + 16, entries, "line") + "</svg>\n";
    return out;
}

// Stacked bars of the three Cs, in percent of the references, one bar per
// configuration in `configs`; negative conflict misses hang below the zero line.
std::string threeCsChart(const Report& r, const std::vector<std::size_t>& configs,
                         const std::vector<std::string>& labels, const std::string& title) {
    // Divides by the references and by the number of bars, so neither may be zero. labels runs
    // parallel to configs: labels[b] names the bar of configuration configs[b].
    const double refs = double(r.counts.references);
    double most = 0, least = 0;
    for (std::size_t k : configs) {
        const ThreeCs cs = threeCs(r, k);
        // Only positive conflict misses add height. With 1000 references, 40 compulsory, 60
        // capacity and -10 conflict misses, the bar reaches up to 10% and down to -1%, and the
        // axis has to cover both.
        const double top = double(cs.compulsory + cs.capacity) + double(std::max<std::int64_t>(cs.conflict, 0));
        most = std::max(most, 100.0 * top / refs);
        least = std::min(least, 100.0 * double(std::min<std::int64_t>(cs.conflict, 0)) / refs);
    }
    double step = 0;
    const Scale y = valueScale(least, most, kBottom, kTop, step);
    // 540 units remain after a margin of 10 on each side. 64 bars get slots of about 8.44 and
    // widths of about 5.91; the floor of 1 keeps bars visible when there are hundreds.
    const double slot = (kRight - kLeft - 20) / double(configs.size());
    const double width = std::max(1.0, slot * 0.7);

    std::string out = svgOpen("three-cs", title, kWidth);
    out += valueAxis(y, step, kRight, "misses (% of references)");
    out += "<g class=\"plot\"" + y.attributes("y") + " data-references=\"" + num(r.counts.references) + "\">\n";
    const char* const kinds[] = {"compulsory", "capacity", "conflict"};
    const char* const colours[] = {"#4e79a7", "#f28e2b", "#e15759"};
    const std::size_t every = (configs.size() + 23) / 24;  // at most 24 labels under the bars
    for (std::size_t b = 0; b < configs.size(); ++b) {
        const std::size_t k = configs[b];
        const ThreeCs cs = threeCs(r, k);
        const double left = kLeft + 10 + b * slot + (slot - width) / 2;
        out += "<g class=\"bar\" data-config=\"" + num(k) + "\">\n<title>" +
               esc(labels[b] + ": compulsory " + num(cs.compulsory) + ", capacity " + num(cs.capacity) + ", conflict " +
                   std::to_string(cs.conflict) + " misses") +
               "</title>\n";
        // Each segment from `base` up by `count`; a negative count reaches down from the zero line.
        double base = 0;
        // The order must match kinds and colours, which are indexed by the same c.
        const std::int64_t counts[] = {static_cast<std::int64_t>(cs.compulsory), static_cast<std::int64_t>(cs.capacity),
                                       cs.conflict};
        for (int c = 0; c < 3; ++c) {
            // For 40, 60 and -10 misses in 1000 references the segments run from 0 to 4, from 4 to
            // 10, and from 0 down to -1.
            const double from = counts[c] < 0 ? 0 : base, to = from + 100.0 * double(counts[c]) / refs;
            // SVG rectangles start at their upper edge and allow no negative height, so the larger
            // value gives the top whichever way the segment points.
            const double top = y.at(std::max(from, to)), bottom = y.at(std::min(from, to));
            out += "<rect class=\"" + std::string(kinds[c]) + "\" x=\"" + px(left) + "\" y=\"" + px(top) +
                   "\" width=\"" + px(width) + "\" height=\"" + px(bottom - top) + "\" fill=\"" + colours[c] +
                   "\" data-count=\"" + std::to_string(counts[c]) + "\"/>\n";
            // A negative segment leaves base alone, since it hangs from zero and is not part of
            // the stack.
            if (counts[c] > 0) base = to;
        }
        out += "</g>\n";
        if (b % every == 0) {
            const double at = left + width / 2;
            // Anchored at its end and turned about that point, a label runs down to the left of
            // its bar, so neighbouring labels do not overlap as they would lying flat.
            out += text(at, kBottom + 14, labels[b], "end",
                        " transform=\"rotate(-40 " + px(at) + " " + px(kBottom + 14) + ")\"");
        }
    }
    out += "</g>\n";
    std::vector<std::pair<std::string, std::string>> entries{{colours[0], "compulsory"}, {colours[1], "capacity"}};
    // least drops below zero only if a charted bar has negative conflict misses, so the note
    // appears just when it is needed.
    entries.emplace_back(colours[2], least < 0 ? "conflict (below 0: negative)" : "conflict");
    out += legend(kRight + 16, entries, "box") + "</svg>\n";
    return out;
}

// A table cell that names its configuration and field, as the csv does.
std::string cell(std::size_t k, const char* field, const std::string& value) {
    // value is escaped here, so callers pass it raw; field is written as it is.
    return "<td data-config=\"" + num(k) + "\" data-field=\"" + field + "\">" + esc(value) + "</td>";
}

std::string headerRow(const std::vector<std::string>& headers) {
    std::string out = "<thead><tr>";
    for (const std::string& h : headers) out += "<th>" + esc(h) + "</th>";
    return out + "</tr></thead>\n";
}

// Must give as many cells, in the same order, as withThreeCs adds headers, or the columns of
// rowTable shift.
std::string threeCsCells(const Report& r, std::size_t k) {
    const ThreeCs cs = threeCs(r, k);
    std::string out = cell(k, "compulsory_misses", num(cs.compulsory));
    if (classified(r))
        out += cell(k, "capacity_misses", num(cs.capacity)) + cell(k, "conflict_misses", std::to_string(cs.conflict));
    return out;
}

// One row per configuration: dm by line size, fa by cache size.
std::string rowTable(const Report& r, const std::string& caption) {
    const bool dm = r.plan.mode == Mode::DirectMapped;
    std::string out = "<table class=\"data\">\n<caption>" + esc(caption) + "</caption>\n" +
                      headerRow(withThreeCs(r, {dm ? "line bytes" : "cache bytes", "lines", "misses", "miss ratio"})) +
                      "<tbody>\n";
    for (std::size_t k = 0; k < r.plan.configurations.size(); ++k) {
        const Configuration& c = r.plan.configurations[k];
        out += "<tr>" +
               (dm ? cell(k, "line_bytes", num(std::uint64_t{1} << c.lineLog2))
                   : cell(k, "cache_bytes", num(c.cacheBytes))) +
               cell(k, "lines", num(c.lines)) + cell(k, "misses", num(r.counts.misses[k])) +
               cell(k, "miss_percent", percentCell(r, k)) + threeCsCells(r, k) + "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

// Rows: set counts; columns: ways; one table per number shown.
std::string setAssociativeTables(const Report& r) {
    const auto& configs = r.plan.configurations;
    // Keeps the ways in the order of their first appearance, which is the column order and has to
    // match the order of the configurations within each row.
    std::vector<std::uint64_t> ways;
    for (const Configuration& c : configs)
        if (std::find(ways.begin(), ways.end(), c.ways) == ways.end()) ways.push_back(c.ways);
    std::vector<std::string> headers{"sets", "bytes per way"};
    for (std::uint64_t A : ways) headers.push_back(num(A) + (A == 1 ? " way" : " ways"));
    // value is a plain function pointer, so the lambdas in the table below cannot capture anything
    // and get the report as a parameter.
    struct Grid {
        const char* caption;
        const char* field;
        std::string (*value)(const Report&, std::size_t);
    };
    const Grid grids[] = {
        {"Miss ratio by number of sets (rows) and ways (columns); a cache holds bytes per way times ways",
         "miss_percent", [](const Report& r, std::size_t k) { return percentCell(r, k); }},
        {"Misses by number of sets (rows) and ways (columns)", "misses",
         [](const Report& r, std::size_t k) { return num(r.counts.misses[k]); }},
        {"Capacity misses by number of sets (rows) and ways (columns)", "capacity_misses",
         [](const Report& r, std::size_t k) { return num(threeCs(r, k).capacity); }},
        {"Conflict misses by number of sets (rows) and ways (columns)", "conflict_misses",
         [](const Report& r, std::size_t k) { return std::to_string(threeCs(r, k).conflict); }},
    };
    std::string out;
    for (const Grid& g : grids) {
        // The leading underscore matters: it picks out capacity_misses and conflict_misses, but
        // neither misses nor miss_percent, which are shown without classification too.
        if (!classified(r) && std::string(g.field).find("_misses") != std::string::npos) continue;
        out += "<table class=\"data\">\n<caption>" + esc(g.caption) + "</caption>\n" + headerRow(headers) + "<tbody>\n";
        // Relies on the plan listing a full grid, with the ways changing fastest. With ways 1, 2
        // and 4, rows start at k = 0, 3, 6 and the cells are k, k + 1 and k + 2; a gap in the grid
        // would put numbers under wrong headings.
        for (std::size_t k = 0; k < configs.size(); k += ways.size()) {
            out += "<tr><th>" + num(configs[k].sets) + "</th><th>" + num(configs[k].cacheBytes) + "</th>";
            for (std::size_t w = 0; w < ways.size(); ++w) out += cell(k + w, g.field, g.value(r, k + w));
            out += "</tr>\n";
        }
        out += "</tbody>\n</table>\n";
    }
    return out;
}

// The charts' series and bars of each organisation.
std::string charts(const Report& r) {
    const auto& configs = r.plan.configurations;
    // This return protects both charts, which divide by the number of references.
    if (r.counts.references == 0) return "<p>No reference was simulated, so there is no miss ratio to chart.</p>\n";
    std::vector<Series> series;
    std::string title, sizeTitle;
    std::vector<std::size_t> bars;
    std::vector<std::string> labels;
    std::string barsNote;
    switch (r.plan.mode) {
    case Mode::DirectMapped:
        // One cache size: the miss ratio of each line size is one point, and the
        // points of all line sizes make the curve.
        series.push_back({"direct mapped, " + sizeText(configs.front().cacheBytes), {}});
        // bars and labels are filled side by side, one entry each per configuration, because
        // threeCsChart pairs them by position.
        for (std::size_t k = 0; k < configs.size(); ++k) {
            series.back().points.push_back({k, std::uint64_t{1} << configs[k].lineLog2});
            bars.push_back(k);
            labels.push_back(sizeText(std::uint64_t{1} << configs[k].lineLog2) + " lines");
        }
        title =
            "Miss ratio of the direct-mapped cache of " + sizeText(configs.front().cacheBytes) + " against line size";
        sizeTitle = "line size";
        break;
    case Mode::SetAssociative: {
        std::vector<std::uint64_t> ways;
        for (const Configuration& c : configs)
            if (std::find(ways.begin(), ways.end(), c.ways) == ways.end()) ways.push_back(c.ways);
        for (std::uint64_t A : ways) {
            series.push_back({num(A) + (A == 1 ? " way" : " ways"), {}});
            for (std::size_t k = 0; k < configs.size(); ++k) {
                // Going through the whole plan once per way keeps the points of a curve in plan
                // order, and groups the bars by ways instead of by size. The bars still carry k,
                // so they lead back to the right table cells.
                if (configs[k].ways != A) continue;
                series.back().points.push_back({k, configs[k].cacheBytes});
                bars.push_back(k);
                labels.push_back(sizeText(configs[k].cacheBytes) + ", " + series.back().name);
            }
        }
        title = "Miss ratio against cache size, one curve per number of ways";
        sizeTitle = "cache size";
        break;
    }
    case Mode::FullyAssociative: {
        series.push_back({"fully associative", {}});
        // Gets one entry per configuration in plan order, so a position in sizes is also a
        // configuration index; the bars picked from it are used as such.
        std::vector<std::uint64_t> sizes;
        for (std::size_t k = 0; k < configs.size(); ++k) {
            series.back().points.push_back({k, configs[k].cacheBytes});
            sizes.push_back(configs[k].cacheBytes);
        }
        bars = spreadOnLogScale(sizes, kMostBars);
        for (std::size_t k : bars) labels.push_back(sizeText(configs[k].cacheBytes));
        // The note is set only when some caches got no bar. The curve above still has a point for
        // each of them.
        if (bars.size() < configs.size()) barsNote = describeShown(sizes, bars, "bytes");
        title = "Miss ratio of the fully associative cache against cache size";
        sizeTitle = "cache size";
        break;
    }
    }
    std::string out = "<figure>\n" + ratioChart(r, series, title, sizeTitle) + "<figcaption>" + esc(title) +
                      ".</figcaption>\n</figure>\n";
    // Without the fully associative counts there is no split to stack, so the second figure is
    // left out.
    if (classified(r)) {
        const std::string barsTitle = "Why the misses happen: the three Cs of each cache";
        out += "<figure>\n" + threeCsChart(r, bars, labels, barsTitle) + "<figcaption>" + esc(barsTitle) + "." +
               (barsNote.empty() ? "" : " " + esc(barsNote)) + "</figcaption>\n</figure>\n";
    }
    return out;
}

// Goes into the style element unescaped. It must stay free of & and <: an XML parser would read
// them as markup, while an HTML parser would not decode their escaped forms there.
const char* const kStyle =
    "body{font-family:\"DejaVu Sans\",\"Segoe UI\",Arial,sans-serif;color:#222;max-width:60em;margin:1.5em auto;"
    "padding:0 1em;line-height:1.4}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em}"
    "table{border-collapse:collapse;margin:.8em 0}caption{text-align:left;font-weight:bold;padding:.3em 0}"
    "th,td{padding:.15em .7em}table.data td{text-align:right;font-variant-numeric:tabular-nums}"
    "table.data thead th{border-bottom:1px solid #888;text-align:right}"
    "table.data tbody tr:nth-child(even){background:#f3f3f3}table.data tbody th{text-align:right;font-weight:normal}"
    "table.settings th{text-align:left;vertical-align:top;white-space:nowrap}"
    "table.settings td{overflow-wrap:anywhere}"
    "figure{margin:1em 0}figcaption{font-size:.9em;color:#444}"
    "svg.chart{max-width:100%;height:auto}svg.chart text{font-size:12px;fill:#222}"
    "svg.chart .frame{fill:#fff}svg.chart .axis{stroke:#444}svg.chart .grid{stroke:#ddd}"
    "svg.chart .zero{stroke:#444}";

}  // namespace

std::string formatHtml(const Report& r) {
    const std::string title = std::string("ruravidure ") + programVersion() + ": cache simulation report";
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" + esc(title) +
                      "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + esc(title) + "</h1>\n";
    out += "<h2>Settings</h2>\n<table class=\"settings\">\n";
    // The settings hold free text, so both label and value are escaped here.
    for (const auto& [label, value] : settingLines(r))
        out += "<tr><th>" + esc(label) + "</th><td>" + esc(value) + "</td></tr>\n";
    out += "</table>\n<h2>Charts</h2>\n" + charts(r);
    out += "<h2>Why the misses happen</h2>\n";
    for (const std::string& p : threeCsDefinitions(r)) out += "<p>" + esc(p) + "</p>\n";
    out += "<h2>Tables</h2>\n";
    // front() in the direct-mapped case, here as in charts, needs at least one configuration in
    // the plan.
    switch (r.plan.mode) {
    case Mode::DirectMapped:
        out += rowTable(r, "Misses of the direct-mapped cache of " + num(r.plan.configurations.front().cacheBytes) +
                               " bytes by line size, and why they happen");
        break;
    case Mode::SetAssociative: out += setAssociativeTables(r); break;
    case Mode::FullyAssociative:
        out += rowTable(r, "Misses of the fully associative cache by cache size, and why they happen");
        break;
    }
    char timing[160];
    // The rate is computed only for a time above zero, which avoids dividing by zero when the run
    // was too short to measure.
    if (r.seconds > 0)
        std::snprintf(timing, sizeof timing, "Simulated %llu references in %.3f s: %.0f references per second.",
                      static_cast<unsigned long long>(r.counts.references), r.seconds,
                      double(r.counts.references) / r.seconds);
    else
        std::snprintf(timing, sizeof timing, "Simulated %llu references in no measurable time.",
                      static_cast<unsigned long long>(r.counts.references));
    // The sentence holds just fixed words and formatted numbers, so it needs no escaping.
    out += "<p>" + std::string(timing) + "</p>\n</body>\n</html>\n";
    return out;
}

}  // namespace sim
