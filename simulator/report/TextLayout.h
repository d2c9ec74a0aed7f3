// Laying out plain text for a monospaced viewer no wider than 100 columns:
// labelled settings, tables of right-aligned columns, and bar charts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::text {

constexpr std::size_t kWidth = 100;

// "Label       value", the value wrapped at blanks (or anywhere, when a word is
// longer than a line) and continued under itself.
std::string labelled(const std::string& label, const std::string& value, std::size_t labelWidth = 22);

// Text wrapped at blanks to the width.
inline std::string paragraph(const std::string& s) { return labelled("", s, 0); }

struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::size_t keyColumns = 1;  // repeated on the left when the table is split
};

// Columns right-aligned two blanks apart; a table wider than kWidth is cut into
// several, each with the key columns in front.
std::string render(const Table& table);

struct Bar {
    std::string label;
    std::uint64_t value = 0;
    std::string valueText;  // printed behind the bar
};

// One line per bar, each as long as its value in proportion to `scale`, by
// default the largest value of the list.
std::string bars(const std::vector<Bar>& bars, std::uint64_t scale = 0, std::size_t barWidth = 50);

}  // namespace sim::text
