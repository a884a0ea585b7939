// Suppression lists and domain statistics, against plain step-by-step versions on random
// lists and on the edge cases that matter.
#include "processing/commands/list_toolkit.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>

#include "processing/platform/digest.h"

#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::CaughtError;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The key of a line, step by step: trim bytes 0-32 at both ends, lower-case A-Z.
std::string PlainKey(std::string line) {
    // The cast matters where char is signed: a byte such as 0xD6 would be negative, compare as
    // less than 32 and be trimmed away.
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= 32) {
        line.erase(0, 1);
    }
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) {
        line.pop_back();
    }
    for (char& c : line) {
        // A plain range test keeps the locale out of it and leaves bytes above 127 alone.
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
    // Between 0 and 39 lines, so empty files come up as well.
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
        std::string line = locals[random() % locals.size()];
        if (random() % 5 != 0) {
            line += "@" + domains[random() % domains.size()];
        }
        // The line is recorded without its break, untrimmed, because the output files must show it
        // exactly as it came.
        lines.push_back(line);
        bytes += line + (random() % 2 == 0 ? "\n" : "\r\n");
    }
    return bytes;
}

TEST(Suppress, MatchesAPlainVersionOnRandomLists) {
    TempDir dir;
    // A fixed seed gives the same lists on each run, so a failing round number can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> lines, entries;
        WriteBytes(dir.File("in.txt"), RandomList(random, lines));
        std::string list = RandomList(random, entries);
        // Half of the rounds end the list with a domain entry in mixed case and a line of blanks.
        // The blank line is not added to the entries, since it must have no effect.
        if (random() % 2 == 0) {
            list += "@Y.com\r\n  \r\n";
            entries.push_back("@Y.com");
        }
        WriteBytes(dir.File("list.txt"), list);

        // The expected files hold the original lines, not their keys, and end each with CR LF even
        // where the input had a bare LF.
        std::string kept, removed;
        for (const std::string& line : lines) {
            const std::string key = PlainKey(line);
            bool hit = false;
            for (const std::string& entry : entries) {
                const std::string entryKey = PlainKey(entry);
                // Without this skip, a blank line in the list would remove each blank line of the
                // input.
                if (entryKey.empty()) {
                    continue;
                }
                const auto at = key.rfind('@');
                hit = hit || (entryKey[0] == '@' ? at != std::string::npos && key.substr(at + 1) == entryKey.substr(1)
                                                 : key == entryKey);
            }
            (hit ? removed : kept) += line + "\r\n";
        }
        // The hold lives for one round, so it is gone before the next round rewrites the list
        // file.
        OpenFileHold hold;
        const PassCounts counts = Suppress({dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt")},
                                           LoadSuppressionLists({dir.File("list.txt")}, hold));
        ASSERT_EQ(ReadBytes(dir.File("kept.txt")), kept) << "round " << round;
        ASSERT_EQ(ReadBytes(dir.File("removed.txt")), removed) << "round " << round;
        ASSERT_EQ(counts.total, static_cast<std::int64_t>(lines.size()));
    }
}

