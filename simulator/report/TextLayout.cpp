// Plain-text layout: wrapping, tables cut to the width, and bars.
#include "simulator/report/TextLayout.h"

#include <algorithm>

namespace sim::text {
namespace {

// Lays out text as strings of newline-terminated lines for labelled values, tables and bar charts.
// Each function first settles its widths and then emits lines, keeping no state between calls.
// Table cells and bar labels are padded on the left, while a settings label is filled or cut on
// the right. Widths count bytes, and padLeft returns a string that is already too long unchanged.
std::string padLeft(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

std::string labelled(const std::string& label, const std::string& value, std::size_t labelWidth) {
    // labelWidth must stay below kWidth: with no room left, pos would not advance and the loop
    // would not end.
    const std::size_t room = kWidth - labelWidth;
    std::string out;
    std::size_t pos = 0;
    bool first = true;
    // The body runs before the test, so an empty value still gives one line with its label.
    do {
        std::size_t take = std::min(room, value.size() - pos);
        if (pos + take < value.size()) {
            // Break at the last blank that fits, when there is one.
            const std::size_t blank = value.rfind(' ', pos + take);
            // A blank just past the room counts, so a word ending exactly at the edge stays whole.
            // One at pos itself is refused because it would take nothing.
            if (blank != std::string::npos && blank > pos) take = blank - pos;
        }
        std::string head = first ? label : std::string();
        head.resize(labelWidth, ' ');
        out += head + value.substr(pos, take) + '\n';
        pos += take;
        while (pos < value.size() && value[pos] == ' ') ++pos;
        first = false;
    } while (pos < value.size());
    return out;
}

// Every row needs at least as many cells as there are headers, since cells are read by column
// index.
std::string render(const Table& table) {
    const std::size_t columns = table.headers.size();
    std::vector<std::size_t> width(columns, 0);
    for (std::size_t c = 0; c < columns; ++c) {
        width[c] = table.headers[c].size();
        for (const auto& row : table.rows) width[c] = std::max(width[c], row[c].size());
    }
    const std::size_t keys = std::min(table.keyColumns, columns);
    std::size_t keyWidth = 0;
    for (std::size_t c = 0; c < keys; ++c) keyWidth += width[c] + 2;

    std::string out;
    std::size_t c = keys;
    // A key part of 12 and columns of 9 + 2 give 12 + 8 * 11 = 100, so eight columns fit. The
    // first column of a part is taken even when too wide, so each pass advances. A table of key
    // columns alone still prints once.
    do {
        // As many further columns as fit beside the key columns.
        std::size_t end = c, used = keyWidth;
        while (end < columns && (end == c || used + width[end] + 2 <= kWidth)) used += width[end++] + 2;
        auto line = [&](const std::vector<std::string>& cells) {
            std::string s;
            for (std::size_t k = 0; k < keys; ++k) s += padLeft(cells[k], width[k] + 2);
            for (std::size_t k = c; k < end; ++k) s += padLeft(cells[k], width[k] + 2);
            return s + '\n';
        };
        if (c != keys) out += '\n';
        out += line(table.headers);
        for (const auto& row : table.rows) out += line(row);
        c = end;
    } while (c < columns);
    return out;
}

std::string bars(const std::vector<Bar>& list, std::uint64_t scale, std::size_t barWidth) {
    std::size_t labelWidth = 0;
    std::uint64_t most = scale;
    for (const Bar& b : list) {
        labelWidth = std::max(labelWidth, b.label.size());
        if (scale == 0) most = std::max(most, b.value);
    }
    std::string out;
    for (const Bar& b : list) {
        // Rounds to the nearest whole mark: value 1 of 3 at width 50 gives (100 + 3) / 6 = 17.
        // Capping the value at most keeps length within barWidth, so the padding below cannot wrap
        // around.
        const std::size_t length = most == 0 ? 0
                                   : static_cast<std::size_t>(
                                         (std::min(b.value, most) * 2 * barWidth + most) / (2 * most));
        out += padLeft(b.label, labelWidth + 2) + " |" + std::string(length, '#') +
               std::string(barWidth - length, ' ') + "  " + b.valueText + '\n';
    }
    return out;
}

}  // namespace sim::text
