// Removing duplicates, in memory and spilled to temporary files, against a plain version.
#include "processing/commands/dedup.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <random>
#include <set>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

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
    // Keys of every length class the tables store: short, past 255 bytes, past 1024 bytes; and
    // bytes a word-wide lower-casing could get wrong (NUL, '@' and '[' beside 'A' and 'Z').
    const std::vector<std::string> pieces{"a",
                                          "B",
                                          "ab",
                                          "",
                                          " ",
                                          "\t",
                                          "x@y.cn",
                                          "X@Y.CN",
                                          "q",
                                          std::string("N\0ul@[Z]"),
                                          "Long" + std::string(300, 'X'),
                                          "Longer" + std::string(1500, 'y'),
                                          "MiXeD.CaSe@Example.Com"};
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
        // From all in memory, through a spill part way through the input, down to a budget that
        // spills at once and splits partitions many times.
        for (const std::uint64_t budget : {1ULL << 30, 64ULL << 10, 2000ULL, 300ULL}) {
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

// Keys of every length to past two of the hash's blocks, in both cases, where the tables must
// grow from their first few slots and place their keys again by the hash of what they hold:
// the first lines, long ones, make the input look like a few keys. A line of one letter ends
// the line reader's first buffer, whose end is read past (the sanitizer builds watch that).
TEST(Dedup, FindsEveryKeyAgainAfterTheTablesGrow) {
    TempDir dir;
    std::mt19937 random(7);
    std::string bytes, kept, removed;
    std::set<std::string> seen;
    const auto add = [&](const std::string& line) {
        bytes += line + "\n";
        const std::string key = PlainKey(line);
        (!key.empty() && seen.insert(key).second ? kept : removed) += line + "\r\n";
    };
    for (int i = 0; i < 16; ++i) {
        add(std::string(4000, static_cast<char>('a' + i)));
    }
    constexpr std::size_t kReaderBuffer = 256 * 1024;
    for (int i = 0; kReaderBuffer - 2 - bytes.size() > 40; ++i) {
        add("filler" + std::to_string(i) + "@example.com");
    }
    add(std::string(kReaderBuffer - 2 - bytes.size() - 1, 'p'));
    add("x");
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) {
        std::string key(1 + random() % 70, ' ');
        for (char& c : key) {
            c = static_cast<char>((random() % 2 == 0 ? 'a' : 'A') + random() % 26);
        }
        keys.push_back(key);
        add(key);
    }
    for (std::string key : keys) {  // every one again, in the other case
        for (char& c : key) {
            c = static_cast<char>(c ^ 0x20);
        }
        add(key);
    }
    WriteBytes(dir.File("in.txt"), bytes);
    for (const unsigned threads : {1U, 2U}) {
        for (const std::uint64_t budget : {1ULL << 30, 8ULL << 20}) {
            SCOPED_TRACE("budget " + std::to_string(budget) + ", threads " + std::to_string(threads));
            const PassCounts counts = Dedup({dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt")},
                                            {budget, KeyKind::Address, threads});
            EXPECT_EQ(counts.matched, static_cast<std::int64_t>(seen.size()));
            EXPECT_TRUE(ReadBytes(dir.File("kept.txt")) == kept) << "not the kept lines";  // a megabyte: no diff
            EXPECT_TRUE(ReadBytes(dir.File("removed.txt")) == removed) << "not the removed lines";
        }
    }
}

// By mailbox: the spellings one provider delivers to one mailbox are one, the first as read is
// kept, in memory and spilled alike (a spill keys the keys it already saw again).
TEST(Dedup, MailboxKeyKeepsTheFirstSpellingOfEachMailbox) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> kept;
    } cases[] = {
        {"gmail dots and a +tag, googlemail",
         {"Zhang.San+news@gmail.com", " zhangsan@GMAIL.com", "z.h.a.n.g.s.a.n@googlemail.com", "zhangsan+x@gmail.com"},
         {"Zhang.San+news@gmail.com"}},
        {"dots matter at Outlook, a +tag does not",
         {"li.na@outlook.com", "lina@outlook.com", "li.na+shop@outlook.com", "li.na@hotmail.com"},
         {"li.na@outlook.com", "lina@outlook.com", "li.na@hotmail.com"}},
        {"an iCloud name under me.com, longer as its key",
         {"wang@me.com", "wang@icloud.com", "wang+a@mac.com"},
         {"wang@me.com"}},
        {"Yahoo's base-keyword addresses share a key, the base name its own",
         {"li-shop@yahoo.com", "li-news@yahoo.com", "li@yahoo.com"},
         {"li-shop@yahoo.com", "li@yahoo.com"}},
        {"a domain of no provider keeps its dots and tags",
         {"a.b+c@example.com", "ab@example.com", "A.B+C@example.com"},
         {"a.b+c@example.com", "ab@example.com"}},
        {"blank lines and lines without an address", {"", "  ", "no address", "No Address"}, {"no address"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string bytes, kept, removed;
        for (const std::string& line : c.lines) {
            bytes += line + "\n";
            const bool first = std::find(c.kept.begin(), c.kept.end(), line) != c.kept.end();
            (first ? kept : removed) += line + "\r\n";
        }
        WriteBytes(dir.File("in.txt"), bytes);
        for (const std::uint64_t budget : {1ULL << 30, 300ULL, 40ULL}) {
            SCOPED_TRACE(std::string(c.name) + ", budget " + std::to_string(budget));
            DedupOptions options{budget};
            options.key = KeyKind::Mailbox;
            const PassCounts counts =
                Dedup({dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt")}, options);
            EXPECT_EQ(ReadBytes(dir.File("kept.txt")), kept);
            EXPECT_EQ(ReadBytes(dir.File("removed.txt")), removed);
            EXPECT_EQ(counts.matched, static_cast<std::int64_t>(c.kept.size()));
            EXPECT_EQ(FilesIn(dir.Path()).size(), 3U) << "a temporary file was left behind";
        }
    }
}

// On two threads (one reading and keying the lines, the other deciding them) the bytes and
// counts are those of one, wherever the blocks handed over begin and end: blocks of a line
// each, of a few bytes, and the usual; in memory and spilled, by address and by mailbox.
TEST(Dedup, TwoThreadsGiveTheBytesOfOne) {
    std::mt19937 random(7);
    const std::vector<std::string> pieces{"a",
                                          "B",
                                          " ",
                                          "\t",
                                          "x@Y.cn",
                                          "Zhang.San+news@gmail.com",
                                          "zhangsan@GMAIL.com",
                                          "wang@me.com",
                                          std::string("N\0ul@[Z]"),
                                          "Long" + std::string(300, 'X'),
                                          "Longer" + std::string(1500, 'y')};
    std::string mixed;
    for (int i = 0; i < 300; ++i) {
        mixed += pieces[random() % pieces.size()] + pieces[random() % pieces.size()];
        mixed += std::array<const char*, 4>{"\n", "\r\n", "\r", "\n\n"}[random() % 4];
    }
    const struct {
        const char* name;
        std::string bytes;
    } inputs[] = {
        {"nothing", ""},
        {"one line without a break", "A@b.cn"},
        {"breaks of every kind and blank lines", "a\nA\r\nb\rB\n\n\r\n  a  \n\t\nb"},
        {"a Ctrl-Z at the end", "a\nb\nA\n\x1a"},
        {"lines past a block's bytes", pieces[9] + "\n" + pieces[10] + "\n" + pieces[9] + "\r\n" + pieces[10]},
        {"mailbox spellings", "Zhang.San+news@gmail.com\n zhangsan@GMAIL.com\nwang@me.com\nwang@icloud.com\n"},
        {"mixed", mixed},
    };
    TempDir dir;
    for (const auto& input : inputs) {
        WriteBytes(dir.File("in.txt"), input.bytes);
        for (const KeyKind kind : {KeyKind::Address, KeyKind::Mailbox}) {
            for (const std::uint64_t budget : {1ULL << 30, 2000ULL, 300ULL}) {
                DedupOptions options{budget, kind, 1};
                const PassCounts one =
                    Dedup({dir.File("in.txt"), dir.File("kept1.txt"), dir.File("removed1.txt")}, options);
                const std::string kept = ReadBytes(dir.File("kept1.txt")),
                                  removed = ReadBytes(dir.File("removed1.txt"));
                for (const std::size_t blockBytes : {1U, 3U, 7U, 40U, 0U}) {
                    SCOPED_TRACE(std::string(input.name) + ", budget " + std::to_string(budget) + ", blocks of " +
                                 std::to_string(blockBytes) + (kind == KeyKind::Mailbox ? ", by mailbox" : ""));
                    options.threads = 2;
                    options.blockBytes = blockBytes;
                    const PassCounts two =
                        Dedup({dir.File("in.txt"), dir.File("kept2.txt"), dir.File("removed2.txt")}, options);
                    ASSERT_EQ(ReadBytes(dir.File("kept2.txt")), kept);
                    ASSERT_EQ(ReadBytes(dir.File("removed2.txt")), removed);
                    ASSERT_EQ(two.total, one.total);
                    ASSERT_EQ(two.matched, one.matched);
                    ASSERT_EQ(two.unmatched, one.unmatched);
                    ASSERT_EQ(FilesIn(dir.Path()).size(), 5U) << "a temporary file was left behind";
                }
            }
        }
    }
}

#ifndef _WIN32
// A spill too big for its budget many times over is split again and again; the pieces are
// merged back a few at a time, so an ordinary limit on open files is far away.
TEST(Dedup, SpillSplitManyTimesKeepsFewFilesOpen) {
    TempDir dir;
    std::string bytes, kept, removed;
    std::set<std::string> seen;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "user" + std::to_string(i * 7919 % 6000) + "@example.com";
        bytes += line + "\n";
        (seen.insert(line).second ? kept : removed) += line + "\r\n";
    }
    WriteBytes(dir.File("in.txt"), bytes);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit before = limit;
    limit.rlim_cur = 48;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::string error;
    try {
        Dedup({dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt")}, {4096});
    } catch (const Error& e) {
        error = e.what();
    }
    setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_EQ(error, "");
    EXPECT_EQ(ReadBytes(dir.File("kept.txt")), kept);
    EXPECT_EQ(ReadBytes(dir.File("removed.txt")), removed);
    EXPECT_EQ(FilesIn(dir.Path()).size(), 3U) << "a temporary file was left behind";
}

// What a killed run left is removed by the next run beside it, once the process that made it
// is gone; the files of running processes and every other name stay.
TEST(Dedup, RemovesTheScratchFilesOfRunsThatAreGone) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a\nb\na\n");
    const std::string gone = ".quillmere-dedup-2147483000-3.quillmere-tmp";  // above any process number
    const std::vector<std::string> stay{
        ".quillmere-dedup-" + std::to_string(getpid()) + "-999999.quillmere-tmp",  // this process
        ".quillmere-dedup-1-0.quillmere-tmp",                                      // init runs as long as we do
        ".quillmere-dedup-2147483000.quillmere-tmp",
        ".quillmere-dedup-2147483000-x.quillmere-tmp",
        ".quillmere-dedup-2147483000-.quillmere-tmp",
        ".quillmere-dedup--3.quillmere-tmp",
        "quillmere-dedup-2147483000-3.quillmere-tmp",
        ".quillmere-dedup-2147483000-3.quillmere-tmp.txt",
    };
    WriteBytes(dir.File(gone), "old");
    for (const std::string& name : stay) {
        WriteBytes(dir.File(name), "kept");
    }
    const PassCounts counts = Dedup({dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt")});
    EXPECT_EQ(counts.matched, 2);
    const testing::Files files = FilesIn(dir.Path());
    EXPECT_EQ(files.count(gone), 0U);
    for (const std::string& name : stay) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files.count(name), 1U);
    }
}
#endif

TEST(Dedup, MemorySizes) {
    const struct {
        const char* text;
        std::uint64_t bytes;
    } good[] = {
        {"64M", 64ULL << 20},  {"2G", 2ULL << 30},      {"1M", 1ULL << 20},   {"1m", 1ULL << 20},
        {"1024K", 1ULL << 20}, {"1048576", 1ULL << 20}, {"16G", 16ULL << 30}, {"17179869183G", 17179869183ULL << 30}};
    for (const auto& row : good) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseMemorySize(row.text), row.bytes);
    }
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"", "'' is no memory size (such as 64M or 2G)"},
        {"M", "'M' is no memory size (such as 64M or 2G)"},
        {"12X", "'12X' is no memory size (such as 64M or 2G)"},
        {"0", "'0' is no memory size (such as 64M or 2G)"},
        {"-5M", "'-5M' is no memory size (such as 64M or 2G)"},
        {"1.5G", "'1.5G' is no memory size (such as 64M or 2G)"},
        {"1023K", "'1023K' is less than the smallest memory size, 1M"},
        {"4096", "'4096' is less than the smallest memory size, 1M"},
        {"17179869184G", "'17179869184G' is more memory than can be addressed"},
        {"18446744073709551616", "'18446744073709551616' is more memory than can be addressed"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.text);
        try {
            ParseMemorySize(row.text);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), row.message);
        }
    }
}

}  // namespace
}  // namespace quillmere
