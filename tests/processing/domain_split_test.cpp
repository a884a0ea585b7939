#include "processing/commands/domain_split.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "processing/text/primitives.h"
#include "tests/support/error_of.h"
#include "tests/support/references.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ErrorOf;
using testing::Files;
using testing::FilesIn;
using testing::ReadBytes;
using testing::ReferenceSplit;
using testing::TempDir;
using testing::WriteBytes;

TEST(DomainSplit, MovesExactMatchesIntoNamedFiles) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"),
               "a@example.com\nb@example.com\nc@Example.COM\nd@example.com \r\n"
               "example.com\ne@example.net\nf@x@example.com\n\ng@\nh@example.com");
    const SplitFiles files{dir.File("in.txt"), dir.File("out/list.txt"), dir.File("out/rest.txt")};
    std::filesystem::create_directory(dir.File("out"));
    std::vector<std::int64_t> loaded;
    std::vector<SplitCounts> atBuckets;
    const SplitHooks hooks{[&](std::int64_t n) { loaded.push_back(n); },
                           [&](const SplitCounts& c) {
                               atBuckets.push_back(c);
                               EXPECT_FALSE(testing::Exists(files.reject));
                           }};
    const SplitCounts counts = DomainSplit(files, {"example.com", "", "nowhere.com", "example.com"}, hooks);
    EXPECT_EQ(counts, (SplitCounts{10, 6, 4}));
    EXPECT_EQ(loaded, std::vector<std::int64_t>{10});
    ASSERT_EQ(atBuckets.size(), 1U);
    EXPECT_EQ(atBuckets[0], counts);
    EXPECT_EQ(FilesIn(dir.File("out")),
              (Files{
                  {"list_example.com_4.txt", "a@example.com\r\nb@example.com\r\nexample.com\r\nh@example.com\r\n"},
                  {"list__2.txt", "\r\ng@\r\n"},
                  {"rest.txt", "c@Example.COM\r\nd@example.com \r\ne@example.net\r\nf@x@example.com\r\n"},
              }));
}

TEST(DomainSplit, NamesAreCutByCountNotAtTheDot) {
    EXPECT_EQ(BucketFileName("/out/x.text", "example.com", 5), "/out/x._example.com_5.ext");
    EXPECT_EQ(BucketFileName("/out/list.txt", "example.com", 12), "/out/list_example.com_12.txt");
    EXPECT_EQ(BucketFileName("ab", "e", 1), "_e_1.ab");
}

TEST(DomainSplit, DomainPartIsTheFirst255BytesAfterTheFirstAt) {
    const std::string domain(300, 'd');
    EXPECT_EQ(SplitDomainPart("a@" + domain), domain.substr(0, 255));
    EXPECT_EQ(SplitDomainPart(domain), domain.substr(0, 255));
    EXPECT_EQ(SplitDomainPart("a@b@c"), "b@c");
    EXPECT_EQ(SplitDomainPart("a@"), "");
}

TEST(DomainSplit, EmptyInputWritesOnlyAnEmptyRemainder) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "");
    const SplitFiles files{dir.File("in.txt"), dir.File("l.txt"), dir.File("r.txt")};
    EXPECT_EQ(DomainSplit(files, {"example.com", ""}), (SplitCounts{0, 0, 0}));
    EXPECT_EQ(FilesIn(dir.Path()), (Files{{"in.txt", ""}, {"r.txt", ""}}));
}

// The memory of a real run, and a few bytes: then every line is written ahead as it comes, and
// a failure is met while the input is read, but must be reported at the same turn.
const SplitLimits kTinyLimits{3, 8, 40, 16, 2};

TEST(DomainSplit, AFailedBucketLeavesNoFileBehind) {
    for (const SplitLimits& limits : {SplitLimits{}, kTinyLimits}) {
        TempDir dir;
        WriteBytes(dir.File("in.txt"), "a@one.com\nb@x/y\nc@two.com\nd@rest.com\n");
        const SplitFiles files{dir.File("in.txt"), dir.File("l.txt"), dir.File("r.txt")};
        bool bucketsDone = false;
        const SplitHooks hooks{{}, [&](const SplitCounts&) { bucketsDone = true; }};
        // An entry with a path separator fails at its turn, as a file that cannot be created.
        EXPECT_EQ(ErrorOf([&] {
                      DomainSplit(files, {"one.com", "x/y", "two.com"}, hooks, 2, limits);
                  }),
                  "Cannot create file " + dir.File("l_x/y_1.txt"));
        EXPECT_FALSE(bucketsDone);
        EXPECT_EQ(FilesIn(dir.Path()), (Files{{"in.txt", ReadBytes(dir.File("in.txt"))}}));
        EXPECT_FALSE(testing::Exists(dir.File("l_x")));

        // A bucket in a folder that does not exist fails the same way.
        const SplitFiles missing{dir.File("in.txt"), dir.File("no/l.txt"), dir.File("r2.txt")};
        EXPECT_EQ(ErrorOf([&] { DomainSplit(missing, {"one.com"}, {}, 2, limits); }),
                  "Cannot create file " + dir.File("no/l_one.com_1.txt"));
        EXPECT_FALSE(testing::Exists(dir.File("r2.txt")));
        EXPECT_EQ(FilesIn(dir.Path()), (Files{{"in.txt", ReadBytes(dir.File("in.txt"))}}));
    }
}

