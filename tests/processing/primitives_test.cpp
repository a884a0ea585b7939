/*
 * Pins the text primitives to exact results at their edges by comparing literal inputs with
 * literal outputs. Two conventions meet here: positions in a text count from 1 with 0 for no
 * match, while list indexes count from 0 with -1 for no match. The loops name the case at hand
 * through SCOPED_TRACE, so a failing row can be told from its neighbours. Refusals are checked
 * through ErrorOf by their whole message, which makes the wording part of the contract.
 */
#include "processing/text/primitives.h"

#include <gtest/gtest.h>

#include "processing/platform/errors.h"
#include "tests/support/error_of.h"

namespace quillmere {
namespace {

using testing::ErrorOf;

// A start below 1 counts as 1 and does not use up any of the count: start -5 with count 3 still
// gives "abc". The INT64 rows demand that start plus count is never computed in a way that
// overflows.
TEST(SubText, EdgesOfStartAndCount) {
    struct Row {
        const char* name;
        std::string_view s;
        TextPos start;
        TextPos count;
        std::string_view expected;
    };
    const Row rows[] = {
        {"start 0 keeps the count", "abcdef", 0, 3, "abc"},
        {"start -1 keeps the count", "abcdef", -1, 3, "abc"},
        {"start -5 keeps the count", "abcdef", -5, 3, "abc"},
        {"short text below start 1", "ab", -1, 3, "ab"},
        {"start past the end", "abc", 4, 1, ""},
        {"negative count", "abc", 2, -1, ""},
        {"zero count", "abc", 2, 0, ""},
        {"count past the end", "abc", 2, 100, "bc"},
        {"empty text", "", -3, 5, ""},
        {"empty text at 1", "", 1, 1, ""},
        {"last three of a long text", "abcdef", 4, 3, "def"},
        {"last three of a short text", "ab", 0, 3, "ab"},
        {"huge count", "abc", 1, INT64_MAX, "abc"},
        {"huge negative start", "abc", INT64_MIN, 2, "ab"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SubText(row.s, row.start, row.count), row.expected);
    }
}

// The sought text comes first. An empty one gives 0, unlike std::string_view::find, which would
// match it at the beginning.
TEST(FindText, PositionsAreOneBasedAndExact) {
    EXPECT_EQ(FindText("", "abc"), 0);
    EXPECT_EQ(FindText("a", ""), 0);
    EXPECT_EQ(FindText("c", "abcabc"), 3);
    EXPECT_EQ(FindText("AB", "ab"), 0);
    EXPECT_EQ(FindText("abcd", "abc"), 0);
    EXPECT_EQ(FindText("bc", "abcabc"), 2);
    EXPECT_EQ(FindText(std::string_view("\0b", 2), std::string_view("a\0b", 3)), 2);
}

TEST(LowerAscii, OnlyCapitalLettersChange) {
    // "@", "[", "`" and "{" border the letter ranges. 0xC0 and 0xD6 are capitals in Latin-1, so
    // lowering by locale could change them.
    const std::string in = "AZaz09@.-_[`{\x80\xC0\xD6\xFF";
    EXPECT_EQ(LowerAscii(in), "azaz09@.-_[`{\x80\xC0\xD6\xFF");
    // The second byte of a double-byte character in A-Z is lowered too.
    EXPECT_EQ(LowerAscii("\xB0"
                         "A"),
              "\xB0"
              "a");
}

TEST(TrimText, DropsControlBytesAndBlanksOnly) {
    EXPECT_EQ(TrimText(std::string_view(" \t\0\r\n", 5)), "");
    EXPECT_EQ(TrimText("  a b  "), "a b");
    // 0x7F stays although it is a control byte. 0x80 stays too, which a comparison with the blank
    // as signed char would get wrong.
    EXPECT_EQ(TrimText("\x7F"
                       "a\x80"),
              "\x7F"
              "a\x80");
    EXPECT_EQ(TrimText(""), "");
}

TEST(ReplaceAll, SinglePassLeftToRightWithoutRescan) {
    struct Row {
        const char* name;
        std::string_view s, pattern, replacement, expected;
    };
    const Row rows[] = {
        {"three signs", "@@@", "@@", "@", "@@"},
        {"four signs", "@@@@", "@@", "@", "@@"},
        {"five signs", "x@@@@@y", "@@", "@", "x@@@y"},
        {"empty pattern", "abc", "", "x", "abc"},
        {"no occurrence", "abc", "@", "x", "abc"},
        {"case is ignored, the rest keeps its case", "aXbxC", "X", "-", "a-b-C"},
        {"letters of the pattern in any case", "FOOfooFoO", "foo", "1", "111"},
        {"replacement is not searched", "aa", "a", "aa", "aaaa"},
        {"empty text", "", "@@", "@", ""},
        {"occurrence at both ends", "@@a@@", "@@", "@", "@a@"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReplaceAll(row.s, row.pattern, row.replacement), row.expected);
    }
    // Five signs hold two pairs and one left over, so the first pass leaves three; the second
    // turns those into two.
    EXPECT_EQ(ReplaceAll(ReplaceAll("x@@@@@y", "@@", "@"), "@@", "@"), "x@@y");
}

TEST(ListIndexOf, WholeEntriesWithoutRegardToCase) {
    const std::vector<std::string> list{".com", "", ".net", ".com"};
    // The first of equal entries wins: 0, not 3.
    EXPECT_EQ(ListIndexOf(list, ".COM"), 0);
    EXPECT_EQ(ListIndexOf(list, ".co"), -1);
    EXPECT_EQ(ListIndexOf(list, ".Net"), 2);
    EXPECT_EQ(ListIndexOf(list, ""), 1);
    EXPECT_EQ(ListIndexOf(std::vector<std::string>{".com"}, ""), -1);
    // Only ASCII letters fold: "@" (64) and "`" (96) stay apart.
    EXPECT_EQ(ListIndexOf(std::vector<std::string>{"@"}, "`"), -1);
}

TEST(DecimalText, WritesAndReadsBack) {
    // The extremes are those of a signed 32-bit integer, although the values are held in 64 bits.
    const std::int64_t values[] = {0, 7, -7, 2147483647, -2147483647 - 1, 1000};
    for (const auto value : values) {
        SCOPED_TRACE(value);
        const std::string text = DecimalText(value);
        EXPECT_EQ(DecimalValue(text), value);
    }
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(-42), "-42");
    EXPECT_EQ(DecimalText(1000), "1000");
}

TEST(DecimalValue, RejectsWhatIsNoInteger) {
    // The whole text must be a number: "12a" is not read as 12, and 2147483648 is one past the
    // largest value.
    const char* const bad[] = {"", "abc", "12a", "2147483648", "1.5", "-"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorOf([&] { DecimalValue(text); }), "'" + std::string(text) + "' is not a valid integer value");
    }
}

// The stop is added when the last byte is above '.' (46): '6' is 54, and 0xBF is 191 only if read
// as unsigned.
TEST(ErrorReportText, AddsAFullStopByTheLastByte) {
    EXPECT_EQ(ErrorReportText("File not found"), "File not found.");
    EXPECT_EQ(ErrorReportText("Done."), "Done.");
    EXPECT_EQ(ErrorReportText(""), "");
    EXPECT_EQ(ErrorReportText("Odd -"), "Odd -");  // '-' is coded below '.'
    EXPECT_EQ(ErrorReportText("I/O error 16"), "I/O error 16.");
    EXPECT_EQ(ErrorReportText("\xC8\xDD\xC1\xBF"), "\xC8\xDD\xC1\xBF.");  // a Chinese last character
}

}  // namespace
}  // namespace quillmere
