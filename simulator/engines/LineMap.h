// A hash map from line addresses to one 32-bit value each, open addressing with
// linear probing: what the engines keep per distinct line, and nothing per reference.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class LineMap {
public:
    // Values are the caller's; this one marks a free slot and is never stored.
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;

    // Full at half its slots, unless `denseTable`: then at three quarters,
    // for a table of millions of lines whose memory counts more than the few
    // more slots a lookup that misses walks.
    explicit LineMap(unsigned initialLog2 = 12, bool denseTable = false) : dense_(denseTable) { reset(initialLog2); }

    // The value stored for key; a new key gets `fresh` and sets `inserted`.
    // The reference holds until the next insertion.
    std::uint32_t& at(std::uint32_t key, std::uint32_t fresh, bool& inserted) {
        std::size_t k = slotOf(key);
        while (true) {
            Entry& e = entries_[k];
            if (e.value == kFree) break;
            if (e.key == key) {
                inserted = false;
                return e.value;
            }
            k = (k + 1) & mask_;
        }
        inserted = true;
        if (size_ + 1 > mostSize_) {
            grow();
            return at(key, fresh, inserted);
        }
        ++size_;
        entries_[k] = {key, fresh};
        return entries_[k].value;
    }

    // The value stored for key, or nullptr.
    const std::uint32_t* find(std::uint32_t key) const {
        for (std::size_t k = slotOf(key);; k = (k + 1) & mask_) {
            const Entry& e = entries_[k];
            if (e.value == kFree) return nullptr;
            if (e.key == key) return &e.value;
        }
    }
    std::uint32_t* find(std::uint32_t key) {
        return const_cast<std::uint32_t*>(static_cast<const LineMap*>(this)->find(key));
    }

    // Removes key, if present, moving later entries of its probe run back into
    // the hole so that every lookup still finds its key.
    void erase(std::uint32_t key) {
        std::size_t hole = slotOf(key);
        while (true) {
            if (entries_[hole].value == kFree) return;
            if (entries_[hole].key == key) break;
            hole = (hole + 1) & mask_;
        }
        for (std::size_t k = (hole + 1) & mask_; entries_[k].value != kFree; k = (k + 1) & mask_) {
            const std::size_t home = slotOf(entries_[k].key);
            // The entry may fill the hole unless its home lies cyclically in (hole, k].
            const bool homeBetween = hole <= k ? (home > hole && home <= k) : (home > hole || home <= k);
            if (!homeBetween) {
                entries_[hole] = entries_[k];
                hole = k;
            }
        }
        entries_[hole].value = kFree;
        --size_;
    }

    // Starts bringing key's first slot into the cache, for a lookup a few steps later.
    void prefetch(std::uint32_t key) const {
#if defined(__GNUC__)
        __builtin_prefetch(&entries_[slotOf(key)]);
#else
        (void)key;
#endif
    }

    std::size_t size() const { return size_; }

    void clear() {
        if (size_) std::fill(entries_.begin(), entries_.end(), Entry{0, kFree});
        size_ = 0;
    }

    // f(value) for each key's value, which it may change: in the table's order, not the keys'.
    template <class F>
    void forEachValue(F&& f) {
        for (Entry& e : entries_)
            if (e.value != kFree) f(e.value);
    }

    template <class F>
    void forEach(F&& f) const {
        for (const Entry& e : entries_)
            if (e.value != kFree) f(e.key, e.value);
    }

private:
    struct Entry {
        std::uint32_t key;
        std::uint32_t value;
    };

    std::size_t slotOf(std::uint32_t key) const {
        // Fibonacci hashing spreads runs of neighbouring lines over the table.
        return static_cast<std::size_t>(static_cast<std::uint32_t>(key * 2654435769u) >> (32 - bits_));
    }

    void reset(unsigned log2) {
        bits_ = log2;
        entries_.assign(std::size_t{1} << log2, Entry{0, kFree});
        mask_ = entries_.size() - 1;
        mostSize_ = dense_ ? entries_.size() / 4 * 3 : entries_.size() / 2;
        size_ = 0;
    }

    void grow() {
        std::vector<Entry> old;
        old.swap(entries_);
        reset(bits_ + 1);
        bool inserted = false;
        for (const Entry& e : old)
            if (e.value != kFree) at(e.key, e.value, inserted);
    }

    std::vector<Entry> entries_;
    unsigned bits_ = 0;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    std::size_t mostSize_ = 0;  // entries before it grows
    bool dense_ = false;
};

}  // namespace sim
