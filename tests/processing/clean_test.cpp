// The cleaning pass: what it makes of each kind of line, its typo rule against a plain
// version on random lists, and the pass over files with its audit.
#include "processing/commands/clean.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <random>

#include "processing/commands/address_correction.h"
#include "processing/commands/batch_pass.h"
#include "processing/commands/list_toolkit.h"
#include "processing/commands/mailbox_domains.h"
#include "processing/settings/builtin_lists.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// One input line and what cleaning must make of it. An empty address marks a rejection, so there
// is no separate flag. The reason is compared for clean lines as well, since a repaired line says
// what was done to it.
struct LineCase {
    std::string line;
    std::string address;  // empty: rejected
    std::string reason;   // the reason given (for a clean line, empty when nothing was done)
};

// Cleans each case's line and compares the verdict, the address(es) and the reason.
void ExpectCleaned(AddressCleaner& cleaner, const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const CleanedLine& r = cleaner.CleanLine(c.line);
        EXPECT_EQ(r.clean, !c.address.empty()) << r.reason;
        EXPECT_EQ(r.address, c.address);
        EXPECT_EQ(r.reason, c.reason);
    }
}

TEST(AddressCleaner, KeepsValidAddressesRepairsTheCertainAndRejectsTheRest) {
    const std::vector<LineCase> cases{
        // Valid addresses that cutting at a known suffix or a "--" would damage.
        {"someone@liris.cnrs.fr", "someone@liris.cnrs.fr", ""},
        {"wg@immd4.informatik.uni-erlangen.de", "wg@immd4.informatik.uni-erlangen.de", ""},
        {"mike@mdd.comm.mot.com", "mike@mdd.comm.mot.com", ""},
        {"daniel.bensoussan--bohm@example.fr", "daniel.bensoussan--bohm@example.fr", ""},
        {"a+tag_x-y@sub.example.co.uk", "a+tag_x-y@sub.example.co.uk", ""},
        {"user@xn--mnchen-3ya.de", "user@xn--mnchen-3ya.de", ""},
        {"user@münchen.de", "user@münchen.de", ""},
        {"user@例子.中国", "user@例子.中国", ""},
        {"user@example.xn--p1ai", "user@example.xn--p1ai", ""},
        {"someone@ymail.com", "someone@ymail.com", ""},
        {"someone@email.com", "someone@email.com", ""},
        {"someone@sina.co", "someone@sina.co", ""},  // as near sina.cn as sina.com
        {"John.Doe@Example.COM", "john.doe@example.com", "letter case"},
        // What surrounds an address.
        {"John Doe <john@example.com>", "john@example.com", "display name removed"},
        {"\"Doe, John\" <john@example.com>", "john@example.com", "display name removed"},
        {"<john@example.com>", "john@example.com", "angle brackets removed"},
        {"mailto:john@example.com", "john@example.com", "mailto: removed"},
        {"  'john@example.com'  ", "john@example.com", "quotes removed"},
        {" john@example.com\t", "john@example.com", "blanks removed"},
        {"john@example.com.", "john@example.com", "trailing dot removed"},
        {"john@example.com;", "john@example.com", "trailing punctuation removed"},
        {"Mail: john@example.com (work)", "john@example.com", "text around the address removed"},
        {"a@example.com, b@example.org", "a@example.com\r\nb@example.org", "2 addresses, each on a line of its own"},
        // Certain repairs.
        {"john @ example.com", "john@example.com", "separators around @ removed"},
        {"john@@example.com", "john@example.com", "separators around @ removed"},
        {"john.@example.com", "", "local part ends with a dot"},
        {".john@example.com", "", "local part begins with a dot"},
        {"john . doe@example.com", "", "blank inside the local part"},
        {"john@.qq.com", "john@qq.com", "separators around @ removed"},
        {"john@.example.com", "", "domain begins with ."},
        {"john＠example.com", "john@example.com", "separators around @ removed"},
        {"john@example.com.com", "john@example.com", "repeated .com removed"},
        {"john@example.comcom", "john@example.com", "repeated .com removed"},
        {"user@ＥＸＡＭＰＬＥ.de", "user@example.de", "domain normalised"},
        // Typos of common mailbox domains.
        {"x@gmial.com", "x@gmail.com", "typo gmial.com -> gmail.com"},
        {"x@hotmial.com", "x@hotmail.com", "typo hotmial.com -> hotmail.com"},
        {"x@qq.con", "x@qq.com", "typo qq.con -> qq.com"},
        {"x@163.cm", "x@163.com", "typo 163.cm -> 163.com"},
        {"x@yeah.ent", "x@yeah.net", "typo yeah.ent -> yeah.net"},
        {"X@GMIAL.COM", "x@gmail.com", "typo gmial.com -> gmail.com"},
        {"x@gmail.com.com", "x@gmail.com", "repeated .com removed"},
        // Rejected, with the reason.
        {"no address here", "", "no address"},
        {"john@doe@example.com", "", "more than one @"},
        {"mailto:@example.com", "", "nothing before the @"},
        {"x@yahoo.com.vn", "x@yahoo.com.vn", ""},  // one edit from yahoo.com.cn, but a country's own
        {"x@live.cl", "x@live.cl", ""},
        {"", "", "no address"},
        {"a@b", "", "ending missing"},
        {"john@example.cmx", "", "unknown ending .cmx"},
        {"a..b@example.com", "", "two dots in a row in the local part"},
        {std::string(65, 'a') + "@example.com", "", "local part longer than 64"},
        {"a@" + std::string(64, 'b') + ".com", "", "label longer than 63"},
        {"a@" + std::string(4 * 63, 'c').replace(62, 1, ".").replace(125, 1, ".").replace(188, 1, ".") + ".com", "",
         "domain longer than 253"},
        {"user@xn--zz.com", "", "invalid internationalised domain"},
    };
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    ExpectCleaned(cleaner, cases);
}

