// Inputs as real-world programs save them: byte-order marks, UTF-16, NUL bytes, a closing
// Ctrl-Z and old Mac line ends, as each command reads them; and the outputs of a run, which
// change only when the run succeeds.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "processing/commands/batch_pass.h"
#include "processing/commands/command_table.h"
#include "processing/commands/domain_split.h"
#include "processing/commands/format_screen.h"
#include "processing/files/line_file.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::Files;
using testing::FilesIn;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// UTF-8 text (BMP characters and one outside it) as UTF-16 of either byte order, with its mark.
std::string Utf16(const std::u16string& text, bool little) {
    // The mark is U+FEFF written in the chosen byte order.
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        // Each 16-bit unit is split on its own, so a surrogate pair keeps its order and just the
        // bytes within a unit are swapped. U+1F600 is D83D DE00, which gives 3D D8 00 DE in little
        // endian.
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// Both constants must hold the same text, because the rows made from them are checked against the
// same results. The third line starts with U+1F600, which needs a surrogate pair in UTF-16.
const std::string kUtf8List = "A@Example.com\r\n张三@例子.com\r\n\xF0\x9F\x98\x80@x.cn\r\nbad line\r\n";
const std::u16string kUtf16List = u"A@Example.com\r\n张三@例子.com\r\n\U0001F600@x.cn\r\nbad line\r\n";

// Collects the lines without their breaks and with their letter case kept. A tiny buffer makes the
// reader refill in the middle of a character or a line break.
std::vector<std::string> FileLines(const std::string& path, std::size_t bufferSize = 256 * 1024) {
    LineReader reader(TextSource(FileSource(path)), ReadCase::AsIs, bufferSize);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) {
        lines.emplace_back(reader.ReadLine());
    }
    return lines;
}

TEST(TextInput, EveryEncodingOfAListGivesTheSameResults) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"UTF-8", kUtf8List},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + kUtf8List},
        {"UTF-16 little endian (Notepad's Unicode)", Utf16(kUtf16List, true)},
        {"UTF-16 big endian", Utf16(kUtf16List, false)},
    };
    // Filled by the first row and then used as the reference for the others.
    Files splitFiles;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteBytes(dir.File("in.txt"), row.bytes);
        EXPECT_EQ(FileLines(dir.File("in.txt")),
                  (std::vector<std::string>{"A@Example.com", "张三@例子.com", "\xF0\x9F\x98\x80@x.cn", "bad line"}));
        // Lines that end inside a UTF-16 character or pair are put together again.
        EXPECT_EQ(FileLines(dir.File("in.txt"), 1).size(), 4U);

        const PassFiles files{dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")};
        // Of four lines one matches and three are rejected. The match is written in lower case,
        // while rejected lines keep their text; both outputs are UTF-8 without a mark, whatever
        // the input was.
        EXPECT_EQ(FormatScreen(files), (PassCounts{4, 1, 3, {}}));
        EXPECT_EQ(ReadBytes(files.match), "a@example.com\r\n");
        EXPECT_EQ(ReadBytes(files.reject), "张三@例子.com\r\n\xF0\x9F\x98\x80@x.cn\r\nbad line\r\n");

        // The split gets a folder of its own so that FilesIn sees nothing but its outputs. It is
        // removed at the end of each row, which keeps files of one row out of the next comparison.
        std::filesystem::create_directory(dir.File("split"));
        EXPECT_EQ(DomainSplit({files.input, dir.File("split/l.txt"), dir.File("split/r.txt")}, {"x.cn"}),
                  (SplitCounts{4, 1, 3}));
        if (splitFiles.empty()) {
            splitFiles = FilesIn(dir.File("split"));
        }
        EXPECT_EQ(FilesIn(dir.File("split")), splitFiles);
        std::filesystem::remove_all(dir.File("split"));
    }
    // The name is made from the l of l.txt, the domain and the number of lines in the file, here
    // one.
    EXPECT_EQ(splitFiles.at("l_x.cn_1.txt"), "\xF0\x9F\x98\x80@x.cn\r\n");
}

TEST(TextInput, DamagedUtf16KeepsEveryLine) {
    TempDir dir;
    // A lone low surrogate, a high surrogate followed by a letter, and an odd last byte.
    std::string bytes = Utf16(u"a\xDC00\r\n\xD800z\r\nb", true) + "c";
    WriteBytes(dir.File("in.txt"), bytes);
    // Each broken piece becomes U+FFFD, which is EF BF BD, and the characters around it survive.
    // The z after the lone high surrogate is not swallowed as its second half, and the single byte
    // left after b still yields a character.
    EXPECT_EQ(FileLines(dir.File("in.txt")),
              (std::vector<std::string>{"a\xEF\xBF\xBD", "\xEF\xBF\xBDz", "b\xEF\xBF\xBD"}));
}

