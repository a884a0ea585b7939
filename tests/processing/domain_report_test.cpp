// The reports of `quillmere stats` and the window's 域名统计: the share text, the CSV and the
// table for people, byte for byte, on the domains collected lists really hold.
#include "processing/commands/domain_report.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

DomainCounts Counts(std::int64_t total, std::int64_t withoutAddress,
                    std::vector<std::pair<std::string, std::int64_t>> domains) {
    DomainCounts counts;
    counts.total = total;
    counts.withoutAddress = withoutAddress;
    counts.domains = std::move(domains);
    return counts;
}

TEST(DomainReport, ShareTextHasOneDecimalRoundedAsPrintfDoes) {
    struct Row {
        std::int64_t part;
        std::int64_t whole;
        const char* text;
    };
    const Row rows[] = {
        {0, 0, "0.0%"},                     // an empty list: no division by zero
        {5, 0, "0.0%"},                     //
        {1, 3, "33.3%"},                    //
        {2, 3, "66.7%"},                    // rounded up
        {1, 1, "100.0%"},                   //
        {1, 16, "6.2%"},                    // 6.25 exactly: half to even
        {1, 2000, "0.1%"},                  // 0.05 is a little more in binary
        {1, 1000000, "0.0%"},               //
        {999, 1000, "99.9%"},               //
        {3000000000, 4000000000, "75.0%"},  // counts beyond 32 bits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.part) + " of " + std::to_string(row.whole));
        EXPECT_EQ(ShareText(row.part, row.whole), row.text);
    }
}