// Text right before a local part that would continue it means the recogniser saw only its tail:
// the line is rejected, never cut to a mailbox of someone else. The same at the domain's end.
TEST(AddressCleaner, TakesALocalPartWholeOrNotAtAll) {
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    ExpectCleaned(cleaner, {
                               {"müller@web.de", "", "local part not ASCII"},
                               {"renée.dupont@orange.fr", "", "local part not ASCII"},
                               {"françois@free.fr", "", "local part not ASCII"},
                               {"zoë.smith@gmail.com", "", "local part not ASCII"},
                               {"Ivan.Петров@mail.ru", "", "local part not ASCII"},
                               {"Петровivan@mail.ru", "", "local part not ASCII"},
                               {"αβγdelta@example.gr", "", "local part not ASCII"},
                               {"张三@163.com", "", "local part not ASCII"},
                               {"\"first\".last@iana.org", "", "quoted local part"},
                               {"just\"not\"right@example.com", "", "quoted local part"},
                               {"\"john doe\"@example.com", "", "quoted local part"},
                               {"a\\b@example.com", "", "quoted local part"},
                               {"(comment)john@example.com", "", "comment in the address"},
                               {"john(comment)@example.com", "", "comment in the address"},
                               {"test1@invalid.co m", "", "domain broken by a blank or comma"},
                               {"first.last@sub.do,com", "", "domain broken by a blank or comma"},
                               // Text of scripts written without spaces ends an address as a blank does.
                               {"张三zhangsan@qq.com", "zhangsan@qq.com", "text around the address removed"},
                               {"メールtanaka@example.jp", "tanaka@example.jp", "text around the address removed"},
                               {"이메일kim@example.kr", "kim@example.kr", "text around the address removed"},
                               {"\xD5\xC5\xC8\xFDzhang@qq.com", "zhang@qq.com", "text around the address removed"},
                               // A quote that opens the address, and what only follows one.
                               {"\"john@example.com\"", "john@example.com", "quotes removed"},
                               {"e-mail: zoe@example.com", "zoe@example.com", "text around the address removed"},
                               {"john@example.com (work)", "john@example.com", "text around the address removed"},
                               {"john@example.com work", "john@example.com", "text around the address removed"},
                           });
}

TEST(AddressCleaner, RepairsOnlyWhatStandsWithoutGuessing) {
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    ExpectCleaned(cleaner, {
                               {"user@-bad.com", "", "domain begins with -"},
                               {"user@_bad.com", "", "domain begins with _"},
                               {"p11-kit-remote@.service.in", "", "domain begins with ."},
                               {"x@-qq.com", "x@qq.com", "separators around @ removed"},
                               {"d...@acm.org", "", "truncated address"},
                               {"d..@acm.org", "", "truncated address"},
                               {"d…@acm.org", "", "truncated address"},
                               {"me@;.com", "", "invalid domain"},
                               {"me@；.com", "", "invalid domain"},
                               {"me@a.；.com", "", "invalid domain"},
                               {"a@b.arpa", "", "special-use ending .arpa"},
                               {"a@1.0.0.127.in-addr.arpa", "", "special-use ending .arpa"},
                               {"a@x.onion", "", "special-use ending .onion"},
                               {"a@host.local", "", "special-use ending .local"},
                               {"a@x.localhost", "", "special-use ending .localhost"},
                               {"a@x.test", "", "special-use ending .test"},
                               {"a@x.example", "", "special-use ending .example"},
                               {"a@x.invalid", "", "special-use ending .invalid"},
                               {"a@host.localdomain", "", "special-use ending .localdomain"},
                               {"a@HOST.LOCAL", "", "special-use ending .local"},
                           });
}

// The 254-byte limit of a path counts the domain in its ASCII form: a label of 54 "a" and
// an "ñ" is 56 bytes as written and 62 as "xn--aaa…-xxx".
TEST(AddressCleaner, CountsTheAddressLimitInTheAsciiForm) {
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    for (const auto& [as, kept] : std::vector<std::pair<std::size_t, bool>>{{50, true}, {54, false}}) {
        const std::string label = std::string(as, 'a') + "\xC3\xB1";
        const std::string line = std::string(64, 'b') + "@" + label + "." + label + "." + label + ".de";
        SCOPED_TRACE(line.size());
        ASSERT_LE(line.size(), 254U);
        const CleanedLine& r = cleaner.CleanLine(line);
        EXPECT_EQ(r.clean, kept) << r.reason;
        EXPECT_EQ(r.reason, kept ? "" : "address longer than 254");
    }
}

// Real domains one edit from a common one: each is somebody's, and stays as typed.
TEST(AddressCleaner, LeavesRealDomainsNearCommonOnesAlone) {
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    for (const std::string domain :
         {"ms.com",       "earthling.net",  "to.com",      "dom.com",      "gol.com",  "atl.com",
          "man.com",      "ms31.hinet.net", "mailw.com",   "3126.com",     "n26.com",  "qc.com",
          "picloud.com",  "echina.com",     "coxmail.com", "msdn.com",     "xtom.com", "com.com",
          "ymail.com",    "email.com",      "live.ca",     "yahoo.com.vn", "love.com", "q.com",
          "gmail.com.au", "example.co",     "example.cm",  "qq.cn",        "tom.org"}) {
        SCOPED_TRACE(domain);
        const CleanedLine& r = cleaner.CleanLine("someone@" + domain);
        EXPECT_TRUE(r.clean) << r.reason;
        EXPECT_EQ(r.address, "someone@" + domain);
        EXPECT_FALSE(r.typo);
    }
}

