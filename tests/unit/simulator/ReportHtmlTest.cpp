// The html report read by a real XML parser (Debian's expat): the page is
// well-formed, fetches nothing and runs nothing, and every point and bar its
// charts draw stands where the table's number puts it on the chart's axes.
#include <expat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Traces.h"
#include "simulator/program/Program.h"

namespace {

using Args = std::vector<std::string>;
using Attributes = std::map<std::string, std::string>;

// Elements refer to each other by index into Page::elements, so the links hold while the vector
// grows and moves its contents. An element inherits its chart from its parent, so a shape deep
// inside an svg can be matched to its chart without walking up the tree.
struct Element {
    std::string name;
    Attributes attributes;
    std::string text;   // the character data directly inside it
    std::string chart;  // data-chart of the svg it stands in, if any
    // -1 marks the root. Otherwise the parent was stored earlier, so its index is smaller than
    // this element's own.
    int parent = -1;
};

// Every element of the page in document order; `error` is expat's complaint when it is not well-formed.
struct Page {
    std::vector<Element> elements;
    // Empty after a clean parse. On an error, elements still holds whatever was read before it.
    std::string error;
};

// Runs expat over the whole page in one go. The handlers fill a State that expat hands back to
// them as user data, since lambdas passed as C callbacks cannot capture.
Page parse(const std::string& html) {
    struct State {
        Page page;
        // Stack of indices of the elements not yet closed, innermost at the back. The start
        // handler pushes and the end handler pops.
        std::vector<int> open;
    } state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto& s = *static_cast<State*>(data);
            // The parent is read before this element goes onto the stack, otherwise it would
            // become its own parent.
            Element e{name, {}, {}, {}, s.open.empty() ? -1 : s.open.back()};
            // Expat passes names and values alternately, ended by a null pointer. Two attributes
            // give entries 0 to 3 and the null at 4, where the loop stops.
            for (int k = 0; attributes[k]; k += 2) e.attributes[attributes[k]] = attributes[k + 1];
            // An svg with data-chart begins a new chart, and anything else takes the chart of its
            // parent. Looking one level up is enough because the parent's own chart was settled
            // when it opened.
            if (e.name == "svg" && e.attributes.count("data-chart"))
                e.chart = e.attributes["data-chart"];
            else if (e.parent >= 0)
                e.chart = s.page.elements[e.parent].chart;
            s.page.elements.push_back(e);
            s.open.push_back(static_cast<int>(s.page.elements.size()) - 1);
        },
        [](void* data, const XML_Char*) { static_cast<State*>(data)->open.pop_back(); });
    // Expat may deliver one run of text in several pieces, and the pieces are not null-terminated,
    // hence the append with a length. For <td>a<b>c</b>d</td> the td gets "ad" and the b gets "c".
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto& s = *static_cast<State*>(data);
        if (!s.open.empty()) s.page.elements[s.open.back()].text.append(text, length);
    });
    // The final 1 says that no more input follows, so an element left open counts as an error too.
    // The error code and line are read before the parser is freed.
    if (XML_Parse(parser, html.data(), static_cast<int>(html.size()), 1) == XML_STATUS_ERROR)
        state.page.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                           std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    return state.page;
}

// An axis as the chart's plot group declares it.
struct Axis {
    bool log = false;
    // The domain lo to hi is in data units, and the range from to to is in chart coordinates. On a
    // vertical axis from may exceed to, because svg's y grows downwards.
    double lo = 0, hi = 1, from = 0, to = 1;
    double at(double v) const {
        // The fraction of the way along the axis. With log2, domain 1 to 16 and v = 4, t is 2/4 =
        // 0.5, and a range of 40 to 440 puts the point at 240. A log axis needs positive values,
        // and lo must differ from hi.
        const double t = log ? (std::log2(v) - std::log2(lo)) / (std::log2(hi) - std::log2(lo)) : (v - lo) / (hi - lo);
        return from + t * (to - from);
    }
};

