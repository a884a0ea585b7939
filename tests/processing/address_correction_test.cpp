#include "processing/commands/address_correction.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "processing/text/primitives.h"

#include "tests/support/references.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::LiteralCorrection;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr auto M = Verdict::Accepted;
constexpr auto R = Verdict::Rejected;

// One table row. The written text is checked for rejected rows too, because a rejected line is
// repaired before it is given back: "example..com" as a domain part still becomes "example"
// although the verdict is a rejection.
struct Row {
    const char* shows;
    std::string line;
    std::string written;
    Verdict verdict;
};

// Uses EXPECT and not ASSERT, so one wrong row does not hide the rows after it. The trace is
// scoped to the loop body and names only the current row. Without a third argument the default
// SuffixTexts apply.
void ExpectRows(const std::vector<Row>& rows, const std::vector<std::string>& domains,
                const SuffixTexts& suffixes = {}) {
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.shows) + " [" + row.line + "]");
        const Correction result = CorrectAddress(row.line, domains, suffixes);
        EXPECT_EQ(result.line, row.written);
        EXPECT_EQ(result.verdict, row.verdict);
    }
}

// The order of the steps decides many rows. In "user---@example.com" the "-@" first loses one "-",
// then the remaining "--" goes together with everything before it, which leaves an empty local
// part that is still accepted. In the first row "@@" becomes "@", the local part keeps what
// follows its run ("name") and the domain part keeps what precedes its run ("example"), which has
// no known suffix. The length limits are 20 bytes before the "@" and 30 after it: 26 letters and
// ".com" just pass.
TEST(CorrectAddress, RepairsWithTheBuiltInSuffixes) {
    ExpectRows(
        {
            {"@@ collapsed; runs cut both parts; no known suffix left", "user..name@@example..com", "name@example", R},
            {"trimmed and lower-cased", "  User.Name@Example.COM  ", "user.name@example.com", M},
            {".@ collapsed", "user.@example.com", "user@example.com", M},
            {"@. collapsed", "user@.example.com", "user@example.com", M},
            {"one replacement pass only", "user@..example.com", "user@.example.com", M},
            {".@ takes one dot; a trailing dot of the local part stays", "user..@example.com", "user.@example.com", M},
            {"-@ then the run -- and all before it go", "user---@example.com", "@example.com", M},
            {"a run at the start of the local part", "..user@example.com", "user@example.com", M},
            {"longer runs first", "a..b...c@example.com", "c@example.com", M},
            {"the domain part ends before --", "user@example--mail.com", "user@example", R},
            {"the domain part ends before the earliest run", "user@ex__ample..com", "user@ex", R},
            {"trailing dot stripped", "user@example.com.", "user@example.com", M},
            {"trailing separators of every kind", "user@example.com-_.", "user@example.com", M},
            {"second-level cut", "user@example.com.cnxyz", "user@example.com.cn", M},
            {"three-letter cut in the first suffix cut", "user@example.comxyz", "user@example.com", M},
            {"four-letter cut", "user@example.infoxyz", "user@example.info", M},
            {".com. blocks the cut; the tail has no known suffix", "user@example.com.xyz", "user@example.com.xyz", R},
            {"second cut on a domain that already ends in a suffix", "user@example.cnx.hk", "user@example.cn", M},
            {"the same for .com", "user@example.comx.net", "user@example.com", M},
            {"the first .cn is followed by a dot: no cut", "user@mail.cn.example.com", "user@mail.cn.example.com", M},
            {"no @: the whole line is the domain part", "example.com", "@example.com", M},
            {"a short domain part in the two-letter text", "user@cn", "user@cn", M},
            {"a short domain part in the three-letter text", "user@com", "user@com", M},
            {"one letter that occurs in the two-letter text", "user@c", "user@c", M},
            {"@. collapsed to an empty domain part", "user@.", "user@", R},
            {"@.. leaves one dot, which is stripped", "user@..", "user@", R},
            {"an empty line", "", "@", R},
            {"blanks only", " \t ", "@", R},
            {"no rescan: five @ become two", "a@@@@@example.com", "a@@example.com", M},
            {"a second @ stays in the domain part", "a@b@example.com", "a@b@example.com", M},
            {"local part of 20", "abcdefghijklmnopqrst@example.com", "abcdefghijklmnopqrst@example.com", M},
            {"local part of 21", "abcdefghijklmnopqrstu@example.com", "abcdefghijklmnopqrstu@example.com", R},
            {"domain part of 30", "user@abcdefghijklmnopqrstuvwxyz.com", "user@abcdefghijklmnopqrstuvwxyz.com", M},
            {"domain part of 31", "user@abcdefghijklmnopqrstuvwxyza.com", "user@abcdefghijklmnopqrstuvwxyza.com", R},
            {"leading separators of the local part", "-._user@example.net", "user@example.net", M},
        },
        {});
}