// Slips of the keys on common domains, and of the most used endings on any domain.
TEST(AddressCleaner, FixesTypingSlips) {
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    for (const auto& [typed, fixed] : std::vector<std::pair<std::string, std::string>>{
             {"gmial.com", "gmail.com"},
             {"hotmial.com", "hotmail.com"},
             {"qq.con", "qq.com"},
             {"163.cm", "163.com"},
             {"yeah.ent", "yeah.net"},
             {"gmail.co", "gmail.com"},
             {"gmail.con", "gmail.com"},
             {"qqq.com", "qq.com"},           // a key pressed twice, in a short name too
             {"gmaill.com", "gmail.com"},     // at a name's end: pressed twice
             {"gmaik.com", "gmail.com"},      // at a name's end: the key beside
             {"vip.163.con", "vip.163.com"},  // the ending of a common domain with a host label
             {"gmial.con", "gmail.com"},      // the ending, then the name
             {"randomcompany.cmo", "randomcompany.com"},
             {"con-artists.con", "con-artists.com"},
             {"example.cpm", "example.com"},
             {"example.ocm", "example.com"},
             {"example.comm", "example.com"},
             {"example.ent", "example.net"},
             {"example.nte", "example.net"},
             {"example.ogr", "example.org"},
             {"example.co.uk.cmo", "example.co.uk.com"},
         }) {
        SCOPED_TRACE(typed);
        const CleanedLine& r = cleaner.CleanLine("x@" + typed);
        EXPECT_TRUE(r.typo) << r.reason;
        EXPECT_EQ(r.address, "x@" + fixed);
        EXPECT_EQ(r.reason, "typo " + typed + " -> " + fixed);
    }
    // Endings the Public Suffix List knows, and unknown ones no single slip explains, stay.
    ExpectCleaned(cleaner, {
                               {"x@example.cm", "x@example.cm", ""},
                               {"x@example.om", "x@example.om", ""},
                               {"x@example.co", "x@example.co", ""},
                               {"x@example.cmx", "", "unknown ending .cmx"},
                               {"x@example.ner", "x@example.net", "typo example.ner -> example.net"},
                               {"x@example.cx", "x@example.cx", ""},
                           });
}

TEST(AddressCleaner, RepairsWhatChineseUsersType) {
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    ExpectCleaned(cleaner, {
                               {"x@qq\xEF\xBC\x8E"
                                "com",
                                "x@qq.com", "domain normalised"},  // "．"
                               {"x@qq\xE3\x80\x82"
                                "com",
                                "x@qq.com", "domain normalised"},  // "。"
                               {"x@qq\xEF\xBD\xA1"
                                "com",
                                "x@qq.com", "domain normalised"},  // "｡"
                               {"x@ｑｑ．ｃｏｍ", "x@qq.com", "domain normalised"},
                               {"x@１６３.com", "x@163.com", "domain normalised"},
                               {"x@mail．qq．com", "x@mail.qq.com", "domain normalised"},
                               {"x@qq.com。谢谢", "x@qq.com", "text around the address removed"},
                               {"12345@qq", "12345@qq.com", "ending .com added"},
                               {"x@gmail", "x@gmail.com", "ending .com added"},
                               {"x@GMAIL", "x@gmail.com", "ending .com added"},
                               {"Li <x@gmail>", "x@gmail.com", "ending .com added; display name removed"},
                               {"x@163", "", "ending missing"},   // 163.com and 163.net
                               {"x@sina", "", "ending missing"},  // sina.com, sina.cn, sina.net ...
                               {"x@nowhere", "", "ending missing"},
                               {"x@gmailcom", "x@gmail.com", "dot restored in gmail.com"},
                               {"x@qqcom", "x@qq.com", "dot restored in qq.com"},
                               {"x@163net", "x@163.net", "dot restored in 163.net"},
                               {"x@sinacomcn", "x@sina.com.cn", "dot restored in sina.com.cn"},
                           });
}

// Every address of a line goes to the clean file, each on a line of its own; one that does not
// stand rejects the line, so that nothing of it is lost.
TEST(AddressCleaner, KeepsEveryAddressOfALine) {
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    ExpectCleaned(cleaner,
                  {
                      {"a@example.com, b@example.org", "a@example.com\r\nb@example.org",
                       "2 addresses, each on a line of its own"},
                      {"a@example.com;B@Example.org;c@qq.com", "a@example.com\r\nb@example.org\r\nc@qq.com",
                       "3 addresses, each on a line of its own"},
                      {"John <a@example.com>, Mary <b@example.org>", "a@example.com\r\nb@example.org",
                       "display name removed; 2 addresses, each on a line of its own"},
                      {"a@gmial.com b@qq.con", "a@gmail.com\r\nb@qq.com",
                       "typo gmial.com -> gmail.com; typo qq.con -> qq.com; 2 addresses, each on a line of its own"},
                      {"a@example.com; b@example.cmx", "", "address 2 of 2: unknown ending .cmx"},
                      {"a@example.com; müller@web.de", "", "local part not ASCII"},
                      {"a@example.com, b@", "", "nothing after the @"},
                      {"a@example.com @home", "a@example.com", "text around the address removed"},
                  });
}

// One reason for each kind of fault, as the README's table lists them.
TEST(AddressCleaner, SaysWhatIsWrong) {
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    ExpectCleaned(cleaner, {
                               {"no at here", "", "no address"},
                               {"", "", "no address"},
                               {"@example.com", "", "nothing before the @"},
                               {"john@", "", "nothing after the @"},
                               {"john@ ", "", "nothing after the @"},
                               {"müller@web.de", "", "local part not ASCII"},
                               {"\"john doe\"@example.com", "", "quoted local part"},
                               {"user@[192.168.0.1]", "", "IP-literal domain"},
                               {"user@[IPv6:2001:db8::1]", "", "IP-literal domain"},
                               {"john@example.cmx", "", "unknown ending .cmx"},
                               {"a@x.c", "", "unknown ending .c"},
                               {"a@host.local", "", "special-use ending .local"},
                               {"a@" + std::string(64, 'b') + ".com", "", "label longer than 63"},
                               {std::string(64, 'a') + "@" + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                                    std::string(58, 'd') + ".com",
                                "", "address longer than 254"},
                               {"user@xn--zz.com", "", "invalid internationalised domain"},
                               {"d...@acm.org", "", "truncated address"},
                               {"x@163", "", "ending missing"},
                               {"a..b@example.com", "", "two dots in a row in the local part"},
                               {"john@doe@example.com", "", "more than one @"},
                           });
}

