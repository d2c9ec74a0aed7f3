// The reports: the same numbers in all three formats, the basic one within 100
// columns, a full report for -t0, and the layout pieces they are made of.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Traces.h"
#include "simulator/platform/Platform.h"
#include "simulator/program/Program.h"
#include "simulator/report/ChartSizes.h"
#include "simulator/report/Report.h"
#include "simulator/report/ReportFile.h"
#include "simulator/report/TextLayout.h"

namespace {

using Args = std::vector<std::string>;
using Row = std::map<std::string, std::string>;

// A newline at the end of the text adds no empty last line, but blank lines in between are kept.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at runs of blanks, so a table row can be compared without regard to its column padding. A
// blank line gives an empty list.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Takes the names from the first line and keys the cells of each later line by them. It splits at
// every comma, so quoted cells containing commas are not supported.
std::vector<Row> csvRows(const std::string& csv) {
    const std::vector<std::string> lines = splitLines(csv);
    std::vector<std::string> header;
    std::vector<Row> rows;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::vector<std::string> cells;
        std::stringstream in(lines[k]);
        for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
        // getline yields nothing after a final comma: "a,b," gives only a and b. The empty last
        // cell is added by hand, so that a row ending in an empty field keeps its full width.
        if (lines[k].back() == ',') cells.push_back("");
        if (k == 0) {
            header = cells;
            continue;
        }
        Row row;
        // Cells pair with names up to the shorter of the two. A missing cell leaves its key out,
        // so a later at() or map comparison fails instead of reading an empty value.
        for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) row[header[c]] = cells[c];
        rows.push_back(row);
    }
    return rows;
}

// The rows of the json report, with string values unquoted.
std::vector<Row> jsonRows(const std::string& json) {
    std::vector<Row> rows;
    // A row is an object whose first member is "mode" and which holds no nested object, so the
    // enclosing report object is passed over as long as it starts with another member. A value is
    // either a quoted string or everything up to the next comma.
    const std::regex object(R"(\{("mode"[^}]*)\})"), member(R"re("([a-z_]+)": ("[^"]*"|[^,]+))re");
    for (auto o = std::sregex_iterator(json.begin(), json.end(), object); o != std::sregex_iterator(); ++o) {
        Row row;
        // A named copy, because the inner regex iterator keeps pointing into the string it
        // searches and that string must outlive the loop.
        const std::string body = (*o)[1];
        for (auto m = std::sregex_iterator(body.begin(), body.end(), member); m != std::sregex_iterator(); ++m) {
            std::string v = (*m)[2];
            if (v.front() == '"') v = v.substr(1, v.size() - 2);
            // null becomes the empty string, which is how the csv writes a value that does not
            // exist. This lets rows of both formats be compared with a plain ==.
            row[(*m)[1]] = v == "null" ? "" : v;
        }
        rows.push_back(row);
    }
    return rows;
}

// Each test gets its own folder and a trace of 30000 references. Every call to report() is a
// complete run of the program on that trace, so comparing two formats compares two runs.
class Reports : public ::testing::Test {
protected:
    std::string report(const Args& modeArgs, const char* format, const char* policy = "lru") {
        Args args{"ruravidure", std::string("-F") + format, "-f" + trace_, std::string("-R") + policy, "-Tu"};
        // The mode's options follow the fixed ones, so a test can also pass extras such as -t0
        // here.
        args.insert(args.end(), modeArgs.begin(), modeArgs.end());
        std::ostringstream out, err;
        // A nonzero exit code fails the test but still returns the output, with the program's
        // error text in the failure message.
        EXPECT_EQ(sim::runProgram(args, out, err, {2}), 0) << err.str();
        return out.str();
    }

    // Declared before trace_ because the trace is written into it during initialisation.
    simtest::TempFolder folder_;
    std::string trace_ = simtest::writeTrace(folder_, "t.bin", simtest::localityTrace(30000, 7));
};

struct ModeCase {
    Args modeArgs;
    // The words of the basic report's row for a csv row.
    std::vector<std::vector<std::string>> (*basicRows)(const Row&);
};

