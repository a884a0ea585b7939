#include "processing/commands/format_screen.h"

#include <gtest/gtest.h>

#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ErrorOf;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The rows pin down a rule that looks only at the two ends of a line. In "x.cn" the lead is x and
// the last three bytes are ".cn", so it passes; ".com" has a listed tail but its lead is the dot,
// so it fails.
TEST(CheckFormat, SortsByLeadAndTail) {
    struct Row {
        const char* why;
        std::string line;
        Verdict verdict;
        std::string written;
    };
    const auto A = Verdict::Accepted;
    const auto R = Verdict::Rejected;
    const Row rows[] = {
        {"lower-cased; lead u; tail .com", "User@Example.COM", A, "user@example.com"},
        {"tail .cn", "user@example.cn", A, "user@example.cn"},
        {".info is not listed and 'info' has no dot", "user@example.info", R, "user@example.info"},
        {".co is not in the list", "user@example.co", R, "user@example.co"},
        {"no @ is needed", "userexample.com", A, "userexample.com"},
        {"nothing between lead and tail is looked at", "a@@b..c@example.net", A, "a@@b..c@example.net"},
        {"the shortest form that passes", "x.cn", A, "x.cn"},
        {"the lead is a dot", ".com", R, ".com"},
        {"_ is not a lead character", "_user@example.com", R, "_user@example.com"},
        {"no trimming: the lead is a blank", " user@example.com", R, " user@example.com"},
        {"both tails end in the blank", "user@example.com ", R, "user@example.com "},
        {"a digit leads", "9user@example.org", A, "9user@example.org"},
        {"tails are the whole line", "abc", R, "abc"},
        {"an empty line", "", R, ""},
        {"a suffix alone after one lead", "a.tw", A, "a.tw"},
        {"the four-letter tail .biz", "shop@example.BIZ", A, "shop@example.biz"},
        {"double-byte lead is rejected, its A-Z bytes lowered",
         "\xB0"
         "A@example.com",
         R,
         "\xB0"
         "a@example.com"},
        {"upper-case lead", "Z@example.gov", A, "z@example.gov"},
    };
    // One scratch string serves all rows, so the rows also show that nothing from an earlier line
    // leaks into a later text: the empty line comes after "abc" and must still give "".
    std::string scratch;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const StepResult result = CheckFormat(row.line, scratch);
        EXPECT_EQ(result.verdict, row.verdict);
        // Lower-casing does not depend on the verdict: the rejected double-byte row has its A
        // lowered too.
        EXPECT_EQ(result.text, row.written);
    }
}

TEST(FormatScreen, WritesLowerCasedLinesInInputOrder) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "A@example.COM\n_bad@example.com\r\nb@example.c\rN\n\nlast@example.net");
    const PassFiles files{dir.File("in.txt"), dir.File("match.txt"), dir.File("reject.txt")};
    const PassCounts counts = FormatScreen(files);
    EXPECT_EQ(counts, (PassCounts{5, 3, 2, {}, 1}));  // the CR of "c\rN" dropped
    EXPECT_EQ(ReadBytes(files.match), "a@example.com\r\nb@example.cn\r\nlast@example.net\r\n");
    EXPECT_EQ(ReadBytes(files.reject), "_bad@example.com\r\n\r\n");
}

TEST(FormatScreen, EmptyInputGivesTwoEmptyFiles) {
    TempDir dir;
    // The second input begins with Ctrl-Z, so no line is read, yet the stop is reported. Its 16 is
    // 1 byte for Ctrl-Z, 13 for the address and 2 for CR LF.
    const struct {
        std::string input;
        std::optional<CtrlZStop> ctrlZ;
    } rows[] = {{"", {}},
                {"\x1A"
                 "a@example.com\r\n",
                 CtrlZStop{1, 16}}};
    for (const auto& [input, ctrlZ] : rows) {
        WriteBytes(dir.File("in.txt"), input);
        // Old content must go even when the pass has no line to write.
        WriteBytes(dir.File("match.txt"), "old");
        const PassFiles files{dir.File("in.txt"), dir.File("match.txt"), dir.File("reject.txt")};
        EXPECT_EQ(FormatScreen(files), (PassCounts{0, 0, 0, ctrlZ}));
        EXPECT_EQ(ReadBytes(files.match), "");
        EXPECT_EQ(ReadBytes(files.reject), "");
    }
}

TEST(FormatScreen, FailuresFollowTheOrderOfOpening) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@example.com\r\n");
    const auto run = [](const PassFiles& files) { return ErrorOf<IoError>([&] { FormatScreen(files); }); };
    // A missing input creates nothing.
    EXPECT_EQ(run({dir.File("missing.txt"), dir.File("m1.txt"), dir.File("r1.txt")}), "File not found");
    EXPECT_FALSE(testing::Exists(dir.File("m1.txt")));
    EXPECT_FALSE(testing::Exists(dir.File("r1.txt")));
    // A match file in a missing folder creates nothing either.
    EXPECT_EQ(run({dir.File("in.txt"), dir.File("no/m.txt"), dir.File("r2.txt")}), "Invalid filename");
    EXPECT_FALSE(testing::Exists(dir.File("r2.txt")));
    // A reject file that cannot be made leaves an empty match file.
    EXPECT_EQ(run({dir.File("in.txt"), dir.File("m3.txt"), dir.File("no/r.txt")}), "Invalid filename");
    EXPECT_EQ(ReadBytes(dir.File("m3.txt")), "");
    // The input chosen as either output, or one file as both, is refused and keeps its bytes.
    EXPECT_EQ(run({dir.File("in.txt"), dir.File("in.txt"), dir.File("r4.txt")}), "I/O error 16");
    EXPECT_EQ(run({dir.File("in.txt"), dir.File("m5.txt"), dir.File("in.txt")}), "I/O error 16");
    // Here the clash is between the two outputs; the input is not involved.
    EXPECT_EQ(run({dir.File("in.txt"), dir.File("both.txt"), dir.File("both.txt")}), "I/O error 16");
    EXPECT_EQ(ReadBytes(dir.File("in.txt")), "a@example.com\r\n");
    // A disk that fills up is reported, not a success.
    EXPECT_EQ(run({dir.File("in.txt"), "/dev/full", dir.File("r6.txt")}), "I/O error 28");
}

}  // namespace
}  // namespace quillmere