// The labelled set of real and typed lines (tests/data/clean): every valid address kept, every
// display line's address taken, every typo fixed to its domain, every non-address rejected.
TEST(AddressCleaner, GetsEveryLineOfTheLabelledSetRight) {
    std::ifstream file(std::string(QUILLMERE_TEST_DATA) + "/clean/labelled.tsv");
    // Without the file the loop would simply not run, so a missing set has to stop the test here.
    ASSERT_TRUE(file) << "labelled set missing";
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    std::string row;
    int rows = 0;
    while (std::getline(file, row)) {
        if (row.empty() || row[0] == '#') {
            continue;
        }
        const std::size_t tab1 = row.find('\t');
        const std::size_t tab2 = row.find('\t', tab1 + 1);
        const std::string kind = row.substr(0, tab1);
        const std::string line = row.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
        const std::string expected = tab2 == std::string::npos ? "" : row.substr(tab2 + 1);
        const CleanedLine& r = cleaner.CleanLine(line);
        // A rejected line is compared as an empty text, the same form that a row without an
        // expected address gives.
        EXPECT_EQ(r.clean ? r.address : "", expected) << kind << ": " << line << " (" << r.reason << ")";
        // Checked in both directions: a typo row must be fixed by the typo rule, and a row of
        // another kind must not be, even if its address comes out right.
        EXPECT_EQ(r.typo, kind == "typo") << line;
        ++rows;
    }
    // Guards against a set that was emptied or cut short, with which the loop would pass while
    // checking little.
    EXPECT_GT(rows, 1000);
}

// The outside sets of tests/data/outside: the published tables of address validators (valid,
// valid only by the full standard, invalid) and the real addresses of this system's copyright
// files with the real cases of the cleaning issue. A line is kept, repaired to the address it
// names, or rejected: never made a different mailbox.
TEST(AddressCleaner, NeverMakesADifferentMailboxOfTheOutsideSets) {
    AddressCleaner cleaner(BuiltinCommonDomains(), true);
    int rows = 0;
    for (const std::string name : {"validators.tsv", "real.tsv"}) {
        std::ifstream file(std::string(QUILLMERE_TEST_DATA) + "/outside/" + name);
        ASSERT_TRUE(file) << name << " missing";
        std::string row;
        while (std::getline(file, row)) {
            const std::size_t tab1 = row.find('\t');
            const std::size_t tab2 = row.find('\t', tab1 + 1);
            const std::size_t tab3 = row.find('\t', tab2 + 1);
            ASSERT_NE(tab3, std::string::npos) << row;
            const std::string group = row.substr(0, tab1);
            const std::string line = row.substr(tab1 + 1, tab2 - tab1 - 1);
            const std::string expected = row.substr(tab2 + 1, tab3 - tab2 - 1);
            SCOPED_TRACE(name + ", " + group + ": " + line);
            const CleanedLine& r = cleaner.CleanLine(line);
            if (r.clean) {
                EXPECT_EQ(r.address, expected) << r.reason;
            }
            if (group == "valid" && IsKnownTopLevelDomain(expected.substr(expected.rfind('.') + 1))) {
                EXPECT_TRUE(r.clean) << r.reason;  // with a real ending, kept
            }
            ++rows;
        }
    }
    EXPECT_GT(rows, 3000);
}

TEST(AddressCleaner, LeavesTyposAloneWhenAskedTo) {
    AddressCleaner cleaner(BuiltinCommonDomains(), false);
    EXPECT_EQ(cleaner.CleanLine("x@gmial.com").address, "x@gmial.com");
    EXPECT_EQ(cleaner.CleanLine("x@qq.con").reason, "unknown ending .con");
    EXPECT_EQ(cleaner.CleanLine("x@example.cmo").reason, "unknown ending .cmo");
    EXPECT_EQ(cleaner.CleanLine("x@qqcom").address, "x@qq.com");  // a missing dot is no typo
}

// The edit distance step by step (added, dropped and changed bytes, and swapped neighbours).
std::size_t PlainDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i bytes of a and the first j bytes of b. Each cell
    // needs only cells above it and to its left, so filling row by row is enough.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                // One of the two prefixes is empty here, so the distance is the length of the
                // other, which is i + j.
                d[i][j] = i + j;
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two swapped neighbours count as one edit, where changing both bytes would count as
            // two. For "gmial" and "gmail" this applies at i = j = 4: d[2][2] is 0, so the cell
            // becomes 1 and the whole distance is 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Whether `typed`, one edit from `entry` (a name and ".com"), is a slip by the rule, step by
// step: judged where the two first differ. Over the letters a, b and c no two keys touch, so
// at a name's end and start only a letter pressed twice is a slip, and so is it anywhere in a
// name of three letters or fewer; the ending may take any edit.
bool PlainIsSlip(const std::string& typed, const std::string& entry) {
    std::size_t i = 0;
    while (i < typed.size() && i < entry.size() && typed[i] == entry[i]) {
        ++i;
    }
    const std::size_t nameEnd = entry.size() - 4;
    if (i > nameEnd) {
        return true;
    }
    const bool added = typed.size() > entry.size();
    const bool doubled =
        added && ((i + 1 < typed.size() && typed[i + 1] == typed[i]) || (i > 0 && typed[i - 1] == typed[i]));
    const bool changed = typed.size() == entry.size() && typed.substr(i + 1) == entry.substr(i + 1);
    if (nameEnd <= 3 || (added && i == 0) || (added && i == nameEnd) || (changed && i + 1 == nameEnd)) {
        return doubled;
    }
    return true;
}

// The typo rule step by step: the only distinct entry one edit away, if that edit is a slip;
// empty for none or several.
std::string PlainTypoTarget(const std::string& domain, const std::vector<std::string>& common) {
    std::string target;
    for (const std::string& entry : common) {
        if (entry == domain) {
            return {};
        }
        if (PlainDistance(domain, entry) == 1) {
            if (!target.empty() && target != entry) {
                return {};
            }
            target = entry;
        }
    }
    return !target.empty() && PlainIsSlip(domain, target) ? target : std::string();
}