// The three Cs close the row, capacity and conflict where the run split its misses.
std::vector<std::string> withThreeCs(std::vector<std::string> words, const Row& r) {
    // The compulsory count is expected in every row. The other two are expected only when the
    // capacity cell is filled, since a run that did not split its misses leaves it empty.
    words.push_back(r.at("compulsory_misses"));
    if (!r.at("capacity_misses").empty()) {
        words.push_back(r.at("capacity_misses"));
        words.push_back(r.at("conflict_misses"));
    }
    return words;
}
// A direct-mapped set holds one line, so the number of sets is also the number of lines that the
// basic table prints.
std::vector<std::vector<std::string>> dmRow(const Row& r) {
    const auto lines = std::stoull(r.at("sets"));
    return {withThreeCs({r.at("line_bytes"), std::to_string(lines), r.at("misses"), r.at("miss_percent") + "%"}, r)};
}
// A fully associative cache is a single set, so its ways are its lines.
std::vector<std::vector<std::string>> faRow(const Row& r) {
    return {withThreeCs({r.at("cache_bytes"), r.at("ways"), r.at("misses"), r.at("miss_percent") + "%"}, r)};
}

// The csv serves as the reference: the json must equal it row by row, and each of its rows must
// appear among the lines of the basic report.
TEST_F(Reports, AllThreeFormatsCarryTheSameNumbers) {
    const std::vector<ModeCase> modes{{{"-Cdm", "-a4", "-b9", "-c13"}, dmRow},
                                      {{"-Cfa", "-l4", "-i256", "-M8192"}, faRow}};
    for (const ModeCase& mode : modes) {
        for (const char* policy : {"lru", "opt"}) {
            SCOPED_TRACE(mode.modeArgs[0] + std::string(" ") + policy);
            const std::vector<Row> csv = csvRows(report(mode.modeArgs, "csv", policy));
            const std::vector<Row> json = jsonRows(report(mode.modeArgs, "json", policy));
            ASSERT_FALSE(csv.empty());
            // Compares whole maps in order, so a field present in only one format or a different
            // row order fails as well as a wrong number.
            EXPECT_EQ(csv, json);
            std::vector<std::vector<std::string>> basicLines;
            for (const std::string& line : splitLines(report(mode.modeArgs, "basic", policy)))
                basicLines.push_back(words(line));
            // An expected row must match all the words of some line, so an extra or missing column
            // in the table fails too.
            for (const Row& row : csv)
                for (const auto& expected : mode.basicRows(row))
                    EXPECT_NE(std::find(basicLines.begin(), basicLines.end(), expected), basicLines.end())
                        << "no basic row " << ::testing::PrintToString(expected);
        }
    }
}

TEST_F(Reports, SetAssociativeTablesCarryTheSameNumbersAsCsv) {
    const Args mode{"-Csa", "-a3", "-b6", "-l4", "-n2"};
    const std::vector<Row> csv = csvRows(report(mode, "csv"));
    // -a3 to -b6 gives 8, 16, 32 and 64 sets, and -n2 gives 1, 2 and 4 ways. The ways vary
    // fastest, so row 3 * s + w has the s-th set count and the w-th number of ways.
    ASSERT_EQ(csv.size(), 4u * 3u);
    EXPECT_EQ(csv, jsonRows(report(mode, "json")));
    std::vector<std::vector<std::string>> basicLines;
    for (const std::string& line : splitLines(report(mode, "basic"))) basicLines.push_back(words(line));
    // The basic report turns the csv around, with the ways side by side. The row for one way
    // supplies the bytes per way, since its whole cache is one way.
    for (std::size_t s = 0; s < 4; ++s) {
        // One row per set count in each table: sets, bytes per way, then 1, 2 and 4 ways.
        std::vector<std::string> ratios{csv[3 * s].at("sets"), csv[3 * s].at("cache_bytes")}, misses = ratios;
        // Both tables begin with the same two key cells and differ only in the values collected
        // here.
        for (std::size_t w = 0; w < 3; ++w) {
            ratios.push_back(csv[3 * s + w].at("miss_percent") + "%");
            misses.push_back(csv[3 * s + w].at("misses"));
        }
        EXPECT_NE(std::find(basicLines.begin(), basicLines.end(), ratios), basicLines.end()) << s;
        EXPECT_NE(std::find(basicLines.begin(), basicLines.end(), misses), basicLines.end()) << s;
    }
}

