// A set of domain texts mapped to small numbers, built once per run so that looking a domain
// up costs the same however long the list is.
//
// The look-ups of the hot loops mostly miss (a domain that is no entry, a prefix that is none),
// so a miss must not wait for memory: a small bit filter, a few bytes per entry, answers most of
// them from the processor's cache. What passes it is looked up by open addressing in slots that
// carry part of the hash and the key's first sixteen bytes, so that a hit on a domain of up to
// sixteen bytes reads one slot and nothing else. The table keeps its own copy of the keys, so
// it may be copied freely.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "processing/platform/prefetch.h"
#include "processing/text/byte_scan.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quillmere {

// Allocates a large table on transparent huge pages where the system offers them (Linux, in its
// "madvise" mode): a table of some MiB is then filled with a few page faults instead of one
// per 4 KiB page, which is most of the cost of loading a long domain list.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {
    }  // NOLINT(google-explicit-constructor): as std::allocator

    T* allocate(std::size_t n) {
#ifdef __linux__
        if (n * sizeof(T) >= kHugePage) {
            const std::size_t rounded = (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
            void* p = std::aligned_alloc(kHugePage, rounded);
            if (p == nullptr) {
                throw std::bad_alloc();
            }
            ::madvise(p, rounded, MADV_HUGEPAGE);
            return static_cast<T*>(p);
        }
#endif
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
#ifdef __linux__
        if (n * sizeof(T) >= kHugePage) {
            std::free(p);
            return;
        }
#endif
        std::allocator<T>().deallocate(p, n);
    }
    friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) {
        return true;
    }
};

class DomainTable {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Room for `expectedKeys` keys; it grows when more come.
    explicit DomainTable(std::size_t expectedKeys = 0) { Reserve(expectedKeys); }

    // Maps `key` to `value` unless the key is there already (the first one stays). Gives false
    // when the key was there.
    bool Insert(std::string_view key, std::uint32_t value) {
        if ((m_count + 1) * 3 > m_slots.size() * 2) {
            Reserve(m_slots.size());
        }
        const std::uint64_t hash = Hash(key);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.value == kNone) {
                slot.offset = static_cast<std::uint32_t>(m_keys.size());
                slot.size = static_cast<std::uint32_t>(key.size());
                slot.tag = Tag(hash);
                slot.value = value;
                std::memcpy(slot.head, key.data(), key.size() < kHead ? key.size() : kHead);
                m_keys.append(key);
                Mark(hash);
                ++m_count;
                return true;
            }
            if (Equal(slot, Tag(hash), key)) {
                return false;
            }
        }
    }

    // The value of `key`, or kNone.
    std::uint32_t Find(std::string_view key) const {
        const std::uint64_t hash = Hash(key);
        if (!MayHold(hash)) {
            return kNone;
        }
        const std::uint32_t tag = Tag(hash);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.value == kNone || Equal(slot, tag, key)) {
                return slot.value;
            }
        }
    }

    // Starts loading the slot that `Find(key)` will read first, without waiting for it.
    void Prefetch(std::string_view key) const {
        const std::uint64_t hash = Hash(key);
        if (MayHold(hash)) {
            PrefetchToRead(&m_slots[hash & m_mask]);
        }
    }

    // True when the table is too large to stay in the processor's cache, so that `Prefetch`
    // pays for itself.
    bool WorthPrefetching() const { return m_slots.size() * sizeof(Slot) > kCacheResident; }

    std::size_t Size() const { return m_count; }

private:
    static constexpr std::size_t kHead = 16;
    static constexpr std::size_t kCacheResident = 256 * 1024;
    struct Slot {
        std::uint32_t tag = 0;  // the high half of the key's hash
        std::uint32_t value = kNone;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;  // of the key's bytes in `m_keys`
        char head[kHead] = {};     // the key's first bytes
    };

    static std::uint64_t Hash(std::string_view key) { return ShortTextHash(key.data(), key.size()); }
    static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    bool Equal(const Slot& slot, std::uint32_t tag, std::string_view key) const {
        if (slot.tag != tag || slot.size != key.size()) {
            return false;
        }
        if (key.size() <= kHead) {
            return key.empty() || std::memcmp(slot.head, key.data(), key.size()) == 0;
        }
        return std::memcmp(slot.head, key.data(), kHead) == 0 &&
               std::memcmp(m_keys.data() + slot.offset + kHead, key.data() + kHead, key.size() - kHead) == 0;
    }

    // Two bits of the filter for each key, taken from parts of the hash that neither the slot
    // (low bits) nor each other use.
    std::size_t FilterBit1(std::uint64_t hash) const { return (hash >> 21) & m_filterMask; }
    std::size_t FilterBit2(std::uint64_t hash) const { return (hash >> 42) & m_filterMask; }
    void Mark(std::uint64_t hash) {
        m_filter[FilterBit1(hash) / 64] |= 1ULL << (FilterBit1(hash) % 64);
        m_filter[FilterBit2(hash) / 64] |= 1ULL << (FilterBit2(hash) % 64);
    }
    bool MayHold(std::uint64_t hash) const {
        return (m_filter[FilterBit1(hash) / 64] >> (FilterBit1(hash) % 64) & 1) != 0 &&
               (m_filter[FilterBit2(hash) / 64] >> (FilterBit2(hash) % 64) & 1) != 0;
    }

    // Makes room for `keys` keys and puts those there in place again.
    void Reserve(std::size_t keys) {
        // A load of at most two thirds keeps the probes of a hit short.
        std::size_t capacity = 16;
        while (capacity * 2 < keys * 3) {
            capacity *= 2;
        }
        // Eight filter bits per slot, that is twelve or more per key: with two bits per key,
        // about one miss in thirty gets past the filter. At most 512 KiB, within a cache.
        std::size_t filterBits = capacity * 8;
        if (filterBits > (std::size_t{1} << 22)) {
            filterBits = std::size_t{1} << 22;
        }
        std::vector<Slot, HugePageAllocator<Slot>> old(capacity);
        old.swap(m_slots);
        m_mask = capacity - 1;
        m_filter.assign(filterBits / 64, 0);
        m_filterMask = filterBits - 1;
        for (const Slot& slot : old) {
            if (slot.value == kNone) {
                continue;
            }
            const std::uint64_t hash = Hash(std::string_view(m_keys.data() + slot.offset, slot.size));
            std::size_t i = hash & m_mask;
            while (m_slots[i].value != kNone) {
                i = (i + 1) & m_mask;
            }
            m_slots[i] = slot;
            Mark(hash);
        }
    }

    std::vector<Slot, HugePageAllocator<Slot>> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
    std::string m_keys;  // every key's bytes, one after the other
    std::vector<std::uint64_t> m_filter;
    std::size_t m_filterMask = 0;
};

}  // namespace quillmere