// Random common lists over a small alphabet, so that domains one edit from one, two or more
// entries are frequent: the indexed rule must agree with the plain one everywhere.
TEST(AddressCleaner, TypoRuleMatchesAPlainVersionOnRandomLists) {
    std::mt19937 random(11);
    const auto word = [&](std::size_t maxLength) {
        std::string w;
        const std::size_t length = 1 + random() % maxLength;
        for (std::size_t i = 0; i < length; ++i) {
            w += "abc"[random() % 3];
        }
        return w;
    };
    int fixed = 0, ambiguous = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> common;
        for (int i = static_cast<int>(random() % 12); i >= 0; --i) {
            common.push_back("m" + word(4) + ".com");
        }
        AddressCleaner cleaner(common, true);
        for (int probe = 0; probe < 40; ++probe) {
            std::string domain = common[random() % common.size()];
            // One or two random edits of a common domain, or none.
            for (int e = static_cast<int>(random() % 3); e > 0; --e) {
                const std::size_t at = random() % (domain.size() - 4);
                switch (random() % 4) {
                    case 0:
                        domain.insert(at, 1, "abc"[random() % 3]);
                        break;
                    case 1:
                        domain.erase(at, 1);
                        break;
                    case 2:
                        domain[at] = "abc"[random() % 3];
                        break;
                    default:
                        std::swap(domain[at], domain[at + 1]);
                        break;
                }
            }
            if (domain.size() < 5 || domain.substr(domain.size() - 4) != ".com") {
                continue;  // no domain any more, or an ending of another rule
            }
            const CleanedLine& r = cleaner.CleanLine("u@" + domain);
            const bool isCommon = std::find(common.begin(), common.end(), domain) != common.end();
            const auto& known = KnownMailboxDomains();
            const bool isKnown = std::find(known.begin(), known.end(), domain) != known.end();
            const std::string target = isKnown ? std::string() : PlainTypoTarget(domain, common);
            if (!target.empty()) {
                ++fixed;
                EXPECT_TRUE(r.typo) << domain;
                EXPECT_EQ(r.address, "u@" + target) << domain;
            } else {
                EXPECT_FALSE(r.typo) << domain << " -> " << r.address;
                if (r.clean) {
                    EXPECT_EQ(r.address, "u@" + domain);
                }
                ambiguous += !isCommon && r.clean ? 1 : 0;
            }
        }
    }
    EXPECT_GT(fixed, 500);  // the random lists did reach the rule's interesting cases
    EXPECT_GT(ambiguous, 500);
}

TEST(Clean, WritesCleanRejectedAndAnAuditOfEveryChangedOrRejectedLine) {
    // A line of two addresses gives two lines of the clean file, on one thread as on several.
    for (const unsigned threads : {1U, 2U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempDir dir;
        WriteBytes(dir.File("in.txt"),
                   "john@example.com\r\n"
                   "\"Doe, John\" <John@Example.com>\r\n"
                   "x@gmial.com\n"
                   "\xD5\xC5\xC8\xFD no address\r\n"  // GBK bytes stay as they are
                   "a@example.com, B@example.org\n"
                   "A\"B@example.com\n");
        CleanOptions options{BuiltinCommonDomains(), true, dir.File("audit.csv"), threads};
        const CleanCounts counts =
            Clean({dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}, options);
        EXPECT_EQ(counts, (CleanCounts{6, 5, 2, 3, 1, {}}));
        EXPECT_EQ(ReadBytes(dir.File("clean.txt")),
                  "john@example.com\r\njohn@example.com\r\nx@gmail.com\r\na@example.com\r\nb@example.org\r\n");
        EXPECT_EQ(ReadBytes(dir.File("rejected.txt")), "\xD5\xC5\xC8\xFD no address\r\nA\"B@example.com\r\n");
        EXPECT_EQ(ReadBytes(dir.File("audit.csv")),
                  "line,before,after,action,reason\r\n"
                  "2,\"\"\"Doe, John\"\" <John@Example.com>\",john@example.com,changed,display name removed\r\n"
                  "3,x@gmial.com,x@gmail.com,changed,typo gmial.com -> gmail.com\r\n"
                  "4,\xD5\xC5\xC8\xFD no address,\xD5\xC5\xC8\xFD no address,rejected,no address\r\n"
                  "5,\"a@example.com, B@example.org\",a@example.com b@example.org,changed,"
                  "\"2 addresses, each on a line of its own\"\r\n"
                  "6,\"A\"\"B@example.com\",\"A\"\"B@example.com\",rejected,quoted local part\r\n");
    }
}

TEST(Clean, AnAuditThatCannotBeWrittenLeavesEveryFileAsItWas) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "x@gmial.com\n");
    WriteBytes(dir.File("clean.txt"), "old clean\n");
    // Naming the input as the audit file makes the run fail although the other two outputs could
    // be written. The old clean file must survive, and a rejected file that was not there must not
    // appear.
    CleanOptions options{BuiltinCommonDomains(), true, dir.File("in.txt")};
    EXPECT_THROW(Clean({dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}, options), IoError);
    EXPECT_EQ(ReadBytes(dir.File("in.txt")), "x@gmial.com\n");
    EXPECT_EQ(ReadBytes(dir.File("clean.txt")), "old clean\n");
    EXPECT_FALSE(testing::Exists(dir.File("rejected.txt")));
}