TEST_F(Reports, RowsGiveTheCacheOfEachConfiguration) {
    const std::vector<Row> fa = csvRows(report({"-Cfa", "-l4", "-i24", "-M72"}, "csv"));
    ASSERT_EQ(fa.size(), 3u);
    // 24, 48 and 72 bytes hold 1, 3 and 4 whole lines of 16 bytes.
    EXPECT_EQ(fa[0].at("ways"), "1");
    EXPECT_EQ(fa[1].at("ways"), "3");
    EXPECT_EQ(fa[2].at("ways"), "4");
    // The size is reported as asked for, although four lines of 16 bytes fill only 64 of the 72
    // bytes.
    EXPECT_EQ(fa[2].at("cache_bytes"), "72");
    // 4 and 8 sets with 1 and 2 ways make four rows, the last being 8 sets of 2 ways. With lines
    // of 2^5 = 32 bytes that is a cache of 512 bytes.
    const std::vector<Row> sa = csvRows(report({"-Csa", "-a2", "-b3", "-l5", "-n1"}, "csv"));
    ASSERT_EQ(sa.size(), 4u);
    EXPECT_EQ(sa[3].at("sets"), "8");
    EXPECT_EQ(sa[3].at("ways"), "2");
    EXPECT_EQ(sa[3].at("cache_bytes"), std::to_string(8 * 2 * 32));
    for (const Row& r : sa) EXPECT_EQ(r.at("references"), "30000");
}

TEST_F(Reports, TheBasicReportStaysWithinOneHundredColumns) {
    // A long trace path and a set-associative run of many ways, whose tables must be cut.
    const std::string deep = folder_.file(std::string(120, 'd') + ".bin");
    simtest::writeTrace(folder_, std::string(120, 'd') + ".bin", simtest::localityTrace(5000, 3));
    // The modes stretch the report in different ways: ways up to 1024 side by side, 1024 cache
    // sizes, and line sizes up to 2^16 bytes.
    for (const Args& mode : {Args{"-Csa", "-a0", "-b12", "-l4", "-n10"}, Args{"-Cfa", "-l4", "-i512", "-M524288"},
                             Args{"-Cdm", "-a0", "-b16", "-c16"}}) {
        Args args{"ruravidure", "-Fbasic", "-f" + deep, "-Ropt"};
        args.insert(args.end(), mode.begin(), mode.end());
        std::ostringstream out, err;
        ASSERT_EQ(sim::runProgram(args, out, err, {}), 0) << err.str();
        const std::vector<std::string> lines = splitLines(out.str());
        // Guards against a nearly empty report, which would meet the width limit without showing
        // anything.
        EXPECT_GT(lines.size(), 20u);
        for (const std::string& line : lines) EXPECT_LE(line.size(), 100u) << line;
        // The path is wrapped onto lines of its own, not cut.
        std::string path;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].rfind("Trace file", 0) != 0) continue;
            // Labels take the first 22 columns and values start after them. A line beginning with
            // 22 blanks continues the value above, and the pieces are joined without a separator,
            // so the result equals the path only if no character was lost or added.
            path = lines[k].substr(22);
            while (lines[k + 1].rfind(std::string(22, ' '), 0) == 0) path += lines[++k].substr(22);
        }
        EXPECT_EQ(path, deep);
    }
}

TEST_F(Reports, TheBasicReportSaysWhatItSimulated) {
    // The limit is below the 30000 records of the trace, so the simulated and the recorded counts
    // differ and cannot be mistaken for each other. The direct-mapped mode also brings out the
    // remark about -R.
    const std::string text = report({"-Cdm", "-a5", "-b7", "-c10", "-t10000"}, "basic", "opt");
    EXPECT_NE(text.find("References simulated  10000 (limit -t10000)"), std::string::npos) << text;
    EXPECT_NE(text.find("Records in the trace  30000"), std::string::npos);
    EXPECT_NE(text.find("-R has no effect here"), std::string::npos);
    EXPECT_NE(text.find("Miss ratio against line size"), std::string::npos);
    EXPECT_NE(text.find("references per second"), std::string::npos);
}