TEST(CorrectAddress, CutsAfterACommonDomain) {
    // The domain part begins with the entry and goes on with "x", so all after "example.net" is
    // dropped.
    ExpectRows({{"the common-domain cut", "user@example.netx.net.cn", "user@example.net", M}}, {"example.net"});
    // The same line without the entry stays whole, which shows that the cut above comes from the
    // list and not from a suffix.
    ExpectRows({{"without the entry, unchanged", "user@example.netx.net.cn", "user@example.netx.net.cn", M}}, {});
    // A dot after the entry means the name goes on with another label, as in "example.net.cn", so
    // the entry must not cut there.
    ExpectRows({{"the entry followed by a dot: no cut", "user@example.net.cn", "user@example.net.cn", M}},
               {"example.net"});
    ExpectRows({{"the cut can leave no known suffix", "user@examplemail.com", "user@example", R}}, {"example"});
    // The line is lower-cased but the entries are not, so an entry with capitals has nothing to
    // match.
    ExpectRows({{"entries are exact: capitals never match", "user@examplemail.com", "user@examplemail.com", M}},
               {"EXAMPLE"});
    // An empty text is a prefix of every domain part; if it were allowed to act, it would cut the
    // whole part away.
    ExpectRows({{"an empty entry never matches", "user@examplemail.com", "user@examplemail.com", M}}, {""});
    // Each entry sees what the entries before it left: the second entry is longer than the cut.
    ExpectRows({{"entries in list order", "user@examplemail.com", "user@example", R}}, {"example", "examplemail"});
}

TEST(CorrectAddress, SuffixTextsAreSearchedCaseSensitively) {
    SuffixTexts capitals;
    // Only this text is replaced; the others keep their defaults. The domain part is already in
    // lower case when its ending is looked up, so ".com" is not found in ".COM".
    capitals.three = ".COM#.NET";
    ExpectRows({{"a text typed in capitals matches nothing", "user@example.com", "user@example.com", R}}, {}, capitals);
    SuffixTexts none{"", "", ""};
    ExpectRows({{"empty texts know no suffix", "user@example.cn", "user@example.cn", R}}, {}, none);
}

TEST(CorrectAddress, LongPartsAreCutTo255AndRejected) {
    const std::string longDomain(300, 'd');
    const Correction domain = CorrectAddress("u@" + longDomain, {}, {});
    EXPECT_EQ(domain.line, "u@" + std::string(255, 'd'));
    EXPECT_EQ(domain.verdict, R);

    // A local part that no step changes keeps its full 300 bytes. With a leading dot to strip, the
    // same letters come out cut to 255.
    const std::string longLocal(300, 'l');
    const Correction untouched = CorrectAddress(longLocal + "@example.com", {}, {});
    EXPECT_EQ(untouched.line, longLocal + "@example.com");
    const Correction cut = CorrectAddress("." + longLocal + "@example.com", {}, {});
    EXPECT_EQ(cut.line, std::string(255, 'l') + "@example.com");
    EXPECT_EQ(cut.verdict, R);
}