TEST(DomainSplit, NeverOverwritesItsInputOrItsOwnBuckets) {
    for (const SplitLimits& limits : {SplitLimits{}, kTinyLimits}) {
        TempDir dir;
        const std::string input = "a@one.com\r\nb@rest.com\r\n";
        WriteBytes(dir.File("in.txt"), input);
        EXPECT_EQ(
            ErrorOf([&] {
                DomainSplit({dir.File("in.txt"), dir.File("l.txt"), dir.File("in.txt")}, {"one.com"}, {}, 2, limits);
            }),
            "Cannot create file " + dir.File("in.txt"));
        EXPECT_EQ(ReadBytes(dir.File("in.txt")), input);
        // The remainder chosen with the name of a bucket written in the same run.
        const std::string bucket = dir.File("l_one.com_1.txt");
        EXPECT_EQ(ErrorOf([&] {
                      DomainSplit({dir.File("in.txt"), dir.File("l.txt"), bucket}, {"one.com"}, {}, 2, limits);
                  }),
                  "Cannot create file " + bucket);
        EXPECT_FALSE(testing::Exists(bucket));
        // A missing input writes nothing.
        EXPECT_EQ(ErrorOf([&] {
                      DomainSplit({dir.File("none.txt"), dir.File("l.txt"), dir.File("r.txt")}, {}, {}, 2, limits);
                  }),
                  "Cannot open file " + dir.File("none.txt"));
        EXPECT_FALSE(testing::Exists(dir.File("r.txt")));
        EXPECT_EQ(FilesIn(dir.Path()), (Files{{"in.txt", input}}));
    }
}

TEST(DomainSplit, ClosesItsInputAfterARun) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@one.com\r\n");
    DomainSplit({dir.File("in.txt"), dir.File("l.txt"), dir.File("r.txt")}, {"one.com"});
    // The input is closed again: it may now be written.
    WriteBytes(dir.File("in.txt"), "");
    EXPECT_EQ(DomainSplit({dir.File("r.txt"), dir.File("l.txt"), dir.File("in.txt")}, {}), (SplitCounts{0, 0, 0}));
}

// Random inputs built from few domains, so that lines meet entries often, in every form the
// rules care about: case, blanks, no "@", two "@", empty lines, long domains, every line break.
std::string RandomInput(std::mt19937& rng, const std::vector<std::string>& pool) {
    const std::string breaks[] = {"\r\n", "\n", "\r", "\n\r"};
    std::string text;
    const int lines = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < lines; ++i) {
        const std::string& domain = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
        switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
            case 0:
                text += domain;
                break;
            case 1:
                text += "u@x@" + domain;
                break;
            default:
                text += "u" + std::to_string(i) + "@" + domain;
                break;
        }
        text += breaks[std::uniform_int_distribution<int>(0, 3)(rng)];
    }
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
        text += "tail@" + pool[0];  // no final break
    }
    return text;
}

TEST(DomainSplit, AgreesWithTheScanAndDeleteSplitOnRandomInputs) {
    // Lines may carry domains past 255 bytes; entries stay short enough to be file names.
    const std::string longDomain(255, 'l');
    const std::vector<std::string> pool{"a.com", "A.com",    "b.net",         "", "a.com ", "c.cn",
                                        "@",     longDomain, longDomain + "x"};
    const std::size_t entryPool = 7;
    std::mt19937 rng(20261215);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> domains;
        const int entries = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int e = 0; e < entries; ++e) {
            const std::string& entry = pool[std::uniform_int_distribution<std::size_t>(0, entryPool - 1)(rng)];
#ifdef _WIN32
            if (entry == "A.com") {
                continue;  // its bucket and a.com's may have one name, which Windows takes for one file
            }
#endif
            domains.push_back(entry);
        }
        TempDir fast;
        TempDir slow;
        const std::string input = RandomInput(rng, pool);
        for (const TempDir* dir : {&fast, &slow}) {
            WriteBytes(dir->File("in.txt"), input);
        }
        const SplitCounts expected =
            ReferenceSplit({slow.File("in.txt"), slow.File("list.txt"), slow.File("rest.txt")}, domains);
        // Every thread count, in the memory of a real run and in a few bytes, where every line
        // is written ahead, every line is a long one and the outputs take turns holding a file.
        const unsigned threads = 1 + static_cast<unsigned>(round % 4);
        const SplitLimits limits = round % 2 == 0 ? SplitLimits{} : SplitLimits{3, 8, 40, 16, 2};
        const SplitCounts actual = DomainSplit({fast.File("in.txt"), fast.File("list.txt"), fast.File("rest.txt")},
                                               domains, {}, threads, limits);
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(FilesIn(fast.Path()), FilesIn(slow.Path()));
    }
}

}  // namespace
}  // namespace quillmere