// A policy has a choice to make only when a set holds more than one line. With 16-byte lines, -M16
// is a single line and -M32 is two. -n1 includes a two-way cache, so there the policy counts even
// though the one-way rows ignore it.
TEST_F(Reports, SaysWhenTheReplacementPolicyCannotMatter) {
    const std::vector<std::pair<Args, bool>> cases{
        {{"-Cdm", "-a5", "-b7", "-c10"}, true},   {{"-Csa", "-a2", "-b6", "-l4", "-n0"}, true},
        {{"-Cfa", "-l4", "-i16", "-M16"}, true},  {{"-Csa", "-a2", "-b6", "-l4", "-n1"}, false},
        {{"-Cfa", "-l4", "-i16", "-M32"}, false},
    };
    for (const auto& [mode, oneWay] : cases) {
        const std::string basic = report(mode, "basic", "opt");
        EXPECT_EQ(basic.find("-R has no effect here") != std::string::npos, oneWay) << mode[0] << " " << mode.back();
        const std::string json = report(mode, "json", "opt");
        // The json states the opposite of the basic remark: replacement_matters is false exactly
        // when every configuration has one way.
        EXPECT_NE(json.find(std::string("\"replacement_matters\": ") + (oneWay ? "false" : "true")), std::string::npos);
        EXPECT_NE(json.find("\"replacement\": \"opt\""), std::string::npos) << "the choice is reported as made";
    }
}

// With -t0 the four sizes from 512 to 2048 bytes still get their rows. The counts are 0, but 0 of
// 0 has no percentage, so that cell is empty in the csv and null in the json.
TEST_F(Reports, NoReferencesStillGiveAFullReport) {
    const Args mode{"-Cfa", "-l4", "-i512", "-M2048", "-t0"};
    const std::vector<Row> csv = csvRows(report(mode, "csv"));
    ASSERT_EQ(csv.size(), 4u);
    for (const Row& r : csv) {
        EXPECT_EQ(r.at("references"), "0");
        EXPECT_EQ(r.at("misses"), "0");
        EXPECT_EQ(r.at("miss_percent"), "");
    }
    EXPECT_EQ(csv, jsonRows(report(mode, "json")));
    const std::string basic = report(mode, "basic");
    // The chart is replaced by a sentence, as there is no ratio to draw.
    EXPECT_NE(basic.find("no miss ratio to chart"), std::string::npos) << basic;
}

// A cell of a csv row as the json parser gives the same field.
bool sameValue(const std::string& csv, const nlohmann::json& json) {
    if (json.is_null()) return csv.empty();
    if (json.is_string()) return json.get<std::string>() == csv;
    // Must come before the integer test, because the library counts unsigned values as integers
    // too. Read as signed, a count above the signed 64-bit maximum would come out negative.
    if (json.is_number_unsigned()) return std::to_string(json.get<std::uint64_t>()) == csv;
    if (json.is_number_integer()) return std::to_string(json.get<std::int64_t>()) == csv;  // signed conflict misses
    // Compared as numbers, since the csv text "100.0000" and the json value 100.0 are equal
    // without sharing their digits. The empty check comes first because std::stod throws on an
    // empty string.
    if (json.is_number_float()) return !csv.empty() && std::stod(csv) == json.get<double>();
    return false;
}

