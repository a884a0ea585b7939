// Removing duplicates, in memory and spilled to temporary files, against a plain version.
#include "processing/commands/dedup.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::FilesIn;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::string PlainKey(std::string line) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!line.empty() && blank(line.front())) {
        line.erase(0, 1);
    }
    while (!line.empty() && blank(line.back())) {
        line.pop_back();
    }
    for (char& c : line) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return line;
}

TEST(Dedup, KeepsFirstOccurrencesInOrderInMemoryAndSpilled) {
    TempDir dir;
    std::mt19937 random(3);
    const std::vector<std::string> pieces{"a", "B", "ab", "", " ", "\t", "x@y.cn", "X@Y.CN", "q"};
    for (int round = 0; round < 25; ++round) {
        std::string bytes, kept, removed;
        std::set<std::string> seen;
        const int lines = static_cast<int>(random() % 400);
        for (int i = 0; i < lines; ++i) {
            std::string line =
                pieces[random() % pieces.size()] + pieces[random() % pieces.size()] + std::to_string(random() % 50);
            if (random() % 7 == 0) {
                line = pieces[random() % 6];
            }
            bytes += line + (random() % 2 == 0 ? "\n" : "\r\n");
            const std::string key = PlainKey(line);
            (!key.empty() && seen.insert(key).second ? kept : removed) += line + "\r\n";
        }
        if (random() % 3 == 0 && !bytes.empty()) {
            bytes.pop_back();  // no final line break
        }
        WriteBytes(dir.File("in.txt"), bytes);
        // From all in memory down to a budget that spills almost at once and splits partitions.
        for (const std::uint64_t budget : {1ULL << 30, 2000ULL, 300ULL}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", budget " + std::to_string(budget));
            const PassCounts counts =
                Dedup({dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt")}, {budget});
            ASSERT_EQ(ReadBytes(dir.File("kept.txt")), kept);
            ASSERT_EQ(ReadBytes(dir.File("removed.txt")), removed);
            ASSERT_EQ(counts.matched + counts.unmatched, counts.total);
            ASSERT_EQ(FilesIn(dir.Path()).size(), 3U) << "a temporary file was left behind";
        }
    }
}

TEST(Dedup, MemorySizes) {
    EXPECT_EQ(ParseMemorySize("64M"), 64ULL << 20);
    EXPECT_EQ(ParseMemorySize("2G"), 2ULL << 30);
    EXPECT_EQ(ParseMemorySize("4096"), 4096U);
    for (const char* bad : {"", "M", "12X", "0", "-5M"}) {
        EXPECT_THROW(ParseMemorySize(bad), Error) << bad;
    }
}

}  // namespace
}  // namespace quillmere