// Where each line's addresses go when roles and throwaway domains are separated, and the
// audit's row of the line (without its number; none when empty). The lines are cleaned as one
// list, on one thread and on two.
TEST(Clean, SeparatesRoleAddressesAndThrowawayDomains) {
    const struct {
        std::string_view line;
        std::string_view clean, roles, disposable, audit;
    } cases[] = {
        {"john@example.com", "john@example.com", "", "", ""},
        {"info@example.com", "", "info@example.com", "", "info@example.com,info@example.com,separated,role address"},
        {"Sales <SALES@Example.com>", "", "sales@example.com", "",
         "Sales <SALES@Example.com>,sales@example.com,separated,display name removed; role address"},
        {"noreply+x@qq.com", "", "noreply+x@qq.com", "", "noreply+x@qq.com,noreply+x@qq.com,separated,role address"},
        // A role of a throwaway domain is a role first.
        {"admin@mailinator.com", "", "admin@mailinator.com", "",
         "admin@mailinator.com,admin@mailinator.com,separated,role address"},
        {"john@mailinator.com", "", "", "john@mailinator.com",
         "john@mailinator.com,john@mailinator.com,separated,disposable domain"},
        {"john@x.mailinator.com", "", "", "john@x.mailinator.com",
         "john@x.mailinator.com,john@x.mailinator.com,separated,disposable domain"},
        // The list names these in Unicode and in the "xn--" form; the address gives the other form.
        {"a@xn--desayuno-tnico-jkb.info", "", "", "a@xn--desayuno-tnico-jkb.info",
         "a@xn--desayuno-tnico-jkb.info,a@xn--desayuno-tnico-jkb.info,separated,disposable domain"},
        {"a@займ-онлайн-без-отказа.рф", "", "", "a@займ-онлайн-без-отказа.рф",
         "a@займ-онлайн-без-отказа.рф,a@займ-онлайн-без-отказа.рф,separated,disposable domain"},
        // The shipped list names 21cn.com; the providers' and the common domains win.
        {"john@21cn.com", "john@21cn.com", "", "", ""},
        {"john@126.com", "john@126.com", "", "", ""},
        {"john@mailinator.com.cn", "john@mailinator.com.cn", "", "", ""},
        {"info.zhang@example.com", "info.zhang@example.com", "", "", ""},
        // The typo is fixed first: the address as written decides.
        {"info@gmial.com", "", "info@gmail.com", "",
         "info@gmial.com,info@gmail.com,separated,typo gmial.com -> gmail.com; role address"},
        {"john@mailinator.con", "", "", "john@mailinator.com",
         "john@mailinator.con,john@mailinator.com,separated,typo mailinator.con -> mailinator.com; disposable domain"},
        {"a@example.com, info@example.com; b@mailinator.com", "a@example.com", "info@example.com", "b@mailinator.com",
         "\"a@example.com, info@example.com; b@mailinator.com\",a@example.com info@example.com b@mailinator.com,"
         "separated,\"3 addresses, each on a line of its own; address 2 of 3: role address; address 3 of 3: "
         "disposable domain\""},
        {"no address", "", "", "", "no address,no address,rejected,no address"},
    };
    std::string input, clean, roles, disposable, audit = "line,before,after,action,reason\r\n";
    int line = 0;
    for (const auto& c : cases) {
        ++line;
        input.append(c.line).append("\n");
        for (const auto& [text, file] : {std::pair{c.clean, &clean}, {c.roles, &roles}, {c.disposable, &disposable}}) {
            if (!text.empty()) {
                file->append(text).append("\r\n");
            }
        }
        if (!c.audit.empty()) {
            audit.append(std::to_string(line)).append(",").append(c.audit).append("\r\n");
        }
    }
    for (const unsigned threads : {1U, 2U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempDir dir;
        WriteBytes(dir.File("in.txt"), input);
        CleanOptions options{BuiltinCommonDomains(), true, dir.File("audit.csv"), threads};
        options.roles = dir.File("roles.txt");
        options.disposable = dir.File("disposable.txt");
        const CleanCounts counts =
            Clean({dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}, options);
        EXPECT_EQ(ReadBytes(dir.File("clean.txt")), clean);
        EXPECT_EQ(ReadBytes(dir.File("roles.txt")), roles);
        EXPECT_EQ(ReadBytes(dir.File("disposable.txt")), disposable);
        EXPECT_EQ(ReadBytes(dir.File("rejected.txt")), "no address\r\n");
        EXPECT_EQ(ReadBytes(dir.File("audit.csv")), audit);
        EXPECT_EQ(counts, (CleanCounts{17, 6, 1, 4, 2, {}, 6, 6}));
    }
}

// The cleaner tells the throwaway domains of a line's first 64 addresses; the others are
// looked up one by one.
TEST(Clean, SeparatesAThrowawayDomainPastALinesSixtyFourthAddress) {
    std::string line, clean;
    for (int i = 0; i < 66; ++i) {
        line += "a" + std::to_string(i) + "@example.com, ";
        clean += "a" + std::to_string(i) + "@example.com\r\n";
    }
    line += "z@mailinator.com, y@qq.com\n";
    clean += "y@qq.com\r\n";
    for (const unsigned threads : {1U, 2U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempDir dir;
        WriteBytes(dir.File("in.txt"), line);
        CleanOptions options{BuiltinCommonDomains(), true, "", threads};
        options.disposable = dir.File("disposable.txt");
        const CleanCounts counts =
            Clean({dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}, options);
        EXPECT_EQ(ReadBytes(dir.File("disposable.txt")), "z@mailinator.com\r\n");
        EXPECT_EQ(ReadBytes(dir.File("clean.txt")), clean);
        EXPECT_EQ(counts.clean, 67);
        EXPECT_EQ(counts.disposable, 1);
    }
}

TEST(Clean, SeparatesOnlyWhatItIsAskedTo) {
    const std::string input = "info@example.com\r\njohn@mailinator.com\r\njohn@example.com\r\n";
    for (const bool roles : {false, true}) {
        for (const unsigned threads : {1U, 2U}) {
            SCOPED_TRACE(std::string(roles ? "roles" : "disposable") + ", " + std::to_string(threads) + " threads");
            TempDir dir;
            WriteBytes(dir.File("in.txt"), input);
            CleanOptions options{BuiltinCommonDomains(), true, "", threads};
            (roles ? options.roles : options.disposable) = dir.File("out.txt");
            const CleanCounts counts =
                Clean({dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}, options);
            EXPECT_EQ(ReadBytes(dir.File("out.txt")), roles ? "info@example.com\r\n" : "john@mailinator.com\r\n");
            EXPECT_EQ(ReadBytes(dir.File("clean.txt")), roles ? "john@mailinator.com\r\njohn@example.com\r\n"
                                                              : "info@example.com\r\njohn@example.com\r\n");
            EXPECT_EQ(counts.clean, 2);
            EXPECT_EQ(counts.roles, roles ? 1 : 0);
            EXPECT_EQ(counts.disposable, roles ? 0 : 1);
            EXPECT_EQ(testing::FilesIn(dir.Path()).size(), 4U);  // in, clean, rejected, the one asked for
        }
    }
}

TEST(Clean, ASeparatedFileThatCannotBeWrittenLeavesEveryFileAsItWas) {
    for (const unsigned threads : {1U, 2U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempDir dir;
        WriteBytes(dir.File("in.txt"), "info@example.com\n");
        WriteBytes(dir.File("clean.txt"), "old clean\n");
        CleanOptions options{BuiltinCommonDomains(), true, "", threads};
        options.roles = dir.File("in.txt");
        EXPECT_THROW(Clean({dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}, options), IoError);
        EXPECT_EQ(ReadBytes(dir.File("in.txt")), "info@example.com\n");
        EXPECT_EQ(ReadBytes(dir.File("clean.txt")), "old clean\n");
        EXPECT_FALSE(testing::Exists(dir.File("rejected.txt")));
    }
}

// Puts the block size of the passes on several threads back for the tests that follow.
struct BlockSize {
    // The block size is shared by all passes in the process, so it is tied to a scope and put back
    // even when a test returns early.
    explicit BlockSize(std::size_t bytes) { SetPassBlockSize(bytes); }
    // Puts back this fixed size and not the one found before, so two of these objects must not be
    // nested: after the inner one the outer size would be gone.
    ~BlockSize() { SetPassBlockSize(1024 * 1024); }
};

// Cleans `input` on `threads` threads in a folder of its own, with or without an audit; gives
// the counts and the files the run left (the input included).
std::pair<CleanCounts, testing::Files> CleanOn(const std::string& input, unsigned threads, bool audit) {
    // A fresh folder for each run gives the files the same names in every run and leaves nothing
    // from an earlier run in the comparison.
    TempDir dir;
    WriteBytes(dir.File("in.txt"), input);
    CleanOptions options{BuiltinCommonDomains(), true, audit ? dir.File("audit.csv") : "", threads};
    const CleanCounts counts = Clean({dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}, options);
    // The files are read into the result before the folder object is destroyed at the end of the
    // function.
    return {counts, testing::FilesIn(dir.Path())};
}

// Cleans `input` on each of `threads` threads and on one, with and without an audit, and compares.
void ExpectCleanAsOnOneThread(const std::string& input, std::initializer_list<unsigned> threads) {
    for (const bool audit : {true, false}) {
        SCOPED_TRACE(audit ? "with audit" : "without audit");
        // The run on one thread is the reference. It is done once for each audit setting and
        // compared with every thread count.
        const auto expected = CleanOn(input, 1, audit);
        for (const unsigned count : threads) {
            SCOPED_TRACE(std::to_string(count) + " threads");
            const auto actual = CleanOn(input, count, audit);
            EXPECT_EQ(actual.first, expected.first);
            // Compares the names and the bytes of all files in the folder, so an extra file left
            // behind also counts as a difference.
            EXPECT_EQ(actual.second, expected.second);
        }
    }
}

TEST(Clean, CraftedInputsGiveOnSeveralThreadsWhatOneThreadGives) {
    const std::string longLine = "Someone <" + std::string(300, 'a') + "@example.com>";
    const std::vector<std::string> inputs{
        "",
        "\n",
        "\x1a",
        "\x1arest@qq.com\r\n",
        "a@qq.com",
        "a@gmial.com\r\n\x1a b@163.com\r\n",
        "\"Doe, John\" <John@Example.com>\r\nx@gmial.com\nno address\r\nb\x1a@163.com\r\n\r\x1a",
        "a@qq.com\rb@qq.con\r\nc @ 163.com\r\rd@example.com.com\n\r",
        "a@qq.com, b@163.com\r\nc@qq.com d@x.cmx\r\n12345@qq\r\nx@qq\xEF\xBC\x8E"
        "com\r\n",
        "\xD5\xC5\xC8\xFD <a@qq.com>\r\n\xD5\xC5\xC8\xFD no address\r\nmailto:Z@Example.COM.\r\n",
        "x@@163.com\r\n..y@example.cnx\r\na@b@example.com\r\nuser@m\xC3\xBCnchen.de\r\nu@xn--bad.de\n",
        longLine + "\r\n" + longLine + "\n" + std::string(5000, 'z') + "@example.com\r\n",
        std::string("nul\0byte@qq.com\r\n", 17),
    };
    for (const std::size_t block : {1, 2, 3, 64}) {
        const BlockSize size(block);
        for (const std::string& input : inputs) {
            SCOPED_TRACE("block " + std::to_string(block) + ", [" + input.substr(0, 200) + "]");
            ExpectCleanAsOnOneThread(input, {2, 3, 4});
        }
    }
}

TEST(Clean, SeparatingGivesOnSeveralThreadsWhatOneThreadGives) {
    const std::string input =
        "info@example.com\r\na@qq.com, admin@qq.com\nx@mailinator.com\rno address\r\n\r\n"
        "b@x.mailinator.com; c@163.com\r\nSales <sales@gmial.com>\r\n\x1a d@qq.com\r\nwebmaster@126.com\r\n";
    const auto run = [&](unsigned threads) {
        TempDir dir;
        WriteBytes(dir.File("in.txt"), input);
        CleanOptions options{BuiltinCommonDomains(), true, dir.File("audit.csv"), threads};
        options.roles = dir.File("roles.txt");
        options.disposable = dir.File("disposable.txt");
        const CleanCounts counts =
            Clean({dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}, options);
        return std::make_pair(counts, testing::FilesIn(dir.Path()));
    };
    const auto expected = run(1);
    EXPECT_EQ(expected.first, (CleanCounts{9, 3, 2, 4, 1, {}, 4, 2}));
    for (const std::size_t block : {1, 64}) {
        const BlockSize size(block);
        for (const unsigned threads : {2U, 3U}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", " + std::to_string(threads) + " threads");
            const auto actual = run(threads);
            EXPECT_EQ(actual.first, expected.first);
            EXPECT_EQ(actual.second, expected.second);
        }
    }
}

// Lines from pieces that the cleaning and the reader react to: names around addresses, typos
// of common domains, repairs around the "@", GBK and UTF-8 bytes, invalid domains, the line
// breaks, Ctrl-Z inside and at the start of lines, long lines.
std::string RandomCleanInput(std::mt19937& rng) {
    const std::vector<std::string> pieces{"a",         "Q",        "7",
                                          "@",         "@@",       ".",
                                          " ",         "<",        ">",
                                          "\"",        "mailto:",  ".com",
                                          ".cn",       ".con",     "qq.com",
                                          "gmial.com", "163.com",  "gmail",
                                          "example",   "\xD5\xC5", "\r",
                                          "\x1a",      "..",       "m\xC3\xBCnchen.de",
                                          "xn--a.de",  ",",        "\xEF\xBC\xA0",
                                          ".com.com",  "-",        "_",
                                          ";",         "Doe John", "\xEF\xBC\x8E",
                                          "\xC3\xBC",  "\"",       ", b@qq.com",
                                          "..."};
    const std::vector<std::string> breaks{"\r\n", "\n", "\r\n", "\n", "\r"};
    std::string text;
    const int lines = std::uniform_int_distribution<int>(0, 200)(rng);
    for (int i = 0; i < lines; ++i) {
        if (std::uniform_int_distribution<int>(0, 300)(rng) == 0) {
            text += '\x1a';  // a Ctrl-Z that begins a line ends the input
        }
        const int count = std::uniform_int_distribution<int>(0, rng() % 50 == 0 ? 200 : 8)(rng);
        for (int k = 0; k < count; ++k) {
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
        }
        text += breaks[std::uniform_int_distribution<std::size_t>(0, breaks.size() - 1)(rng)];
    }
    if (rng() % 4 == 0) {
        text += "Tail@QQ.com";  // no final break
    }
    return text;
}

TEST(Clean, RandomInputsGiveOnSeveralThreadsWhatOneThreadGives) {
    std::mt19937 rng(20240917);
    const std::size_t blocks[] = {1, 13, 100, 4096};
    // The block size goes by the remainder of 4 and the thread count by that of 3. As these share
    // no factor, any 12 rounds in a row meet every pair, and 32 rounds meet each at least twice.
    for (int round = 0; round < 32; ++round) {
        const BlockSize size(blocks[round % 4]);
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectCleanAsOnOneThread(RandomCleanInput(rng), {2 + static_cast<unsigned>(round % 3)});
    }
}

TEST(Clean, AFailingOutputOnSeveralThreadsLeavesEveryFileAsItWas) {
    // The audit named as the input fails as on one thread: after the clean and rejected files.
    for (const unsigned threads : {1U, 2U, 4U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempDir dir;
        WriteBytes(dir.File("in.txt"), "x@gmial.com\n");
        WriteBytes(dir.File("clean.txt"), "old clean\n");
        CleanOptions options{BuiltinCommonDomains(), true, dir.File("in.txt"), threads};
        EXPECT_THROW(Clean({dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}, options), IoError);
        EXPECT_EQ(ReadBytes(dir.File("in.txt")), "x@gmial.com\n");
        EXPECT_EQ(ReadBytes(dir.File("clean.txt")), "old clean\n");
        EXPECT_FALSE(testing::Exists(dir.File("rejected.txt")));
        // A missing input must fail in the same way for each thread count, here with an audit path
        // that could be written. No audit file may be left from a run that read nothing.
        EXPECT_THROW(Clean({dir.File("missing.txt"), dir.File("clean.txt"), dir.File("rejected.txt")},
                           CleanOptions{{}, true, dir.File("audit.csv"), threads}),
                     IoError);
        EXPECT_FALSE(testing::Exists(dir.File("audit.csv")));
    }
}

TEST(Clean, AuditFileBesideTheCleanFile) {
    EXPECT_EQ(AuditFileBeside("/data/clean.txt"), "/data/clean.audit.csv");
    EXPECT_EQ(AuditFileBeside("clean"), "clean.audit.csv");
    // Only a dot after the last slash can begin an extension; cutting at the one in "data.d" would
    // put the audit into another folder.
    EXPECT_EQ(AuditFileBeside("/data.d/clean"), "/data.d/clean.audit.csv");
    // A dot that begins the file name is part of the name, so ".hidden" is kept whole and the
    // ending is added to it.
    EXPECT_EQ(AuditFileBeside("/data/.hidden"), "/data/.hidden.audit.csv");
}

TEST(AuditedAddressCorrection, GivesTheCorrectionsBytesAndAuditsTheChangedLines) {
    TempDir dir;
    const std::string input = "john@example.com\nJohn..Doe@@QQ.com\ngarbage\n\nmary@sina.com.cn\n";
    WriteBytes(dir.File("in.txt"), input);
    const std::vector<std::string>& domains = BuiltinCommonDomains();
    const PassCounts plain =
        AddressCorrection({dir.File("in.txt"), dir.File("m1.txt"), dir.File("r1.txt")}, domains, {});
    const PassCounts audited = AuditedAddressCorrection({dir.File("in.txt"), dir.File("m2.txt"), dir.File("r2.txt")},
                                                        domains, {}, dir.File("audit.csv"));
    // The plain pass serves as the reference: auditing may add a file but must not alter the
    // counts or a byte of the two outputs.
    EXPECT_EQ(audited, plain);
    EXPECT_EQ(ReadBytes(dir.File("m2.txt")), ReadBytes(dir.File("m1.txt")));
    EXPECT_EQ(ReadBytes(dir.File("r2.txt")), ReadBytes(dir.File("r1.txt")));
    EXPECT_EQ(ReadBytes(dir.File("audit.csv")),
              "line,before,after,action,reason\r\n"
              "2,John..Doe@@QQ.com,doe@qq.com,changed,\r\n"
              "3,garbage,@garbage,changed,\r\n"
              "4,,@,changed,\r\n");
}

}  // namespace
}  // namespace quillmere