// Paths as the Windows build writes them (backslashes, quotes), and with a
// tab, a control character and a byte of a Windows code page (e with acute
// accent), which JSON carries as the character of that byte.
TEST(JsonReport, PathsWithBackslashesQuotesAndControlCharactersGiveValidJson) {
    simtest::TempFolder folder;
    // Each pair is a file name and what the parsed json must give for it. A lone E9 byte is not
    // valid UTF-8 and must arrive as C3 A9, while a name already holding C3 A9 must pass unchanged
    // and not be converted a second time.
    const std::vector<std::pair<std::string, std::string>> names{
        {"C:\\Users\\Ann \"A\" Lee\\trc1A.tmp", "C:\\Users\\Ann \"A\" Lee\\trc1A.tmp"},
        {"tab\there\x01\\\"", "tab\there\x01\\\""},
        {"caf\xE9.bin", "caf\xC3\xA9.bin"},
        {"utf8 caf\xC3\xA9.bin", "utf8 caf\xC3\xA9.bin"},
    };
    for (const auto& [name, decoded] : names) {
        SCOPED_TRACE(name);
        const std::string path = simtest::writeTrace(folder, name, simtest::localityTrace(3000, 4));
        // The limit of 2999 is one less than the 3000 references written, so it can be told apart
        // from the length of the trace.
        auto run = [&](const char* format) {
            std::ostringstream out, err;
            EXPECT_EQ(sim::runProgram({"ruravidure", std::string("-F") + format, "-f" + path, "-Ropt", "-Csa", "-a2",
                                       "-b4", "-l4", "-n1", "-t2999"},
                                      out, err, {1}),
                      0)
                << err.str();
            return out.str();
        };
        nlohmann::json json;
        // parse() throws on malformed text, including invalid UTF-8. The run after << takes place
        // only on failure, to show the offending report.
        ASSERT_NO_THROW(json = nlohmann::json::parse(run("json"))) << run("json");
        // Relies on the path ending in exactly the name that was passed in. Only that last part is
        // expected to change in the json.
        const std::string folderPart = path.substr(0, path.size() - name.size());
        EXPECT_EQ(json.at("trace").get<std::string>(), folderPart + decoded);
        EXPECT_NE(json.at("command_line").get<std::string>().find("-f" + folderPart + decoded), std::string::npos);
        EXPECT_EQ(json.at("limit"), 2999);
        EXPECT_EQ(json.at("replacement"), "opt");
        EXPECT_EQ(json.at("organisation"), "sa");
        const std::vector<Row> csv = csvRows(run("csv"));
        const nlohmann::json& rows = json.at("rows");
        ASSERT_EQ(rows.size(), csv.size());
        // 4, 8 and 16 sets, each with 1 and 2 ways.
        ASSERT_EQ(csv.size(), 3u * 2u);
        for (std::size_t k = 0; k < csv.size(); ++k) {
            // Equal sizes, together with finding every csv key below, mean that neither format has
            // a field the other lacks.
            EXPECT_EQ(rows[k].size(), csv[k].size()) << "row " << k;
            for (const auto& [key, value] : csv[k])
                EXPECT_TRUE(rows[k].contains(key) && sameValue(value, rows[k][key]))
                    << "row " << k << ", " << key << ": csv " << value << ", json "
                    << rows[k].value(key, nlohmann::json()).dump();
        }
    }
}

// The cases sit around the rounding edge. 1 in 2000000 is 0.00005 percent and goes up to 0.0001,
// while 1 in 2000001 is just under half and goes down. With the largest pair, the count times 100
// no longer fits in 32 bits. 0 of 0 gives an empty text, which the reports use for a missing
// ratio.
TEST(ReportNumbers, PercentagesAreRoundedHalfUpToFourDecimals) {
    EXPECT_EQ(sim::percentText(1, 3), "33.3333");
    EXPECT_EQ(sim::percentText(2, 3), "66.6667");
    EXPECT_EQ(sim::percentText(1, 1), "100.0000");
    EXPECT_EQ(sim::percentText(0, 7), "0.0000");
    EXPECT_EQ(sim::percentText(1, 2000000), "0.0001");  // exactly half of the last place: up
    EXPECT_EQ(sim::percentText(1, 2000001), "0.0000");
    EXPECT_EQ(sim::percentText(2147483646, 2147483647), "100.0000");
    EXPECT_EQ(sim::percentText(0, 0), "");
}

TEST(ReportFile, LineEndsBecomeCrLfOnlyWhenAsked) {
    // Every newline gets its own carriage return, including the one of an empty line.
    EXPECT_EQ(sim::withLineEnds("a\nb\n\n", true), "a\r\nb\r\n\r\n");
    EXPECT_EQ(sim::withLineEnds("a\nb\n", false), "a\nb\n");
}

