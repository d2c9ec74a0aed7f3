// The first bytes of an open file seen in place in memory, so that a program
// reads its input with no copy: read-only (the simulator's trace and next uses),
// or as a private copy that the program may write into and the file never sees
// (the converter's text, cut up in place). Where a file cannot be mapped (not a
// regular file, no room in the address space, a build without mapping) there
// is no view, and the caller reads the file instead.
//
// A mapped file that another program shortens, or whose pages cannot be read
// from the disk, would end the process with SIGBUS at the first touch of a page
// past its new end. The view guards against that: a fault inside a view puts
// zeros in place of the pages from there on and marks the view damaged, so the
// program goes on to its end and then reports the failure instead of its results.
// A file cut inside a page raises no fault (the rest of that page reads as
// zeros), so the view also counts as damaged when the file is now shorter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace files {

class MappedFile {
public:
    // A view of bytes 0 .. length - 1 of the file, or null; with privateCopy, one
    // whose bytes may be changed (see privateData).
    static std::unique_ptr<MappedFile> map(std::FILE* file, std::uint64_t length, bool privateCopy = false);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return data_; }
    // The bytes to change, of a private copy; null for a read-only view.
    unsigned char* privateData() const { return privateCopy_ ? data_ : nullptr; }
    std::size_t length() const { return length_; }
    // Lets the system take back the pages of bytes offset .. offset + length - 1
    // (those wholly inside): they stay in the file's cache and are mapped again
    // when touched, but no longer count as the process's memory.
    void release(std::size_t offset, std::size_t length) const;
    // Whether some page of the view could not be read since it was made, or
    // the file is now shorter than the view.
    bool damaged() const;

private:
    MappedFile(unsigned char* data, std::size_t length, unsigned slot, int file, bool privateCopy)
        : data_(data), length_(length), slot_(slot), file_(file), privateCopy_(privateCopy) {}

    unsigned char* data_;
    std::size_t length_;
    unsigned slot_;  // of the views the fault handler knows
    int file_;       // the view's own descriptor of the file, for its length now
    bool privateCopy_;
};

}  // namespace files