TEST(TextInput, OnlyALeadingMarkIsDropped) {
    TempDir dir;
    // The first two bytes of a UTF-8 mark, a full mark inside a line and the first byte of a
    // UTF-16 mark are all plain content, so the line equals the input.
    for (const std::string& bytes : {std::string("\xEF\xBB"), std::string("x\xEF\xBB\xBFy"), std::string("\xFF")}) {
        WriteBytes(dir.File("in.txt"), bytes);
        EXPECT_EQ(FileLines(dir.File("in.txt")), std::vector<std::string>{bytes});
    }
}

TEST(TextInput, TheSplitKeepsLinesWithNulBytes) {
    TempDir dir;
    // The length is given because of the NUL bytes: 8 + 10 + 8 + 3 + 8 = 37. The first three lines
    // belong to x.cn and make up the 26 bytes expected in its file; the last two make up the 11
    // bytes of the rest.
    const std::string input("a@x.cn\r\nb\0c@x.cn\r\nd@x.cn\r\n\0\r\ne@y.cn\r\n", 37);
    WriteBytes(dir.File("in.txt"), input);
    EXPECT_EQ(DomainSplit({dir.File("in.txt"), dir.File("l.txt"), dir.File("r.txt")}, {"x.cn"}),
              (SplitCounts{5, 3, 2}));
    EXPECT_EQ(ReadBytes(dir.File("l_x.cn_3.txt")), std::string("a@x.cn\r\nb\0c@x.cn\r\nd@x.cn\r\n", 26));
    EXPECT_EQ(ReadBytes(dir.File("r.txt")), std::string("\0\r\ne@y.cn\r\n", 11));
}