// open() only prepares the report and finish() puts the text in place. Until then the old file
// keeps its content, so a run that stops halfway does not destroy the previous report.
TEST(ReportFile, AWrittenReportReplacesTheOldOneWhole) {
    simtest::TempFolder folder;
    const std::string path = folder.file("r.txt");
    // The old content is far longer than the new, so any remainder of it would show up in the
    // comparison after finish().
    simtest::writeFile(path, std::string(10000, 'o'));
    sim::ReportFile report;
    const common::Status opened = report.open(path, folder.file("no-trace.bin"));
    EXPECT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(simtest::readFile(path), std::string(10000, 'o')) << "replaced before the end";
    const common::Status written = report.finish("new\n");
    EXPECT_TRUE(written.ok()) << written.message();
    // The expected text goes through the same line-end conversion as the report, so the test holds
    // on platforms with either kind of line end.
    EXPECT_EQ(simtest::readFile(path), sim::withLineEnds("new\n", sim::platform::kCrlfFiles));
    // Counts the entries of the folder. One means that only the report is left, with no temporary
    // file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// The 2 in the table marks the first two columns as keys, which every part must repeat. The twelve
// other headings take 146 characters before any gaps, too many for one part.
TEST(TextLayout, WideTablesAreCutWithTheKeyColumnsRepeated) {
    sim::text::Table t{{"key", "second"}, {}, 2};
    for (int c = 0; c < 12; ++c) t.headers.push_back("column" + std::to_string(c) + std::string(5, '_'));
    // Built after the headings are complete, so that the row has one cell for each of them.
    t.rows.push_back(std::vector<std::string>(t.headers.size(), "7"));
    t.rows[0][0] = "row";
    const std::vector<std::string> lines = splitLines(sim::text::render(t));
    std::size_t headerLines = 0, columns = 0;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), sim::text::kWidth);
        const auto w = words(line);
        if (!w.empty() && w[0] == "key") {
            ++headerLines;
            EXPECT_EQ(w[1], "second");
            // Leaves out the two repeated key columns, so the sum over all parts is 12 only if no
            // column is dropped or printed twice.
            columns += w.size() - 2;
        }
    }
    EXPECT_GE(headerLines, 2u);
    EXPECT_EQ(columns, 12u) << "every column once";
}

// A word longer than the value column has to be broken, while other breaks fall at blanks. At a
// width of 100, 78 columns remain beside the label, so 150 letters need at least two lines and
// "alpha" stands above them.
TEST(TextLayout, LabelledValuesWrapAtBlanksAndBreakLongWords) {
    const std::string value = "alpha " + std::string(150, 'w') + " omega";
    const std::vector<std::string> lines = splitLines(sim::text::labelled("Label", value));
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), sim::text::kWidth);
        // Skips the label column, which continuation lines fill with blanks. substr throws if a
        // line is shorter than that.
        joined += line.substr(22);
    }
    EXPECT_EQ(lines[0].substr(0, 5), "Label");
    // The blank after "alpha" is gone because the line was broken there. The one before "omega"
    // remains because that word fits behind the rest of the long one.
    EXPECT_EQ(joined, "alpha" + std::string(150, 'w') + " omega");
}

TEST(TextLayout, BarsAreInProportionToTheScale) {
    // The largest value gets the full 20 marks, so 5 out of 10 gets 10 and zero gets none. The
    // labels differ in length to show that they are padded before the bar.
    const std::string text = sim::text::bars({{"a", 10, "x"}, {"bb", 5, "y"}, {"c", 0, "z"}}, 0, 20);
    const std::vector<std::string> lines = splitLines(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '#'), 20);
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '#'), 10);
    EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '#'), 0);
    EXPECT_EQ(lines[0].find('|'), lines[1].find('|')) << "bars start in one column";
}

}  // namespace