TEST(DomainReport, CsvQuotesOnlyWhatCsvMust) {
    struct Row {
        const char* name;
        DomainCounts counts;
        std::string csv;
    };
    const Row rows[] = {
        {"no domains", Counts(3, 3, {}), "domain,lines,kind\n"},
        {"plain", Counts(5, 1, {{"qq.com", 2}, {"x.org", 1}, {"y.org", 1}}),
         "domain,lines,kind\nqq.com,2,common\nx.org,1,other\ny.org,1,other\n"},
        {"a comma", Counts(3, 0, {{"x,y.example", 3}}), "domain,lines,kind\n\"x,y.example\",3,other\n"},
        {"a quote", Counts(3, 0, {{"q\"q.example", 3}}), "domain,lines,kind\n\"q\"\"q.example\",3,other\n"},
        {"only quotes", Counts(1, 0, {{"\"\"", 1}}), "domain,lines,kind\n\"\"\"\"\"\",1,other\n"},
        {"a lone CR", Counts(1, 0, {{"a\rb.com", 1}}), "domain,lines,kind\n\"a\rb.com\",1,other\n"},
        {"a semicolon, a tab and spaces stay bare", Counts(1, 0, {{"a;b\tc d.com", 1}}),
         "domain,lines,kind\na;b\tc d.com,1,other\n"},
        {"GBK bytes as read", Counts(2, 0, {{"\xD6\xD0\xCE\xC4.cn", 2}}),
         "domain,lines,kind\n\xD6\xD0\xCE\xC4.cn,2,other\n"},
        {"a NUL byte", Counts(1, 0, {{std::string("a\0b.com", 7), 1}}),
         std::string("domain,lines,kind\na\0b.com,1,other\n", 34)},
        {"each kind", Counts(5, 0, {{"mailinator.com", 2}, {"qq.com", 1}, {"seznam.cz", 1}, {"example.com", 1}}),
         "domain,lines,kind\nmailinator.com,2,disposable\nqq.com,1,common\nseznam.cz,1,free provider\n"
         "example.com,1,other\n"},
        {"counts beyond 32 bits", Counts(5000000000, 0, {{"big.example", 5000000000}}),
         "domain,lines,kind\nbig.example,5000000000,other\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StatsCsv(row.counts, {"qq.com"}), row.csv);
    }
}

TEST(DomainReport, TableForPeople) {
    struct Row {
        const char* name;
        DomainCounts counts;
        std::vector<std::string> common;
        std::size_t top;
        std::string table;
    };
    const DomainCounts three = Counts(5, 1, {{"qq.com", 2}, {"x.org", 1}, {"y.org", 1}});
    const Row rows[] = {
        {"the top two",
         three,
         {"qq.com"},
         2,
         "domain         lines    share  common  kind\n"
         "qq.com             2    40.0%  yes     common\n"
         "x.org              1    20.0%  no      other\n"
         "\n"
         "total lines: 5\n"
         "lines without an address: 1\n"
         "distinct domains: 3\n"
         "lines in common domains: 2 (40.0%)\n"},
        {"top 0 is all; a common domain left out of the rows still counts",
         three,
         {"Y.ORG", "QQ.com"},
         0,
         "domain         lines    share  common  kind\n"
         "qq.com             2    40.0%  yes     common\n"
         "x.org              1    20.0%  no      other\n"
         "y.org              1    20.0%  yes     common\n"
         "\n"
         "total lines: 5\n"
         "lines without an address: 1\n"
         "distinct domains: 3\n"
         "lines in common domains: 3 (60.0%)\n"},
        {"top 1 with a common domain below it",
         three,
         {"y.org"},
         1,
         "domain         lines    share  common  kind\n"
         "qq.com             2    40.0%  no      free provider\n"
         "\n"
         "total lines: 5\n"
         "lines without an address: 1\n"
         "distinct domains: 3\n"
         "lines in common domains: 1 (20.0%)\n"},
        {"top beyond the domains",
         three,
         {},
         10,
         "domain         lines    share  common  kind\n"
         "qq.com             2    40.0%  no      free provider\n"
         "x.org              1    20.0%  no      other\n"
         "y.org              1    20.0%  no      other\n"
         "\n"
         "total lines: 5\n"
         "lines without an address: 1\n"
         "distinct domains: 3\n"
         "lines in common domains: 0 (0.0%)\n"},
        {"an empty list",
         Counts(0, 0, {}),
         {"qq.com"},
         0,
         "domain         lines    share  common  kind\n"
         "\n"
         "total lines: 0\n"
         "lines without an address: 0\n"
         "distinct domains: 0\n"
         "lines in common domains: 0 (0.0%)\n"},
        {"lines without domains only",
         Counts(4, 4, {}),
         {},
         0,
         "domain         lines    share  common  kind\n"
         "\n"
         "total lines: 4\n"
         "lines without an address: 4\n"
         "distinct domains: 0\n"
         "lines in common domains: 0 (0.0%)\n"},
        // The column is as wide as the longest domain shown, in bytes (GBK's two a character);
        // a longer one below the top does not widen it.
        {"widened by the longest shown",
         Counts(6, 0, {{"\xD6\xD0\xCE\xC4.example.cn", 3}, {"a.cn", 2}, {"a-much-longer-one.example", 1}}),
         {},
         2,
         "domain                  lines    share  common  kind\n"
         "\xD6\xD0\xCE\xC4.example.cn             3    50.0%  no      other\n"
         "a.cn                        2    33.3%  no      other\n"
         "\n"
         "total lines: 6\n"
         "lines without an address: 0\n"
         "distinct domains: 3\n"
         "lines in common domains: 0 (0.0%)\n"},
        // A UTF-8 Chinese domain takes two columns a character, as a terminal shows it, not its
        // three bytes: 中文.cn is 7 columns wide, and the columns stay aligned.
        {"aligned by the columns of a Chinese domain",
         Counts(3, 0, {{"\xE4\xB8\xAD\xE6\x96\x87.cn", 2}, {"abcdefg.cn", 1}}),
         {},
         0,
         "domain             lines    share  common  kind\n"
         "\xE4\xB8\xAD\xE6\x96\x87.cn                2    66.7%  no      other\n"
         "abcdefg.cn             1    33.3%  no      other\n"
         "\n"
         "total lines: 3\n"
         "lines without an address: 0\n"
         "distinct domains: 2\n"
         "lines in common domains: 0 (0.0%)\n"},
        // Numbers wider than their columns push the rest right rather than being cut.
        {"a count wider than its column",
         Counts(1234567890123, 0, {{"a.cn", 1234567890123}}),
         {"A.CN"},
         0,
         "domain         lines    share  common  kind\n"
         "a.cn    1234567890123   100.0%  yes     common\n"
         "\n"
         "total lines: 1234567890123\n"
         "lines without an address: 0\n"
         "distinct domains: 1\n"
         "lines in common domains: 1234567890123 (100.0%)\n"},
        {"a comma and a quote stay as they are",
         Counts(2, 0, {{"x,y\".example", 2}}),
         {},
         0,
         "domain               lines    share  common  kind\n"
         "x,y\".example             2   100.0%  no      other\n"
         "\n"
         "total lines: 2\n"
         "lines without an address: 0\n"
         "distinct domains: 1\n"
         "lines in common domains: 0 (0.0%)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StatsTable(row.counts, row.common, row.top), row.table);
    }
}

}  // namespace
}  // namespace quillmere
