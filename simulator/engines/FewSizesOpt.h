// Fully associative OPT (Belady's MIN without bypass) at a few cache sizes
// only, the OPT counterpart of FewSizesLru. The OPT stack is cut into segments
// at the sizes, and only which segment holds a line matters: a reference puts
// its line on top, and each segment above its old one hands the line it wants
// farthest ahead (the one the stack update would carry out of it) to the next.
// So each segment is a heap by next use, and a reference costs a few heap steps
// per segment it passes instead of a walk down the stack.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/engines/FewSizes.h"

namespace sim {

struct FewSizesOptNode {
    std::uint32_t line = 0;
    std::uint32_t next = 0;  // when the line is used again
    std::uint32_t segment = 0;
    std::uint32_t place = 0;  // in its segment's heap
};

class FewSizesOpt : public FewSizesStack<FewSizesOptNode> {
public:
    // sizes: in lines, rising, none 0; next uses are those of lines of 2^lineLog2 bytes.
    FewSizesOpt(std::uint32_t lineLog2, std::vector<std::uint64_t> sizes);
    void consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) override;

private:
    void reference(std::uint32_t line, std::uint32_t next);
    // Max-heaps by next use, of node indices.
    void push(std::uint32_t segment, std::uint32_t n);
    void remove(std::uint32_t n);
    std::uint32_t replaceTop(std::uint32_t segment, std::uint32_t n);  // returns the old top
    void up(std::vector<std::uint32_t>& heap, std::size_t at);
    void down(std::vector<std::uint32_t>& heap, std::size_t at);
    void put(std::vector<std::uint32_t>& heap, std::size_t at, std::uint32_t n) {
        heap[at] = n;
        nodes_[n].place = static_cast<std::uint32_t>(at);
    }

    std::vector<std::vector<std::uint32_t>> heaps_;  // one per segment
};

}  // namespace sim
