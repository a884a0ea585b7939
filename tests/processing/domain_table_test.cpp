#include "processing/commands/domain_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillmere {
namespace {

// Keys that share their first sixteen bytes (kept in the slot) and differ after them, keys of
// every length around that boundary, the empty key and bytes of every value.
std::string RandomKey(std::mt19937& rng) {
    static const std::string stem = "0123456789abcdef";
    const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, kind == 0 ? 40 : 20)(rng);
    std::string key = kind == 1 ? stem.substr(0, std::min(length, stem.size())) : std::string();
    while (key.size() < length) {
        key.push_back(
            static_cast<char>(std::uniform_int_distribution<int>(kind == 2 ? 'a' : 0, kind == 2 ? 'c' : 255)(rng)));
    }
    return key;
}

TEST(DomainTable, FindsWhatAMapFindsAsItGrowsAndWhenCopied) {
    std::mt19937 rng(20261216);
    DomainTable table;  // no room asked for: it grows as the keys come
    std::unordered_map<std::string, std::uint32_t> reference;
    for (std::uint32_t i = 0; i < 20000; ++i) {
        const std::string key = RandomKey(rng);
        const bool fresh = reference.emplace(key, i).second;
        ASSERT_EQ(table.Insert(key, i), fresh) << i;
    }
    EXPECT_EQ(table.Size(), reference.size());
    const DomainTable copy = table;
    table = DomainTable(1);  // the copy keeps its own keys
    for (const auto& [key, value] : reference) {
        ASSERT_EQ(copy.Find(key), value);
    }
    for (int i = 0; i < 20000; ++i) {
        const std::string key = RandomKey(rng);
        const auto it = reference.find(key);
        ASSERT_EQ(copy.Find(key), it == reference.end() ? DomainTable::kNone : it->second);
    }
}

}  // namespace
}  // namespace quillmere
