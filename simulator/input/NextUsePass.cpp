// The backward pass that writes next uses, block by block from the end.
#include "simulator/input/NextUsePass.h"

#include <string>
#include <vector>

#include "simulator/engines/Engine.h"

namespace sim {

// Finds for every reference the index of the next one to the same line by walking the trace
// backwards. build reads blocks from the last to the first, block turns each into next uses, and
// these go to the same record positions of the scratch file. The line table is carried from block
// to block, so blocks must come in descending order without gaps.
void NextUsePass::block(std::uint64_t first, const std::uint32_t* addresses, std::size_t count, std::uint32_t* next) {
    for (std::size_t k = count; k-- > 0;)
        next[k] = lastSeen_.exchange(lineOf(addresses[k], lineLog2_), static_cast<std::uint32_t>(first + k));
}

common::Outcome<std::unique_ptr<NextUseStream>> NextUseStream::build(TraceInput& trace, std::uint64_t references,
                                                                     std::uint32_t lineLog2, std::size_t blockRecords,
                                                                     std::size_t mostPages) {
    std::unique_ptr<NextUseStream> stream(new NextUseStream());
    if (const common::Status made = stream->scratch_.create(); !made)
        return common::Failure{"OPT needs a scratch file for the next uses of the references, and none can be made: " +
                               made.message() + "."};
    // file_ borrows the handle; scratch_ owns and closes it.
    stream->file_.attach(stream->scratch_.file());
    std::vector<std::uint32_t> addresses(blockRecords), next(blockRecords);
    NextUsePass pass(lineLog2, mostPages);
    std::uint64_t end = references;
    while (end > 0) {
        // Ten references in blocks of 4 are taken as 6..9, 2..5 and 0..1, so the short block is
        // the trace's first.
        const std::uint64_t first = end > blockRecords ? end - blockRecords : 0;
        const auto count = static_cast<std::size_t>(end - first);
        if (!trace.file().read(first, count, addresses.data()))
            return common::Failure{"Reading the trace file '" + trace.path() + "' failed at record " +
                                   std::to_string(first) +
                                   "; the file may have been changed or removed during the run."};
        pass.block(first, addresses.data(), count, next.data());
        if (!stream->file_.write(first, count, next.data()))
            return common::Failure{"Writing the next uses to the scratch file failed (" + platform::lastErrorText() +
                                   "); OPT needs 4 bytes of free temporary space per reference."};
        end = first;
    }
    return stream;
}

}  // namespace sim