namespace {

TEST(ChartSizes, ALongRangeKeepsTheSmallSizesAndSpreadsTheRestOnALogScale) {
    std::vector<std::uint64_t> sizes;
    // Index k holds 512 * (k + 1) bytes, so the indices returned below translate directly into
    // sizes.
    for (std::uint64_t k = 1; k <= 1024; ++k) sizes.push_back(512 * k);
    const std::vector<std::size_t> shown = sim::spreadOnLogScale(sizes, 64);
    ASSERT_EQ(shown.size(), 64u);
    // Both ends of the range must be shown, whatever is left out between them.
    EXPECT_EQ(shown.front(), 0u);
    EXPECT_EQ(shown.back(), 1023u);
    // The steep part of a miss-ratio curve, 512 to 7680 bytes, is all there.
    for (std::size_t k = 0; k < 15; ++k) EXPECT_EQ(shown[k], k);
    // Beyond it, neighbours are about one ratio apart on the sizes.
    for (std::size_t k = 30; k + 1 < shown.size(); ++k) {
        // From 7680 to 524288 bytes is a factor of about 68. Spread over the 49 steps after index
        // 14 that is about 1.09 a step, which the bounds enclose. The check starts at 30, where
        // rounding to a multiple of 512 hardly shifts the ratio.
        const double ratio = double(sizes[shown[k + 1]]) / double(sizes[shown[k]]);
        EXPECT_GT(ratio, 1.05) << k;
        EXPECT_LT(ratio, 1.15) << k;
    }
    const std::string said = sim::describeShown(sizes, shown, "bytes");
    EXPECT_NE(said.find("64 of the 1024 sizes"), std::string::npos) << said;
    EXPECT_NE(said.find("up to 524288 bytes"), std::string::npos) << said;
    // Short lists are shown whole.
    EXPECT_EQ(sim::spreadOnLogScale({1, 2, 3}, 64), (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace

TEST_F(Reports, TheFullyAssociativeChartShowsTheSmallSizesAndSaysWhichItShows) {
    const std::string text = report({"-Cfa", "-l4", "-i512", "-M524288"}, "basic");
    const std::size_t chart = text.find("Miss ratio against cache size");
    ASSERT_NE(chart, std::string::npos);
    // Only the text from the chart's heading on is searched, so nothing before it can satisfy the
    // checks.
    const std::string below = text.substr(chart);
    // The leading newline and the closing bar pin down the whole label, including the blanks that
    // align the shorter sizes with 524288.
    for (const char* bar : {"\n     512 B |", "\n    1024 B |", "\n    7680 B |", "\n  524288 B |"})
        EXPECT_NE(below.find(bar), std::string::npos) << bar;
    // The reader must be told that sizes were left out, since the table lists all 1024.
    EXPECT_NE(below.find("The chart shows 64 of the 1024 sizes of the table"), std::string::npos);
}

// The same sentence is required for each of the three labels, including the -Tu that the other
// tests pass.
TEST_F(Reports, TheContentsLabelSaysThatItFiltersNothing) {
    for (const char* label : {"-Ti", "-Td", "-Tu"}) {
        Args args{"ruravidure", "-Fbasic", "-f" + trace_, label, "-Cdm", "-a4", "-b6", "-c10"};
        std::ostringstream out, err;
        ASSERT_EQ(sim::runProgram(args, out, err, {2}), 0) << err.str();
        EXPECT_NE(out.str().find("(the label names the trace and filters nothing)"), std::string::npos) << label;
    }
}

TEST_F(Reports, TheBasicReportDefinesTheThreeCsAndSignsConflictMisses) {
    // 17 lines in turn: two ways of 8 sets keep them apart where 16 fully associative lines miss every time.
    const std::string cyclic = simtest::writeTrace(folder_, "c.bin", simtest::cyclicTrace(3400, 17, 16));
    // The cache is 8 sets of 2 ways with 16-byte lines. Of 17 consecutive lines one set receives
    // three and misses each time, and the other seven receive two and miss only at first. Over 200
    // rounds that is 600 + 14 = 614 misses, against 3400 in a fully associative LRU cache of 16
    // lines, so the conflict count is -2786.
    Args args{"ruravidure", "-Fbasic", "-f" + cyclic, "-Rlru", "-Csa", "-a3", "-b3", "-l4", "-n1"};
    std::ostringstream out, err;
    ASSERT_EQ(sim::runProgram(args, out, err, {2}), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("compulsory misses are the references whose line"), std::string::npos);
    EXPECT_NE(text.find("Conflict misses are signed"), std::string::npos);
    const std::size_t table = text.find("Conflict misses by number of sets");
    ASSERT_NE(table, std::string::npos) << text;
    // The search starts at the table's heading, so a minus sign in an option listed above it does
    // not count.
    EXPECT_NE(text.find(" -", table), std::string::npos) << "a negative count, signed";
    Args none = args;
    // Without the split there is no conflict table, and the report names the option as the reason.
    // The rest of the command line stays the same, so the difference comes from this option alone.
    none.push_back("--no-classify");
    std::ostringstream plain;
    ASSERT_EQ(sim::runProgram(none, plain, err, {2}), 0);
    EXPECT_EQ(plain.str().find("Conflict misses by number of sets"), std::string::npos);
    EXPECT_NE(plain.str().find("(--no-classify)"), std::string::npos);
}
