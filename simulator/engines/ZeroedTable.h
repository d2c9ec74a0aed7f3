// A fixed table of zeroed integers from calloc: large tables cost memory only
// where they are touched, on systems that hand out zero pages lazily.
//
// A table starts on a cache line (so that a set of 16 words is one line) and
// keeps whole lines of its own (platform::kApartBytes): the small tables of
// engines fed by different threads are written for every reference, and two
// of them in one line would take it from each other with every write. Which
// tables met in a line depended on where the heap put them, so a run of eight
// direct-mapped line sizes took 0.08 s or 0.2 s by the length of its command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "simulator/platform/Platform.h"

namespace sim {

template <class T>
class ZeroedTable {
public:
    ZeroedTable() = default;
    explicit ZeroedTable(std::size_t count) {
        constexpr std::size_t line = platform::kApartBytes;
        if (count == 0) count = 1;
        if (count > (SIZE_MAX - 2 * line) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = (count * sizeof(T) + line - 1) / line * line;
        raw_.reset(std::calloc(bytes + line, 1));
        if (!raw_) throw std::bad_alloc();
        const auto at = reinterpret_cast<std::uintptr_t>(raw_.get());
        data_ = reinterpret_cast<T*>((at + line - 1) / line * line);
    }
    ZeroedTable(ZeroedTable&& other) noexcept
        : raw_(std::move(other.raw_)), data_(std::exchange(other.data_, nullptr)) {}
    ZeroedTable& operator=(ZeroedTable&& other) noexcept {
        raw_ = std::move(other.raw_);
        data_ = std::exchange(other.data_, nullptr);
        return *this;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t k) { return data_[k]; }
    const T& operator[](std::size_t k) const { return data_[k]; }

private:
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, Free> raw_;
    T* data_ = nullptr;
};

}  // namespace sim