// The hex digest of `text`, in upper or lower case, as a shared list holds it.
std::string HexDigest(DigestKind kind, std::string_view text, bool upper) {
    std::uint8_t digest[kMaxDigestSize];
    ComputeDigest(kind, text, digest);
    const char* const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < DigestSize(kind); ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// A line and whether it is removed by address, by mailbox and by address with subdomains.
struct SuppressCase {
    std::string line;
    bool address, mailbox, subdomains;
};

// What each kind of entry removes, by address and by mailbox, with and without subdomains.
TEST(Suppress, EntriesOfEveryKindUnderEachOption) {
    const std::string list = "Zhang.San+news@gmail.com\r\n" + HexDigest(DigestKind::Md5, "li.na@hotmail.com", true) +
                             "\n" + HexDigest(DigestKind::Sha1, "wang@qq.com", false) + "\n" +
                             HexDigest(DigestKind::Sha256, "zhao@gmail.com", true) + "\n" +
                             HexDigest(DigestKind::Md5, "bob@outlook.com", false) + "\n" +
                             "@Example.com\n@googlemail.com\n"
                             // Hex of no digest's length is a plain entry, and so is an address of hex.
                             "0123456789abcdef0123456789abcdef0\n" +
                             HexDigest(DigestKind::Md5, "x", false) + "@qq.com\n";
    const SuppressOptions byAddress{}, byMailbox{KeyKind::Mailbox, false}, withSubdomains{KeyKind::Address, true};
    const std::vector<SuppressCase> cases{
        {"zhang.san+news@gmail.com", true, true, true},
        {"zhangsan@gmail.com", false, true, false},
        {" LI.NA@Hotmail.com ", true, true, true},       // MD5, upper-case hex, of the trimmed lower-cased line
        {"lina@hotmail.com", false, false, false},       // dots matter at Outlook
        {"li.na+shop@hotmail.com", false, true, false},  // the digest of its mailbox key
        {"WANG@qq.com", true, true, true},               // SHA-1
        {"wang.x@qq.com", false, false, false},
        {"z.h.a.o+1@gmail.com", false, true, false},  // SHA-256 of the mailbox key
        {"bob@outlook.com", true, true, true},
        {"a@example.com", true, true, true},
        {"a@mail.Example.com", false, false, true},
        {"a@notexample.com", false, false, false},
        {"a@example.com.cn", false, false, false},
        {"a@googlemail.com", true, true, true},
        {"a@gmail.com", false, true, false},  // "@googlemail.com" is "@gmail.com" by mailbox
        {"0123456789abcdef0123456789abcdef0", true, true, true},
        {HexDigest(DigestKind::Md5, "x", false), false, false, false},
        {"no address", false, false, false},
    };
    TempDir dir;
    WriteBytes(dir.File("list.txt"), list);
    const struct {
        const char* name;
        SuppressOptions options;
        bool SuppressCase::*removed;
    } runs[] = {{"address", byAddress, &SuppressCase::address},
                {"mailbox", byMailbox, &SuppressCase::mailbox},
                {"subdomains", withSubdomains, &SuppressCase::subdomains}};
    std::string input;
    for (const auto& c : cases) {
        input += c.line + "\n";
    }
    WriteBytes(dir.File("in.txt"), input);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        OpenFileHold hold;
        const SuppressionList loaded = LoadSuppressionLists({dir.File("list.txt")}, hold, run.options);
        EXPECT_EQ(loaded.digests.size(), 4U);
        std::string kept, removed;
        for (const auto& c : cases) {
            (c.*run.removed ? removed : kept) += c.line + "\r\n";
        }
        Suppress({dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt")}, loaded);
        EXPECT_EQ(ReadBytes(dir.File("kept.txt")), kept);
        EXPECT_EQ(ReadBytes(dir.File("removed.txt")), removed);
    }
}

TEST(Suppress, AListIsProtectedLikeTheInput) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@x.cn\n");
    WriteBytes(dir.File("list.txt"), "a@x.cn\n");
    OpenFileHold hold;
    const SuppressionList list = LoadSuppressionLists({dir.File("list.txt")}, hold);
    // The list is named as the file for removed lines. The hold filled by the loading is still in
    // scope, and the pass must refuse to write there.
    EXPECT_THROW(Suppress({dir.File("in.txt"), dir.File("kept.txt"), dir.File("list.txt")}, list), IoError);
    EXPECT_EQ(ReadBytes(dir.File("list.txt")), "a@x.cn\n");
    const Error missing = CaughtError([&] {
        OpenFileHold other;
        LoadSuppressionLists({dir.File("none.txt")}, other);
    });
    // The error carries the role and the path of the file, so a caller can tell a missing list
    // from a missing input.
    EXPECT_EQ(missing.role(), FileRole::SuppressionList);
    EXPECT_EQ(missing.file(), dir.File("none.txt"));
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
            // A key that ends in "@" has an empty domain and counts as having none. An empty part
            // before the "@" does not matter: "@x.cn" counts for x.cn.
            if (at == std::string::npos || at + 1 == key.size()) {
                ++without;
            } else {
                ++byDomain[key.substr(at + 1)];
            }
        }
        std::vector<std::pair<std::string, std::int64_t>> expected(byDomain.begin(), byDomain.end());
        // The map yields domains in byte order and the stable sort keeps that order among equal
        // counts. With y.com 3, x.cn 3 and z.org 1, the result is x.cn, y.com, z.org.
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
    // Blank lines count in the total and among those without an address: the second row has four
    // lines, two of them empty. The GBK domain must come back byte for byte, and the last row puts
    // the "@" three million bytes into the line.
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

namespace quillmere {
namespace {

std::vector<std::string> Found(std::string_view text) {
    std::vector<std::string> found;
    // The address arrives as a view and is copied to outlast the callback.
    FindAddresses(text, [&](std::string_view address) { found.emplace_back(address); });
    return found;
}

TEST(FindAddresses, WhatSurroundsAnAddressIsLeftOut) {
    using List = std::vector<std::string>;
    const struct {
        const char* text;
        List found;
    } rows[] = {
        {"a@example.com", {"a@example.com"}},
        {"Name <a@example.com>", {"a@example.com"}},
        {"\"Name\" <A.B@Example.COM>,", {"A.B@Example.COM"}},
        {"mailto:a@example.com?subject=hi", {"a@example.com"}},
        {"(a@example.com) [b@example.org] 'c@example.net'", {"a@example.com", "b@example.org", "c@example.net"}},
        {"write to a@example.com. Or b@example.com!", {"a@example.com", "b@example.com"}},
        {"请联系a@example.com谢谢", {"a@example.com"}},
        {"\xD6\xD0\xCE\xC4 a@example.cn \xD6\xD0", {"a@example.cn"}},
        {"x@例子.中国。", {"x@例子.中国"}},
        {"x@münchen.de x@xn--mnchen-3ya.de x@пример.рф x@example.xn--p1ai",
         {"x@münchen.de", "x@xn--mnchen-3ya.de", "x@пример.рф", "x@example.xn--p1ai"}},
        {"邮箱abc@qq.com欢迎来信 abc@qq.comé", {"abc@qq.com"}},
        {"a@b@example.com", {"b@example.com"}},
        {".a@example.com a.@example.com", {}},
        {"a@localhost a@1.2.3.4 a@-x.com a@x-.com a@x..com a@x.c", {}},
        {"", {}},
        {"@@@...@.@", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Found(row.text), row.found);
    }
}

// A local part is taken whole or not at all, and a domain the same: what the text shows of an
// address that runs on before or after what the recogniser reads is no address.
TEST(FindAddresses, NeverCutsAnAddress) {
    using List = std::vector<std::string>;
    const struct {
        const char* text;
        List found;
    } rows[] = {
        {"müller@web.de", {}},
        {"renée.dupont@orange.fr", {}},
        {"françois@free.fr", {}},
        {"zoë.smith@gmail.com", {}},
        {"Ivan.Петров@mail.ru ελληνικάtext@example.gr", {}},
        {"\"first\".last@iana.org", {}},
        {"just\"not\"right@example.com", {}},
        {"a\\b@example.com (comment)c@example.com", {}},
        {"d...@acm.org d…@acm.org", {}},
        {"test1@invalid.co m", {}},
        {"first.last@sub.do,com", {}},
        {"张三@163.com", {}},
        // Text of scripts written without spaces ends an address; a quote may open one.
        {"张三zhangsan@qq.com", {"zhangsan@qq.com"}},
        {"メールtanaka@example.jp 이메일kim@example.kr", {"tanaka@example.jp", "kim@example.kr"}},
        {"\"john@example.com\" name=\"jane@example.org\"", {"john@example.com", "jane@example.org"}},
        {"a@example.com,b@example.org", {"a@example.com", "b@example.org"}},
        {"a@example.com, net", {"a@example.com"}},
        {"mail a@example.co now", {"a@example.co"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Found(row.text), row.found);
    }
}

// An ending is taken only when the Public Suffix List knows it: file names with an "@" in
// them (pictures for screens of double density) are no addresses.
TEST(FindAddresses, TakesOnlyEndingsThePublicSuffixListKnows) {
    using List = std::vector<std::string>;
    const struct {
        const char* text;
        List found;
    } rows[] = {
        {"<img src=\"icon@2x.png\"> <img srcset=\"logo@3x.jpg 3x\">", {}},
        {"style@media.css x@host.example y@host.local z@host.invalid", {}},
        {"a@example.COM b@example.co.za c@例子.中国 d@example.xn--fiqs8s",
         {"a@example.COM", "b@example.co.za", "c@例子.中国", "d@example.xn--fiqs8s"}},
        {"clip@2x.mov files@example.zip", {"clip@2x.mov", "files@example.zip"}},  // endings of the list, too
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Found(row.text), row.found);
    }
    for (const auto& [label, known] : std::vector<std::pair<std::string, bool>>{{"com", true},
                                                                                {"COM", true},
                                                                                {"za", true},
                                                                                {"中国", true},
                                                                                {"xn--fiqs8s", true},
                                                                                {"png", false},
                                                                                {"example", false},
                                                                                {"", false},
                                                                                {std::string(70, 'a'), false}}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(IsKnownTopLevelDomain(label), known);
    }
}

// The definition, step by step: an address is a maximal run around one "@" whose parts pass
// the rules; here checked on every found address, and no address of the plain form
// "word@word.word" in the text is missed.
bool PlainIsAddress(const std::string& s) {
    const auto at = s.find('@');
    if (at == std::string::npos || s.find('@', at + 1) != std::string::npos || at == 0) {
        return false;
    }
    const std::string local = s.substr(0, at), domain = s.substr(at + 1);
    if (local.front() == '.' || local.back() == '.') {
        return false;
    }
    for (const char c : local) {
        // std::isalnum is undefined for negative values other than EOF, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view("!#$%&'*+/=?^_`{|}~.-").find(c) == std::string_view::npos) {
            return false;
        }
    }
    // Starts with one empty label, so each dot opens the next: "x..com" becomes "x", "" and "com",
    // and the empty one is refused below.
    std::vector<std::string> labels{""};
    for (const char c : domain) {
        if (c == '.') {
            labels.emplace_back();
        } else {
            labels.back() += c;
        }
    }
    if (labels.size() < 2) {
        return false;
    }
    for (const auto& label : labels) {
        // The test for empty must come first, since front and back need at least one character.
        if (label.empty() || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
                return false;
            }
        }
    }
    const std::string& last = labels.back();
    return last.size() >= 2 && std::all_of(last.begin(), last.end(), [](char c) { return std::isalpha(c); });
}

TEST(FindAddresses, EveryFindIsAnAddressAndNoPlainOneIsMissed) {
    std::mt19937 random(5);
    // The alphabet is plain ASCII and has no n, so a last label like "xn--p1ai", which
    // FindAddresses accepts but the plain check refuses, cannot come up.
    const std::string alphabet = "ab1.-@ <>\"',;:x_+";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        std::vector<std::string> planted;
        const int pieces = static_cast<int>(random() % 6);
        for (int i = 0; i < pieces; ++i) {
            for (int n = static_cast<int>(random() % 6); n > 0; --n) {
                text += alphabet[random() % alphabet.size()];
            }
            if (random() % 2 == 0) {
                const std::string address = "u" + std::to_string(round) + "x" + std::to_string(i) + "@d.org";
                text += " " + address + " ";
                planted.push_back(address);
            }
        }
        const auto found = Found(text);
        for (const auto& address : found) {
            ASSERT_TRUE(PlainIsAddress(address)) << address << " in " << text;
            // The find must occur in the text as it stands, with no change of case or characters.
            ASSERT_NE(text.find(address), std::string::npos);
        }
        for (const auto& address : planted) {
            // Only planted addresses are required; the noise may form others, which the loop above
            // has already checked.
            ASSERT_NE(std::find(found.begin(), found.end(), address), found.end()) << address << " in " << text;
        }
    }
}

