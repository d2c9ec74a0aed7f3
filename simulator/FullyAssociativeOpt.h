// OPT stack distances of one fully associative stack. The stack is an array
// of places; a max tree over the next uses of the places finds, in logarithmic
// time, each step of the chain of ever later next uses that a reference moves
// down, so only the lines of that chain change place.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/Engine.h"
#include "simulator/LineMap.h"
#include "simulator/ZeroedTable.h"

namespace sim {

class FullyAssociativeOpt : public Engine {
public:
    // The stack keeps mostLines places; a line carried below them leaves every cache.
    FullyAssociativeOpt(std::uint32_t lineLog2, std::uint64_t mostLines);
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

    std::size_t distinctLines() const { return lines_.size(); }

private:
    static constexpr std::uint32_t kNowhere = 0xFFFFFFFFu;

    void setNext(std::size_t place, std::uint32_t next);
    // The first place at or after `from` whose next use is later than `next`, or leaves_.
    std::size_t firstLaterThan(std::size_t from, std::uint32_t next) const;
    void place(std::size_t at, std::uint32_t slot, std::uint32_t next);

    unsigned lineLog2_;
    std::size_t capacity_;
    std::size_t leaves_;                 // a power of two, at least capacity_
    std::size_t filled_ = 0;
    LineMap lines_;                      // line -> its slot
    std::vector<std::uint32_t> placeOf_; // slot -> its place in the stack, or kNowhere
    ZeroedTable<std::uint32_t> slotAt_;  // place -> slot
    ZeroedTable<std::uint32_t> tree_;    // max of next uses; leaves at leaves_ + place
};

}  // namespace sim