TEST(CorrectAddress, AgreesWithTheStepByStepCorrectionOnRandomLines) {
    // Lines from pieces that the steps react to, so that every branch is met many times.
    const std::vector<std::string> pieces{"a",     "B",   "x",   "7",     "@",    "@",   ".",       "-",
                                          "_",     " ",   "\t",  ".com",  ".net", ".cn", ".com.cn", ".info",
                                          ".name", ".tw", ".jp", ".org.", "mail", "qq",  "example", ".biz",
                                          "..",    "--",  "__",  ".hk",   "cn",   "com"};
    // The list mixes entries that begin alike ("qq.com" and "qq.com.cn"), an empty one and one in
    // capitals, so the random lines also meet entries that must not act.
    const std::vector<std::string> domains{"qq.com", "mail.example", "example", "", "QQ.com", "qq.com.cn", "x.cn"};
    const SuffixTexts texts[] = {SuffixTexts{}, SuffixTexts{".cn#.tv", ".COM#.net", ""},
                                 SuffixTexts{"c", "om", "fo#.na"}};
    // One corrector for each pair of texts and list, kept across lines, as in a pass: what it
    // remembers of earlier lines must never change a later one.
    std::vector<std::unique_ptr<AddressCorrector>> correctors;
    // 24 is the least common multiple of the 3 texts and the 8 list lengths (0 to 7 entries). So i
    // % 24 picks the corrector built with the same texts and list as line i: for i = 29 it is
    // number 5, and both give remainder 2 by 3 and 5 by 8. Changing the number of texts or domains
    // means changing 24 as well.
    for (int i = 0; i < 24; ++i) {
        const std::vector<std::string> list(domains.begin(), domains.begin() + (i % 8));
        correctors.push_back(std::make_unique<AddressCorrector>(list, texts[i % 3]));
    }
    // The fixed seed makes a failing line come back on the next run.
    std::mt19937 rng(7);
    // Reused for all lines, so Correct has to replace the old content and not append to it.
    std::string written;
    for (int i = 0; i < 40000; ++i) {
        std::string line;
        const int count = std::uniform_int_distribution<int>(0, 14)(rng);
        for (int k = 0; k < count; ++k) {
            line += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
        }
        const SuffixTexts& suffixes = texts[i % 3];
        const std::vector<std::string> list(domains.begin(), domains.begin() + (i % 8));
        SCOPED_TRACE("[" + line + "]");
        const Correction expected = LiteralCorrection(line, list, suffixes);
        const Verdict verdict = correctors[static_cast<std::size_t>(i % 24)]->Correct(line, written);
        // ASSERT ends the test at the first difference, as a corrector that went wrong once could
        // make later lines fail for the same cause.
        ASSERT_EQ(written, expected.line);
        ASSERT_EQ(verdict, expected.verdict);
    }
}

TEST(CorrectAddress, SeesSeparatorPairsWhereverTheyStandInTheLine) {
    // A line is looked at sixteen bytes at a time, the last step over the line's last sixteen
    // and a short line padded: a pair that calls for a repair must be seen at every place, in
    // lines that have a clean address elsewhere or none.
    const std::vector<std::string> pairs{"@.", ".@", "@@", "-@", "@_", "_@", "..", "--", "__", ".-", "a@"};
    const std::string bases[] = {"abcdefghijklmnopqrstuvwxyz0123456789abcdefgh",
                                 "ab.cd@ef-gh.com.cn.qq.com_xy.net.jp.tw.hk"};
    const std::vector<std::string> list{"qq.com"};
    AddressCorrector corrector(list, SuffixTexts{});
    std::string written;
    for (const std::string& base : bases) {
        for (std::size_t length = 2; length <= 40; ++length) {
            for (const std::string& pair : pairs) {
                for (std::size_t at = 0; at + 2 <= length; ++at) {
                    std::string line = base.substr(0, length);
                    line.replace(at, 2, pair);
                    SCOPED_TRACE("[" + line + "]");
                    const Correction expected = LiteralCorrection(line, list, SuffixTexts{});
                    ASSERT_EQ(corrector.Correct(line, written), expected.verdict);
                    ASSERT_EQ(written, expected.line);
                }
            }
        }
    }
}