TEST(TextInput, ACtrlZThatEndsTheInputIsReported) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"),
               "a@x.cn\r\nb@x.cn\r\n\x1A"
               "c@x.cn\r\nd\r\n");
    const PassCounts counts = FormatScreen({dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(counts, (PassCounts{2, 2, 0, CtrlZStop{3, 12}}));
    // Inside a line it is an ordinary byte and nothing is reported.
    WriteBytes(dir.File("in.txt"), "a\x1A@x.cn\r\n");
    EXPECT_EQ(FormatScreen({dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")}), (PassCounts{1, 1, 0, {}}));
}

// A run of a command of the table on `input`, given as its only input file, beside a
// suppression list that names b@163.com.
CommandResult RunByTable(const Command& command, const std::string& input) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), input);
    WriteBytes(dir.File("list.txt"), "b@163.com\r\n");
    CommandArgs args;
    args.files.push_back({dir.File("in.txt")});
    for (std::size_t i = 1; i < command.files.size(); ++i) {
        const bool list = command.files[i].dialog == DialogRole::SuppressionLists;
        args.files.push_back({dir.File(list ? "list.txt" : "out" + std::to_string(i) + ".txt")});
    }
    for (const CommandOption& option : command.options) {
        args.options.emplace_back(option.defaultValue == nullptr ? std::optional<std::string>()
                                                                 : std::optional<std::string>(option.defaultValue));
    }
    args.domains = [] { return std::vector<std::string>{"qq.com", "163.com", "126.com"}; };
    args.suffixes = [] { return SuffixTexts{}; };
    args.threads = 1;
    return command.run(args);
}

TEST(TextInput, EachCommandReadsLoneCrsAndCtrlZByItsOwnRule) {
    // Three lines between lone CRs (old Mac line ends): the first commands read one line, drop
    // the CRs and say how many; the others read three lines.
    const std::string loneCrs = "a@qq.com\rb@163.com\rc@126.com\n";
    // A Ctrl-Z where a line begins ends the first commands' input, and is a byte of its line
    // for the others.
    const std::string ctrlZ =
        "a@qq.com\r\n\x1A"
        "b@163.com\r\n";
    // A Ctrl-Z that is the last byte: dropped by the others, after its line or in it.
    const std::string lastCtrlZ = "a@qq.com\r\nb@163.com\r\n\x1A";
    const std::string lastCtrlZInALine = "a@qq.com\r\nb@163.com\x1A";
    const struct {
        const char* command;
        const std::string& input;
        std::vector<std::int64_t> counts;
        std::int64_t loneCrsDropped;
        std::optional<CtrlZStop> ctrlZ;
    } rows[] = {
        {"format", loneCrs, {1, 1, 0}, 2, {}},
        {"format", ctrlZ, {1, 1, 0}, 0, CtrlZStop{2, 12}},
        {"format", lastCtrlZ, {2, 2, 0}, 0, CtrlZStop{3, 1}},
        {"format", lastCtrlZInALine, {2, 1, 1}, 0, {}},
        {"correct", loneCrs, {1, 1, 0}, 2, {}},
        {"correct", ctrlZ, {1, 1, 0}, 0, CtrlZStop{2, 12}},
        {"correct", lastCtrlZ, {2, 2, 0}, 0, CtrlZStop{3, 1}},
        {"common", loneCrs, {1, 0, 1}, 2, {}},
        {"common", ctrlZ, {1, 1, 0}, 0, CtrlZStop{2, 12}},
        {"common", lastCtrlZ, {2, 2, 0}, 0, CtrlZStop{3, 1}},
        // The split has always broken lines at a lone CR and kept a Ctrl-Z as a byte.
        {"split", loneCrs, {3, 3, 0}, 0, {}},
        {"split", ctrlZ, {2, 2, 0}, 0, {}},
        {"dedup", loneCrs, {3, 3, 0}, 0, {}},
        {"dedup", ctrlZ, {2, 2, 0}, 0, {}},
        {"dedup", lastCtrlZ, {2, 2, 0}, 0, {}},
        {"dedup", lastCtrlZInALine, {2, 2, 0}, 0, {}},
        {"suppress", loneCrs, {3, 2, 1}, 0, {}},
        // (A key leaves out bytes below 33 at either end, the Ctrl-Z among them.)
        {"suppress", ctrlZ, {2, 1, 1}, 0, {}},
        {"suppress", lastCtrlZInALine, {2, 1, 1}, 0, {}},
        {"extract", loneCrs, {3, 3}, 0, {}},
        {"extract", ctrlZ, {2, 2}, 0, {}},
        {"extract", lastCtrlZ, {2, 2}, 0, {}},
        {"clean", loneCrs, {3, 3, 0}, 0, {}},
        {"clean", lastCtrlZ, {2, 2, 0}, 0, {}},
        {"clean", lastCtrlZInALine, {2, 2, 0}, 0, {}},
        {"stats", loneCrs, {3, 3, 0}, 0, {}},
        {"stats", ctrlZ, {2, 2, 0}, 0, {}},
        {"stats", lastCtrlZInALine, {2, 2, 0}, 0, {}},
    };
    for (const auto& row : rows) {
        const Command* command = FindCommand(row.command);
        if (command == nullptr) {
            continue;  // a build without the cleaning pass
        }
        SCOPED_TRACE(std::string(row.command) + " on " + ::testing::PrintToString(row.input));
        const CommandResult result = RunByTable(*command, row.input);
        EXPECT_EQ(result.counts, row.counts);
        EXPECT_EQ(result.loneCrsDropped, row.loneCrsDropped);
        EXPECT_EQ(result.endedAtCtrlZ, row.ctrlZ);
    }
}

TEST(OutputRule, AFailedRunLeavesEveryFileAsItWas) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@x.cn\r\nb@y.zz\r\n");
    // This existing file is named as the first output below, while the folder "no" of the second
    // output does not exist.
    WriteBytes(dir.File("keep.txt"), "earlier results\r\n");
    // The second output cannot be made: the first, which exists, keeps its bytes, and no
    // temporary file stays behind.
    EXPECT_THROW(FormatScreen({dir.File("in.txt"), dir.File("keep.txt"), dir.File("no/r.txt")}), IoError);
    EXPECT_EQ(FilesIn(dir.Path()), (Files{{"in.txt", "a@x.cn\r\nb@y.zz\r\n"}, {"keep.txt", "earlier results\r\n"}}));
}

TEST(OutputRule, AReplacedFileKeepsItsModeAndALinkKeepsPointingAtIt) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@x.cn\r\n");
    WriteBytes(dir.File("private.txt"), "old");
    ::chmod(dir.File("private.txt").c_str(), 0600);
    std::filesystem::create_directory(dir.File("real"));
    WriteBytes(dir.File("real/target.txt"), "old");
    std::filesystem::create_symlink(dir.File("real/target.txt"), dir.File("link.txt"));
    // The target does not exist yet, so this link dangles until the second run writes through it.
    std::filesystem::create_symlink(dir.File("real/new.txt"), dir.File("dangling.txt"));

    // The one input line matches, so private.txt receives it and the reject output behind link.txt
    // ends up empty.
    FormatScreen({dir.File("in.txt"), dir.File("private.txt"), dir.File("link.txt")});
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("private.txt").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions with the set-id and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    EXPECT_EQ(ReadBytes(dir.File("private.txt")), "a@x.cn\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.txt")));
    EXPECT_EQ(ReadBytes(dir.File("real/target.txt")), "");

    // The output has to be created where the link points; a file put in place of the link itself
    // would fail the next check.
    FormatScreen({dir.File("in.txt"), dir.File("dangling.txt"), dir.File("r.txt")});
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("dangling.txt")));
    EXPECT_EQ(ReadBytes(dir.File("real/new.txt")), "a@x.cn\r\n");
}

}  // namespace
}  // namespace quillmere
