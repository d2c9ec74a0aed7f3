// Block reads and writes of little-endian records, decoded in place.
#include "simulator/input/RecordFile.h"

#include <bit>
#include <vector>

#include "simulator/platform/Platform.h"

namespace sim {
namespace {

// Each block transfer seeks and then moves its data under one lock, so that threads sharing the
// stream cannot shift its position between the two steps. On a big-endian host records are swapped
// after reading and before writing: 0x11223344 becomes 0x44332211. Mapping shares that lock.
std::uint32_t swapBytes(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

bool RecordFile::read(std::uint64_t first, std::size_t count, std::uint32_t* out) {
    if (count == 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!platform::seekTo(file_, first * 4)) return false;
    // After a short read `out` may be partly filled and is not swapped, so its contents are of no
    // use.
    if (std::fread(out, 4, count, file_) != count) return false;
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t k = 0; k < count; ++k) out[k] = swapBytes(out[k]);
    return true;
}

bool RecordFile::write(std::uint64_t first, std::size_t count, const std::uint32_t* in) {
    if (count == 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the seek, so that even a write that fails partway makes map flush.
    written_ = true;
    if (!platform::seekTo(file_, first * 4)) return false;
    if constexpr (std::endian::native == std::endian::big) {
        // The caller's records are const, so a copy is swapped.
        std::vector<std::uint32_t> swapped(in, in + count);
        for (auto& v : swapped) v = swapBytes(v);
        return std::fwrite(swapped.data(), 4, count, file_) == count;
    }
    return std::fwrite(in, 4, count, file_) == count;
}

std::unique_ptr<files::MappedFile> RecordFile::map(std::uint64_t count) {
    // The records are little-endian: a big-endian host reads and turns them.
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (count == 0 || !file_ || (written_ && std::fflush(file_) != 0)) return nullptr;
    return files::MappedFile::map(file_, count * 4);
}

}  // namespace sim
