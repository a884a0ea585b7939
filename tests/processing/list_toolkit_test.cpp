// Suppression lists and domain statistics, against plain step-by-step versions on random
// lists and on the edge cases that matter.
#include "list_toolkit.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>

#include "temp_dir.h"

namespace quillmere {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The key of a line, step by step: trim bytes 0-32 at both ends, lower-case A-Z.
std::string PlainKey(std::string line) {
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= 32) {
        line.erase(0, 1);
    }
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) {
        line.pop_back();
    }
    for (char& c : line) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return line;
}

// Random lines from a small alphabet, so that keys and domains repeat; LF or CR LF breaks.
std::string RandomList(std::mt19937& random, std::vector<std::string>& lines) {
    static const std::vector<std::string> locals{"a", "B", "ab", "", " a", "a\t"};
    static const std::vector<std::string> domains{"x.cn", "X.CN", "y.com", "", "z.org ", "x.cn@y.com"};
    std::string bytes;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
        std::string line = locals[random() % locals.size()];
        if (random() % 5 != 0) {
            line += "@" + domains[random() % domains.size()];
        }
        lines.push_back(line);
        bytes += line + (random() % 2 == 0 ? "\n" : "\r\n");
    }
    return bytes;
}

TEST(Suppress, MatchesAPlainVersionOnRandomLists) {
    TempDir dir;
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> lines, entries;
        WriteBytes(dir.File("in.txt"), RandomList(random, lines));
        std::string list = RandomList(random, entries);
        if (random() % 2 == 0) {
            list += "@Y.com\r\n  \r\n";
            entries.push_back("@Y.com");
        }
        WriteBytes(dir.File("list.txt"), list);

        std::string kept, removed;
        for (const std::string& line : lines) {
            const std::string key = PlainKey(line);
            bool hit = false;
            for (const std::string& entry : entries) {
                const std::string entryKey = PlainKey(entry);
                if (entryKey.empty()) {
                    continue;
                }
                const auto at = key.rfind('@');
                hit = hit || (entryKey[0] == '@' ? at != std::string::npos && key.substr(at + 1) == entryKey.substr(1)
                                                 : key == entryKey);
            }
            (hit ? removed : kept) += line + "\r\n";
        }
        OpenFileHold hold;
        const PassCounts counts = Suppress({dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt")},
                                           LoadSuppressionLists({dir.File("list.txt")}, hold));
        ASSERT_EQ(ReadBytes(dir.File("kept.txt")), kept) << "round " << round;
        ASSERT_EQ(ReadBytes(dir.File("removed.txt")), removed) << "round " << round;
        ASSERT_EQ(counts.total, static_cast<std::int64_t>(lines.size()));
    }
}

TEST(Suppress, AListIsProtectedLikeTheInput) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@x.cn\n");
    WriteBytes(dir.File("list.txt"), "a@x.cn\n");
    OpenFileHold hold;
    const SuppressionList list = LoadSuppressionLists({dir.File("list.txt")}, hold);
    EXPECT_THROW(Suppress({dir.File("in.txt"), dir.File("kept.txt"), dir.File("list.txt")}, list), IoError);
    EXPECT_EQ(ReadBytes(dir.File("list.txt")), "a@x.cn\n");
    try {
        OpenFileHold other;
        LoadSuppressionLists({dir.File("none.txt")}, other);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.role(), FileRole::SuppressionList);
        EXPECT_EQ(error.file(), dir.File("none.txt"));
    }
}

TEST(CountDomains, MatchesAPlainVersionOnRandomLists) {
    TempDir dir;
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> lines;
        WriteBytes(dir.File("in.txt"), RandomList(random, lines));
        std::map<std::string, std::int64_t> byDomain;
        std::int64_t without = 0;
        for (const std::string& line : lines) {
            const std::string key = PlainKey(line);
            const auto at = key.rfind('@');
            if (at == std::string::npos || at + 1 == key.size()) {
                ++without;
            } else {
                ++byDomain[key.substr(at + 1)];
            }
        }
        std::vector<std::pair<std::string, std::int64_t>> expected(byDomain.begin(), byDomain.end());
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        const DomainCounts counts = CountDomains(dir.File("in.txt"));
        ASSERT_EQ(counts.domains, expected) << "round " << round;
        ASSERT_EQ(counts.withoutAddress, without);
        ASSERT_EQ(counts.total, static_cast<std::int64_t>(lines.size()));
    }
}

TEST(CountDomains, EdgeCases) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        std::int64_t total, without;
        std::vector<std::pair<std::string, std::int64_t>> domains;
    } rows[] = {
        {"empty", "", 0, 0, {}},
        {"no final line break, blank lines", "a@X.cn\n\n\r\nb@x.CN", 4, 2, {{"x.cn", 2}}},
        {"GBK text", "\xD6\xD0@\xCE\xC4.cn\r\n", 1, 0, {{"\xCE\xC4.cn", 1}}},
        {"a long line", std::string(3'000'000, 'a') + "@x.cn", 1, 0, {{"x.cn", 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteBytes(dir.File("in.txt"), row.bytes);
        const DomainCounts counts = CountDomains(dir.File("in.txt"));
        EXPECT_EQ(counts.total, row.total);
        EXPECT_EQ(counts.withoutAddress, row.without);
        EXPECT_EQ(counts.domains, row.domains);
    }
}

}  // namespace
}  // namespace quillmere
