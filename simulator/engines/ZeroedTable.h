// A fixed table of zeroed integers from calloc: large tables cost memory only
// where they are touched, on systems that hand out zero pages lazily.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace sim {

template <class T>
class ZeroedTable {
public:
    ZeroedTable() = default;
    explicit ZeroedTable(std::size_t count) : data_(static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)))) {
        if (!data_) throw std::bad_alloc();
    }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](std::size_t k) { return data_.get()[k]; }
    const T& operator[](std::size_t k) const { return data_.get()[k]; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> data_;
};

}  // namespace sim
