// The latest reference index of each line, for the backward pass that finds
// next uses: pages of a direct table, made on first touch, which is fast where
// lines cluster as programs' do, and a hash map for lines beyond a page budget.
// The budget is fixed and small, so that lines spread over the whole address
// space cost what the hash map holds for them, not a page each.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/Engine.h"
#include "simulator/engines/LineMap.h"
#include "simulator/engines/ZeroedTable.h"

namespace sim {

class LineIndexTable {
public:
    explicit LineIndexTable(std::uint32_t lineLog2, std::size_t mostPages = kMostPages);

    // Stores `index` for the line and returns the index stored before, or kNever.
    std::uint32_t exchange(std::uint32_t line, std::uint32_t index) {
        ZeroedTable<std::uint32_t>& page = pages_[line >> kPageLog2];
        if (!page.data() && !makePage(page)) {
            bool fresh = false;
            std::uint32_t& held = overflow_.at(line, index, fresh);
            const std::uint32_t before = fresh ? kNever : held;
            held = index;
            return before;
        }
        // Pages hold index + 1, so that their zeros mean "none yet".
        std::uint32_t& held = page[line & ((1u << kPageLog2) - 1)];
        const std::uint32_t before = held - 1;  // 0 - 1 is kNever
        held = index + 1;
        return before;
    }

    // The lines that have an index stored: the distinct lines given to exchange.
    std::uint64_t lines() const;

    // Of 16 KiB: 32 MiB, what 128 Mi clustered lines need, in every build.
    static constexpr std::size_t kMostPages = std::size_t{1} << 11;

private:
    static constexpr unsigned kPageLog2 = 12;  // lines per page

    bool makePage(ZeroedTable<std::uint32_t>& page);

    std::size_t mostPages_;
    std::size_t pagesMade_ = 0;
    std::vector<ZeroedTable<std::uint32_t>> pages_;  // by the line's high bits
    LineMap overflow_;
};

}  // namespace sim