TEST(CorrectAddress, CommonDomainCutAgreesWithTheListWalkForNestedAndRepeatedEntries) {
    // Entries that are prefixes of one another, repeated, and followed by "." in the domain
    // part: the cut finds the acting entries by the part's prefixes and must act as walking the
    // whole list in order does. Each random list is drawn from entries that begin the same way.
    const std::vector<std::string> entries{"a", "ab",  "abc",   "ab.c", "abcd", "abcd.e",  "abc.ab",
                                           "b", "a.b", "abcde", "ab.",  "abx",  "abcd.ex", ""};
    // The tails beginning with a dot make an entry end right before a ".", where it must not cut.
    // The letter tails make it end inside a label, where it must: with the list "abcd", "ab" the
    // part "abcdex.com" is cut to "abcd" and then to "ab".
    const std::vector<std::string> tails{"a", "b", "c", "d", "e", "x", ".", ".ab", ".c", "abcd", ".com", ".cn"};
    std::mt19937 rng(31);
    std::string written;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> list;
        const int length = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int i = 0; i < length; ++i) {
            list.push_back(entries[std::uniform_int_distribution<std::size_t>(0, entries.size() - 1)(rng)]);
        }
        // Each of the 400 lists gets one corrector for its 50 lines, so whatever it prepares from
        // the list is used repeatedly.
        AddressCorrector corrector(list, SuffixTexts{});
        for (int line = 0; line < 50; ++line) {
            std::string domain;
            const int pieces = std::uniform_int_distribution<int>(1, 8)(rng);
            for (int k = 0; k < pieces; ++k) {
                domain += tails[std::uniform_int_distribution<std::size_t>(0, tails.size() - 1)(rng)];
            }
            const std::string text = "u@" + domain;
            SCOPED_TRACE("[" + text + "] round " + std::to_string(round));
            const Correction expected = LiteralCorrection(text, list, SuffixTexts{});
            const Verdict verdict = corrector.Correct(text, written);
            ASSERT_EQ(written, expected.line);
            ASSERT_EQ(verdict, expected.verdict);
        }
    }
}

TEST(AddressCorrection, EmptyInputGivesOneLineAt) {
    TempDir dir;
    // The third input is written as two literals because a hex escape takes all hex digits that
    // follow it: in one literal the "a" of the address would become part of the escape.
    const struct {
        std::string input;
        std::optional<CtrlZStop> ctrlZ;
    } rows[] = {{"", {}},
                {"\r\n", {}},
                {"\x1A"
                 "a@example.com",
                 CtrlZStop{1, 14}}};
    for (const auto& [input, ctrlZ] : rows) {
        SCOPED_TRACE(::testing::PrintToString(input));
        WriteBytes(dir.File("in.txt"), input);
        const PassFiles files{dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")};
        EXPECT_EQ(AddressCorrection(files, {}, {}), (PassCounts{1, 0, 1, ctrlZ}));
        EXPECT_EQ(ReadBytes(files.match), "");
        EXPECT_EQ(ReadBytes(files.reject), "@\r\n");
    }
}

TEST(AddressCorrection, WritesRepairedLinesInOrderAndCallsBackAfterOpening) {
    TempDir dir;
    // The three lines end with LF, with CR LF and with the end of the file, and the outputs must
    // have CR LF after each. The last one loses "garbage" by the cut after ".com".
    WriteBytes(dir.File("in.txt"), "A.@Example.COM\nbad\r\nuser@mail.example.comgarbage");
    WriteBytes(dir.File("m.txt"), "earlier results");
    const PassFiles files{dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")};
    // Proves that the callback ran; without it the checks inside could be skipped unnoticed.
    bool opened = false;
    const PassCounts counts = AddressCorrection(files, {}, {}, [&] {
        opened = true;
        // Until the pass has succeeded the outputs are as they were.
        EXPECT_EQ(ReadBytes(files.match), "earlier results");
        EXPECT_FALSE(testing::Exists(files.reject));
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(counts, (PassCounts{3, 2, 1, {}}));
    EXPECT_EQ(ReadBytes(files.match), "a@example.com\r\nuser@mail.example.com\r\n");
    EXPECT_EQ(ReadBytes(files.reject), "@bad\r\n");
}

}  // namespace
}  // namespace quillmere
