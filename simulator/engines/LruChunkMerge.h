// A chunk's summary against the window of the stack as it stood before the
// chunk: the chunk's first references are resolved against that window,
// counting the lines the chunk referenced before them; then, merging in order,
// the chunk's last lines go on top.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "simulator/engines/LruChunkSummary.h"
#include "simulator/engines/LruWindow.h"

namespace sim {

class LruChunkMerge {
public:
    explicit LruChunkMerge(std::uint32_t window) : windowSize_(window), window_(window) {}

    // Makes the window `lines` (distinct, least recent first, at most the
    // window), with room for `mostAdmitted` lines admitted before the next restart.
    void restart(const std::vector<std::uint32_t>& lines, std::uint64_t mostAdmitted = ~std::uint64_t{0});

    // Adds the stack distances of the chunk's first references to hits
    // (hits[d - 1], one per depth up to the window, or by powerOfTwoSlot); they leave the window.
    void resolveFirsts(const LruChunkSummary& summary, std::uint64_t* hits, bool byPowersOfTwo = false);

    // Adds all the chunk's stack distances to hits (the summary's counted as
    // the hits are) and brings the window up to the end of the chunk.
    void merge(const LruChunkSummary& summary, std::uint64_t* hits, bool byPowersOfTwo = false);

    // The lines in the window now.
    std::size_t lines() const { return window_.size(); }

    // The same merge as three steps, for a chunk of fewer lines than the
    // window, so that the one that must follow the chunk before it is short:
    // find() looks its first references up in the window, parts of them on
    // several threads at once, and leaves the window as it is; pass() moves
    // the window past the chunk; countFound() then adds the first references'
    // distances to hits, on any thread, from what was found alone.
    struct Found {
        // For each first reference, the window's lines used since its line's
        // last use, up to at least the window; kNotFound when not in it. The
        // summary's first references, taken over and written over as they are looked up.
        std::vector<std::uint32_t> usedSince;
        std::size_t lines = 0;  // the lines in the window then
    };
    static constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;
    void startFinding(LruChunkSummary& summary, Found& found) const;
    void find(std::size_t begin, std::size_t end, Found& found) const;
    void pass(const LruChunkSummary& summary, const Found& found);
    // The room countFound needs in `marks`: fewer lines used since than the window and than the lines in it.
    static std::uint32_t placesFor(const Found& found, std::uint32_t window) {
        return static_cast<std::uint32_t>(std::min<std::size_t>(found.lines, window));
    }
    // marks: room for placesFor times, none marked, and so left.
    static void countFound(const Found& found, std::uint32_t window, MarkCounter& marks, std::uint64_t* hits,
                           bool byPowersOfTwo);

private:
    // With kLift, the lines stay in the window's table for the tail to bring back.
    template <bool kLift>
    void resolve(const LruChunkSummary& summary, std::uint64_t* hits, bool byPowersOfTwo);

    std::uint32_t windowSize_;
    LruWindow window_;
};

}  // namespace sim