Axis axisOf(const Attributes& a, const std::string& name) {
    Axis axis;
    axis.log = a.at("data-" + name + "-scale") == "log2";
    // Domain and range are each two numbers separated by blanks. A missing attribute makes at()
    // throw, which fails the test.
    std::istringstream(a.at("data-" + name + "-domain")) >> axis.lo >> axis.hi;
    std::istringstream(a.at("data-" + name + "-range")) >> axis.from >> axis.to;
    return axis;
}

double number(const Attributes& a, const char* name) { return std::stod(a.at(name)); }

// The parameter pairs the options that choose the cache configurations with the replacement policy
// passed to -R.
class HtmlReport : public ::testing::TestWithParam<std::pair<Args, const char*>> {
protected:
    std::string run(const char* format) {
        Args args{"ruravidure", std::string("-F") + format, "-f" + trace_, std::string("-R") + GetParam().second,
                  "-Tu"};
        args.insert(args.end(), GetParam().first.begin(), GetParam().first.end());
        std::ostringstream out, err;
        EXPECT_EQ(sim::runProgram(args, out, err, {2}), 0) << err.str();
        return out.str();
    }

    // Must stay declared before trace_, whose initialiser writes into this folder. Members are
    // initialised in declaration order.
    simtest::TempFolder folder_;
    std::string trace_ = simtest::writeTrace(folder_, "t.bin", simtest::localityTrace(30000, 7));
};

