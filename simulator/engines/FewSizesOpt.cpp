// The segmented OPT stack: the farthest-wanted line of each full segment above
// the referenced one moves on, by heap.
#include "simulator/engines/FewSizesOpt.h"

namespace sim {

FewSizesOpt::FewSizesOpt(std::uint32_t lineLog2, std::vector<std::uint64_t> sizes)
    : FewSizesStack<FewSizesOptNode>(lineLog2, std::move(sizes)), heaps_(sizes_.size()) {}

void FewSizesOpt::consume(const std::uint32_t* addresses, const std::uint32_t* nextUse, std::size_t count) {
    histogram_.references += count;
    for (std::size_t k = 0; k < count; ++k) reference(lineOf(addresses[k], lineLog2_), nextUse[k]);
}

void FewSizesOpt::reference(std::uint32_t line, std::uint32_t next) {
    const std::size_t segments = sizes_.size();
    std::size_t s;
    const std::uint32_t x = locate(line, s);
    if (s < segments) {
        if (s == 0) {
            // It stays in the top segment with its new next use.
            nodes_[x].next = next;
            std::vector<std::uint32_t>& heap = heaps_[0];
            up(heap, nodes_[x].place);
            down(heap, nodes_[x].place);
            return;
        }
        remove(x);
    }
    nodes_[x].next = next;
    // The line goes on top whatever its next use; below, the line each full
    // segment wants farthest ahead, of its own and the one handed in, moves on.
    std::uint32_t carried = x;
    for (std::size_t j = 0; j < segments; ++j) {
        const auto seg = static_cast<std::uint32_t>(j);
        const std::uint64_t room = sizes_[j] - (j ? sizes_[j - 1] : 0);
        if (j == s || heaps_[j].size() < room) {
            push(seg, carried);
            return;
        }
        if (j == 0 || nodes_[carried].next < nodes_[heaps_[j].front()].next) carried = replaceTop(seg, carried);
    }
    // Carried beyond the largest size: it leaves.
    drop(carried);
}

void FewSizesOpt::push(std::uint32_t segment, std::uint32_t n) {
    std::vector<std::uint32_t>& heap = heaps_[segment];
    nodes_[n].segment = segment;
    heap.push_back(n);
    put(heap, heap.size() - 1, n);
    up(heap, heap.size() - 1);
}

void FewSizesOpt::remove(std::uint32_t n) {
    std::vector<std::uint32_t>& heap = heaps_[nodes_[n].segment];
    const std::size_t at = nodes_[n].place;
    const std::uint32_t last = heap.back();
    heap.pop_back();
    if (at == heap.size()) return;
    put(heap, at, last);
    up(heap, at);
    down(heap, nodes_[last].place);
}

std::uint32_t FewSizesOpt::replaceTop(std::uint32_t segment, std::uint32_t n) {
    std::vector<std::uint32_t>& heap = heaps_[segment];
    const std::uint32_t old = heap.front();
    nodes_[n].segment = segment;
    put(heap, 0, n);
    down(heap, 0);
    return old;
}

void FewSizesOpt::up(std::vector<std::uint32_t>& heap, std::size_t at) {
    const std::uint32_t n = heap[at];
    while (at > 0) {
        const std::size_t parent = (at - 1) / 2;
        if (nodes_[heap[parent]].next >= nodes_[n].next) break;
        put(heap, at, heap[parent]);
        at = parent;
    }
    put(heap, at, n);
}

void FewSizesOpt::down(std::vector<std::uint32_t>& heap, std::size_t at) {
    const std::uint32_t n = heap[at];
    const std::size_t size = heap.size();
    while (true) {
        std::size_t child = 2 * at + 1;
        if (child >= size) break;
        if (child + 1 < size && nodes_[heap[child + 1]].next > nodes_[heap[child]].next) ++child;
        if (nodes_[heap[child]].next <= nodes_[n].next) break;
        put(heap, at, heap[child]);
        at = child;
    }
    put(heap, at, n);
}

}  // namespace sim
