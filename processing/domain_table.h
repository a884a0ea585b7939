// A set of domain texts mapped to small numbers, built once per run so that looking a domain
// up costs the same however long the list is: open addressing with a hash that reads a few words.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "byte_scan.h"

namespace quillmere {

class DomainTable {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Room for `expectedKeys` keys at a load of at most one half.
    explicit DomainTable(std::size_t expectedKeys) {
        std::size_t capacity = 16;
        while (capacity < expectedKeys * 2) {
            capacity *= 2;
        }
        m_slots.resize(capacity);
        m_mask = capacity - 1;
    }

    // Maps `key` to `value` unless the key is there already (the first one stays). The key's
    // bytes must outlive the table. Gives false when the key was there.
    bool Insert(std::string_view key, std::uint32_t value) {
        for (std::size_t i = Hash(key) & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.value == kNone) {
                slot = {key.data(), key.size(), value};
                return true;
            }
            if (Equal(slot, key)) {
                return false;
            }
        }
    }

    // The value of `key`, or kNone.
    std::uint32_t Find(std::string_view key) const {
        for (std::size_t i = Hash(key) & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.value == kNone || Equal(slot, key)) {
                return slot.value;
            }
        }
    }

private:
    struct Slot {
        const char* data = nullptr;
        std::size_t size = 0;
        std::uint32_t value = kNone;
    };

    static bool Equal(const Slot& slot, std::string_view key) {
        return slot.size == key.size() && (key.empty() || std::memcmp(slot.data, key.data(), key.size()) == 0);
    }

    static std::size_t Hash(std::string_view key) {
        return static_cast<std::size_t>(ShortTextHash(key.data(), key.size()));
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

}  // namespace quillmere