TEST_P(HtmlReport, ChartsDrawTheTablesNumbersOnTheirAxes) {
    const std::string html = run("html");
    const Page page = parse(html);
    ASSERT_EQ(page.error, "");
    // Self-contained: nothing to run, nothing to fetch.
    for (const Element& e : page.elements) {
        EXPECT_NE(e.name, "script");
        EXPECT_NE(e.name, "link");
        EXPECT_NE(e.name, "img");
        for (const char* fetching : {"src", "href", "xlink:href"})
            EXPECT_EQ(e.attributes.count(fetching), 0u) << e.name;
    }
    // Searched in the raw text, so style sheets and attributes are covered alike.
    EXPECT_EQ(html.find("url("), std::string::npos);

    // The tables' cells by configuration and field, and the csv rows of the same run.
    std::map<std::pair<std::size_t, std::string>, std::string> cells;
    for (const Element& e : page.elements)
        if (e.name == "td" && e.attributes.count("data-config"))
            cells[{std::stoul(e.attributes.at("data-config")), e.attributes.at("data-field")}] = e.text;
    std::vector<std::map<std::string, std::string>> csv;
    {
        // The csv comes from a second run with the same arguments, so the comparisons below also
        // need both runs to give equal results.
        std::istringstream in(run("csv"));
        std::string line, cell;
        std::getline(in, line);
        std::vector<std::string> header;
        for (std::istringstream h(line); std::getline(h, cell, ',');) header.push_back(cell);
        while (std::getline(in, line)) {
            std::map<std::string, std::string> row;
            std::istringstream r(line);
            // row[name] creates the entry even when the line has run out, so a short row yields
            // empty strings and not missing keys.
            for (const std::string& name : header) std::getline(r, row[name], ',');
            csv.push_back(row);
        }
    }
    // Stops here on an empty report, as csv[0] is read below and the loops over rows would pass
    // without checking anything.
    ASSERT_FALSE(csv.empty());
    for (std::size_t k = 0; k < csv.size(); ++k) {
        // A row's position in the csv is the data-config number of its cells. The csv gives the
        // percentage bare, the page adds the sign.
        EXPECT_EQ(cells.at({k, "miss_percent"}), csv[k].at("miss_percent") + "%");
        EXPECT_EQ(cells.at({k, "capacity_misses"}), csv[k].at("capacity_misses"));
        EXPECT_EQ(cells.at({k, "conflict_misses"}), csv[k].at("conflict_misses"));
    }
    const double references = std::stod(csv[0].at("references"));
    // Direct-mapped runs are charted against line size, the other modes against cache size.
    const bool dm = GetParam().first[0] == "-Cdm";

    std::size_t points = 0, bars = 0, negative = 0;
    for (std::size_t p = 0; p < page.elements.size(); ++p) {
        const Element& e = page.elements[p];
        // The axes are declared on the circle's grandparent, two levels up.
        if (e.name == "circle" && e.chart == "miss-ratio") {
            // A point of the miss-ratio curve: the table's ratio at the configuration's size.
            const Attributes& plot = page.elements[page.elements[e.parent].parent].attributes;
            const std::size_t k = std::stoul(e.attributes.at("data-config"));
            EXPECT_EQ(e.attributes.at("data-percent") + "%", cells.at({k, "miss_percent"}));
            EXPECT_EQ(e.attributes.at("data-x"), csv[k].at(dm ? "line_bytes" : "cache_bytes"));
            EXPECT_NEAR(number(e.attributes, "cx"), axisOf(plot, "x").at(number(e.attributes, "data-x")), 0.01);
            EXPECT_NEAR(number(e.attributes, "cy"), axisOf(plot, "y").at(number(e.attributes, "data-percent")), 0.01);
            ++points;
        }
        if (e.name == "rect" && e.chart == "three-cs" && e.attributes.count("data-count")) {
            // A segment of a three-C bar: as tall as its count in percent of the references.
            const Element& bar = page.elements[e.parent];
            const Attributes& plot = page.elements[bar.parent].attributes;
            const std::size_t k = std::stoul(bar.attributes.at("data-config"));
            // The class doubles as the prefix of the csv column: "capacity" is checked against
            // capacity_misses.
            const std::string kind = e.attributes.at("class");
            EXPECT_EQ(e.attributes.at("data-count"), csv[k].at(kind + "_misses")) << kind;
            const Axis y = axisOf(plot, "y");
            const double percent = 100.0 * number(e.attributes, "data-count") / references;
            // A height is the distance between two positions on the axis, so the direction of the
            // axis drops out. With 0 to 100 drawn from 200 to 0, 25 percent lies at 150 and zero
            // at 200, giving a height of 50.
            EXPECT_NEAR(number(e.attributes, "height"), std::abs(y.at(percent) - y.at(0)), 0.02) << kind;
            if (percent < 0) {
                // A rect's y is its top edge, so a segment for a negative count starts at the zero
                // line and extends downwards.
                EXPECT_NEAR(number(e.attributes, "y"), y.at(0), 0.01) << "hangs from the zero line";
                ++negative;
            }
            // Counts each bar once, by its compulsory segment, rather than once for each of its
            // segments.
            bars += kind == "compulsory";
        }
    }
    EXPECT_EQ(points, csv.size()) << "every configuration on the curve";
    // The curve shows every configuration, but the bars stop at 64. Steps of 128 bytes up to 16384
    // give 128 points and 64 bars.
    EXPECT_EQ(bars, std::min<std::size_t>(csv.size(), 64));
    std::size_t negativeRows = 0;
    for (const auto& row : csv) negativeRows += row.at("conflict_misses").front() == '-';
    // Holds only if every row with a negative count is among the bars drawn.
    EXPECT_EQ(negative, negativeRows) << "negative conflict misses drawn below zero";
}

INSTANTIATE_TEST_SUITE_P(Modes, HtmlReport,
                         ::testing::Values(std::pair<Args, const char*>{{"-Cdm", "-a4", "-b9", "-c13"}, "lru"},
                                           std::pair<Args, const char*>{{"-Cdm", "-a4", "-b9", "-c13"}, "opt"},
                                           std::pair<Args, const char*>{{"-Csa", "-a0", "-b6", "-l4", "-n3"}, "lru"},
                                           std::pair<Args, const char*>{{"-Csa", "-a0", "-b6", "-l4", "-n3"}, "opt"},
                                           std::pair<Args, const char*>{{"-Cfa", "-l4", "-i128", "-M16384"}, "lru"},
                                           std::pair<Args, const char*>{{"-Cfa", "-l4", "-i24", "-M72"}, "opt"}),
                         [](const auto& info) {
                             // Drops "-C" and adds the index, giving names such as dm_0. The index
                             // is needed because both policies run with the same mode, and test
                             // names must be unique.
                             return info.param.first[0].substr(2) + "_" + std::to_string(info.index);
                         });

}  // namespace
