/*
 * Checks the loading and saving of whole lists and memo texts. Loading turns bytes into lines,
 * where CR, LF and CR LF each count as one break and a NUL ends the text; saving turns entries
 * back into lines with CR LF. The tests compare the lists in memory or the bytes on disk, and the
 * messages of the errors when a file cannot be opened, created or written.
 */
#include "processing/files/list_file.h"

#include <gtest/gtest.h>

#include "processing/files/line_file.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ErrorOf;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Lines = std::vector<std::string>;

Lines ListLinesOf(std::string_view text) {
    Lines lines;
    // The callback gets a view, so each line is copied to outlast the call.
    ForEachListLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(ListLines, EveryBreakKindEndsALine) {
    struct Row {
        const char* name;
        std::string_view text;
        Lines expected;
    };
    // Unlike in the line reader, a lone CR is a break here, so "a\n\rb" gives an empty line
    // between a and b.
    const Row rows[] = {
        {"empty", "", {}},
        {"lone CR, lone LF, CR LF", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"LF CR counts as two", "a\n\rb", {"a", "", "b"}},
        {"a final break adds nothing", "a\r\n", {"a"}},
        {"two final breaks add one empty line", "a\r\n\r\n", {"a", ""}},
        {"Ctrl-Z is a byte",
         "a\x1A"
         "b",
         {"a\x1A"
          "b"}},
        {"only a break", "\r\n", {""}},
        {"many lone CRs", "\r\r\r", {"", "", ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ListLinesOf(row.text), row.expected);
    }
}

TEST(ListLoadFile, StopsAtTheFirstNul) {
    TempDir dir;
    WriteBytes(dir.File("list.txt"), std::string("a\rb\nc\0d\r\n", 10));
    Lines list{"old"};
    ListLoadFile(list, dir.File("list.txt"));
    // The old entry is replaced, and "c" counts as a line although the NUL, not a break, ends it.
    EXPECT_EQ(list, (Lines{"a", "b", "c"}));
}

TEST(ListLoadFile, AMissingFileLeavesTheListAlone) {
    TempDir dir;
    Lines list{"old"};
    EXPECT_EQ(ErrorOf([&] { ListLoadFile(list, dir.File("missing.txt")); }),
              "Cannot open file " + dir.File("missing.txt"));
    // The failed open must come before the list is cleared.
    EXPECT_EQ(list, (Lines{"old"}));
}

TEST(MemoText, BreaksBecomeCrLfAndNulEndsTheText) {
    EXPECT_EQ(MemoTextFromBytes("a\rb\nc\r\nd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(MemoTextFromBytes("a\n\r"), "a\r\n\r\n");
    EXPECT_EQ(MemoTextFromBytes(std::string_view("a\r\n\0b", 5)), "a\r\n");
}

TEST(MemoEntries, LastEmptyLineIsNoEntryAndEntriesAreCut) {
    EXPECT_EQ(MemoEntries(""), Lines{});
    EXPECT_EQ(MemoEntries("a\r\nb\r\n"), (Lines{"a", "b"}));
    EXPECT_EQ(MemoEntries("a\r\n\r\nb"), (Lines{"a", "", "b"}));
    // Only the empty piece after the last break is left out; the empty line before it remains an
    // entry.
    EXPECT_EQ(MemoEntries("a\r\n\r\n"), (Lines{"a", ""}));
    const std::string longEntry(5000, 'x');
    // The 904 bytes beyond 4096 are dropped and do not spill into an entry of their own, so "y" is
    // second.
    EXPECT_EQ(MemoEntries(longEntry + "\r\ny"), (Lines{std::string(4096, 'x'), "y"}));
}

TEST(ListSaveFile, EveryEntryEndsWithCrLf) {
    TempDir dir;
    ListSaveFile({"a", "", "b"}, dir.File("out.txt"));
    EXPECT_EQ(ReadBytes(dir.File("out.txt")), "a\r\n\r\nb\r\n");
    ListSaveFile({}, dir.File("out.txt"));
    EXPECT_EQ(ReadBytes(dir.File("out.txt")), "");
    // A text is saved as it stands, with no break added at the end.
    TextSaveFile("a\r\nb", dir.File("memo.txt"));
    EXPECT_EQ(ReadBytes(dir.File("memo.txt")), "a\r\nb");
}

TEST(ListSaveFile, ReportsCreateAndWriteFailures) {
    TempDir dir;
    EXPECT_EQ(ErrorOf([&] { ListSaveFile({"a"}, dir.File("no/folder.txt")); }),
              "Cannot create file " + dir.File("no/folder.txt"));
    // The device can be opened, so the failure comes at the write and has the other message.
    EXPECT_EQ(ErrorOf([] { ListSaveFile({"a"}, "/dev/full"); }), "Stream write error");
}

TEST(ListSaveFile, NeverOverwritesAFileOpenHere) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "x\r\n");
    // The loaded file must stay alive during the save, since it is what marks the file as open.
    const LoadedFile input(dir.File("in.txt"));
    EXPECT_THROW(ListSaveFile({"y"}, dir.File("in.txt")), Error);
    EXPECT_EQ(ReadBytes(dir.File("in.txt")), "x\r\n");
}

}  // namespace
}  // namespace quillmere