TEST(Extract, APageOfEveryKindGivesItsAddressesOnce) {
    TempDir dir;
    const ExtractCounts counts = Extract(QUILLMERE_TEST_DATA "/extract_page.txt", dir.File("out.txt"));
    EXPECT_EQ(counts, (ExtractCounts{16, 13}));  // ".dot@example.com" is none: a dot begins no local part
    EXPECT_EQ(ReadBytes(dir.File("out.txt")),
              "Sales@Example.COM\r\nsupport@example.com\r\nhelp.desk@例子.中国\r\nbackup-2@mail.example.co.uk\r\n"
              "dot@example.com\r\nzhang.san@qq.com\r\no'brien@example.ie\r\nquoted@example.org\r\nli.si@163.com\r\n"
              "wang_wu+news@example.net\r\nold@example.net\r\nfirst@one.example.org\r\nsecond@two.example.org\r\n");
}

TEST(Extract, ALongLineOfSeparatorsHasNoAddress) {
    TempDir dir;
    std::string line;
    for (int i = 0; i < 2'000'000; ++i) {
        // Gives "@..@..@.." with 666667 "@" signs, none of which has a letter or digit next to it.
        line += i % 3 == 0 ? "@" : ".";
    }
    WriteBytes(dir.File("in.txt"), line + "\nlast@example.com\n");
    // The input has two lines but the first count is 1, so it counts addresses and not lines. The
    // address after the long line must still be found.
    EXPECT_EQ(Extract(dir.File("in.txt"), dir.File("out.txt")), (ExtractCounts{1, 1}));
}

}  // namespace
}  // namespace quillmere
