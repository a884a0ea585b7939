/*
 * Pins down how text files are read and written line by line, and which errors come out when that
 * fails. The reading tests feed crafted bytes from memory through a reader, asking for the end
 * before each line. The writing tests compare the bytes on disk, before and after Close, since an
 * existing file gets its new content only there. The error tests work on real files and check both
 * the system code and the message of the IoError. Readers and writers open at the same time in one
 * process affect each other: a file that is open in one of them is refused to a new writer until
 * it is closed.
 */
#include "processing/files/line_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <vector>

#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::CaughtError;
using testing::Files;
using testing::FilesIn;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The lines a test-first loop reads from `bytes`.
std::vector<std::string> LinesOf(std::string bytes) {
    LineReader reader(MemorySource(std::move(bytes)));
    std::vector<std::string> lines;
    while (!reader.AtEnd()) {
        // Each line becomes a string of its own, so the vector does not depend on the reader after
        // it moves on.
        lines.emplace_back(reader.ReadLine());
    }
    return lines;
}

TEST(LineReader, SplitsCraftedBytes) {
    using Lines = std::vector<std::string>;
    struct Row {
        const char* name;
        // A std::string, because the NUL row has to give its length; a plain char pointer would
        // end at the zero byte.
        std::string bytes;
        Lines expected;
    };
    // LF alone is the break, and a CR is dropped wherever it stands. So "a\n\rb" gives two lines,
    // not three: the LF ends "a", and the CR vanishes from the front of "b".
    const Row rows[] = {
        {"empty file", "", {}},
        {"one Ctrl-Z", "\x1A", {}},
        {"CR LF after every line", "a\r\nb\r\n", {"a", "b"}},
        {"no break after the last line", "a\r\nb", {"a", "b"}},
        {"LF only", "a\nb\n", {"a", "b"}},
        {"an empty last line", "a\r\n\r\n", {"a", ""}},
        {"a lone CR is dropped, not a break", "a\rb\nc", {"ab", "c"}},
        {"CR CR LF", "a\r\r\nb", {"a", "b"}},
        {"a CR at the very end", "a\r", {"a"}},
        {"Ctrl-Z where a line begins ends the input",
         "a\r\n\x1A"
         "b\r\n",
         {"a"}},
        {"Ctrl-Z inside a line is a byte",
         "a\x1A"
         "b",
         {"a\x1A"
          "b"}},
        {"NUL is a byte", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {"LF alone is an empty line", "\n", {""}},
        {"LF CR", "a\n\rb", {"a", "b"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LinesOf(row.bytes), row.expected);
    }
}

TEST(LineReader, ReadLineAtTheEndGivesTheEmptyText) {
    // The literal is in two pieces because a hex escape takes every hex digit that follows, and a,
    // b and c are hex digits.
    LineReader reader(
        MemorySource("\x1A"
                     "abc"));
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine(), "");
}

TEST(LineReader, LinesLongerThanTheBufferComeWhole) {
    const std::string longLine(3 * 1024 * 1024 + 17, 'x');
    std::string withCr = longLine;
    // Overwrites one x, so the length stays 3145745 bytes; the line read back must be one byte
    // shorter.
    withCr[1000000] = '\r';  // a lone CR deep inside a line
    const auto lines = LinesOf(longLine + "\r\nshort\r\n" + withCr + "\n");
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], longLine);
    EXPECT_EQ(lines[1], "short");
    EXPECT_EQ(lines[2], std::string(longLine).erase(1000000, 1));
}

TEST(LineReader, CrLfSplitAcrossReadsIsOneBreak) {
    // Fills the first read exactly up to the CR, so the LF arrives with the next read.
    const std::string first(256 * 1024 - 1, 'a');
    const auto lines = LinesOf(first + "\r\nb");
    // A CR that was kept because its LF had not arrived yet would show at the end of the first
    // line.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], "b");
}

TEST(LineWriter, EndsEveryLineWithCrLf) {
    TempDir dir;
    const std::string path = dir.File("out.txt");
    const std::string longLine(600 * 1024, 'y');
    {
        LineWriter writer(path);
        writer.WriteLine("a");
        writer.WriteLine("");
        writer.WriteLine(longLine);
        // The explicit length carries the NUL into the file; with the CR LF this line takes 5
        // bytes.
        writer.WriteLine(std::string_view("b\0c", 3));
        writer.Close();
    }
    EXPECT_EQ(ReadBytes(path), "a\r\n\r\n" + longLine + "\r\n" + std::string("b\0c\r\n", 5));
}

TEST(LineWriter, AnExistingFileChangesOnlyWhenTheWriterCloses) {
    TempDir dir;
    const std::string path = dir.File("out.txt");
    WriteBytes(path, "old content");
    {
        LineWriter abandoned(path);
        abandoned.WriteLine(std::string(300 * 1024, 'x'));  // more than a buffer: bytes reach the disk
        EXPECT_EQ(ReadBytes(path), "old content");
    }
    // The writer went out of scope without Close. The whole folder is compared, so this also shows
    // that no helper file stays behind.
    EXPECT_EQ(FilesIn(dir.Path()), (Files{{"out.txt", "old content"}}));
    LineWriter writer(path);
    writer.WriteLine("new");
    EXPECT_EQ(ReadBytes(path), "old content");
    writer.Close();
    EXPECT_EQ(FilesIn(dir.Path()), (Files{{"out.txt", "new\r\n"}}));
}

TEST(LineFileErrors, MapTheSystemsCodesToMessages) {
    TempDir dir;
    WriteBytes(dir.File("plain"), "x");
    // The inner lambda copies the path because it runs later, from the table loop, when the outer
    // parameter is gone.
    const auto read = [](std::string path) { return [path] { LineReader reader(path); }; };
    const auto write = [](std::string path) { return [path] { LineWriter writer(path); }; };
    struct Row {
        const char* what;
        std::function<void()> open;
        int code;
        const char* message;
    };
    // ENOENT alone does not decide the message: a missing file in an existing folder is "File not
    // found", while a missing folder gives "Invalid filename" for input and output alike.
    const Row rows[] = {
        {"a missing input", read(dir.File("missing.txt")), ENOENT, "File not found"},
        {"an input in a missing folder", read(dir.File("no/such/folder.txt")), ENOENT, "Invalid filename"},
        {"an output in a missing folder", write(dir.File("no/such/folder.txt")), ENOENT, "Invalid filename"},
        {"a folder as input", read(dir.Path().string()), EISDIR, "File access denied"},
        {"a folder as output", write(dir.Path().string()), EISDIR, "File access denied"},
        {"an output below a file", write(dir.File("plain/below.txt")), ENOTDIR, "Invalid filename"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const IoError error = CaughtError<IoError>(row.open);
        EXPECT_EQ(error.code(), row.code);
        EXPECT_EQ(std::string(error.what()), row.message);
    }
}

TEST(LineFileErrors, FullDiskIsReportedAtTheWrite) {
    LineWriter writer("/dev/full");
    // One short line stays in the buffer, so this call succeeds and the failure comes out of
    // Close, which has to write it. On Linux, /dev/full opens normally but fails each write with
    // ENOSPC, which is 28.
    writer.WriteLine("a");
    const IoError error = CaughtError<IoError>([&] { writer.Close(); });
    EXPECT_EQ(error.code(), ENOSPC);
    EXPECT_EQ(std::string(error.what()), "I/O error 28");
}

// An open input cannot be opened again for writing, under any of its names.
TEST(LineFileErrors, AFileOpenHereIsNeverOpenedForWriting) {
    TempDir dir;
    const std::string input = dir.File("in.txt");
    WriteBytes(input, "keep\r\nme\r\n");
    std::filesystem::create_symlink(input, dir.File("symlink.txt"));
    std::filesystem::create_hard_link(input, dir.File("hardlink.txt"));
    const std::string names[] = {input, dir.File("symlink.txt"), dir.File("hardlink.txt"), dir.File("./in.txt"),
                                 dir.File("sub/../in.txt")};
    // "sub/../in.txt" resolves only if "sub" exists, so the folder must be there before the loop
    // uses that name.
    std::filesystem::create_directory(dir.File("sub"));

    LineReader reader(input);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const IoError error = CaughtError<IoError>([&] { LineWriter writer(name); });
        EXPECT_EQ(error.code(), 16);
        EXPECT_EQ(std::string(error.what()), "I/O error 16");
    }
    // The five refusals must leave the open reader working and, as checked below, the file's bytes
    // untouched.
    EXPECT_EQ(reader.ReadLine(), "keep");
    reader.Close();
    EXPECT_EQ(ReadBytes(input), "keep\r\nme\r\n");

    // Once closed, the file may be written again.
    LineWriter writer(input);
    writer.Close();
    // A writer closed without any line leaves an empty file.
    EXPECT_EQ(ReadBytes(input), "");
}

TEST(LineFileErrors, AnInputCutShorterWhileReadIsAnError) {
    TempDir dir;
    const std::string path = dir.File("in.txt");
    std::string lines;
    // The lines add up to 1138890 bytes, more than four reads of 256 KiB, so much of the file is
    // still unread after the first line.
    for (int i = 0; i < 50000; ++i) {
        lines += "user" + std::to_string(i) + "@example.com\r\n";
    }
    WriteBytes(path, lines);
    LineReader reader(path);
    EXPECT_EQ(reader.ReadLine(), "user0@example.com");
    // The file now ends far before the place the reader has reached. Taking that for a normal end
    // would silently lose most of the lines.
    std::filesystem::resize_file(path, 100);
    const IoError cut = CaughtError<IoError>([&] {
        while (!reader.AtEnd()) {
            reader.ReadLine();
        }
    });
    EXPECT_EQ(cut.code(), EIO);
    EXPECT_EQ(std::string(cut.what()), "I/O error 5");

    // Cut before a byte was read: what is left would look like a whole, shorter list.
    WriteBytes(path, lines);
    // The reader must be opened before the cut, because only what it learned at opening can reveal
    // the loss. The 40 bytes left hold two lines of 19 bytes and "us", which would otherwise pass
    // as a third line.
    LineReader early(path);
    std::filesystem::resize_file(path, 40);
    const IoError cutEarly = CaughtError<IoError>([&] {
        while (!early.AtEnd()) {
            early.ReadLine();
        }
    });
    EXPECT_EQ(cutEarly.code(), EIO);
    EXPECT_EQ(std::string(cutEarly.what()), "I/O error 5");
}

TEST(LineFileErrors, AnInputRemovedWhileReadIsReadWhole) {
    TempDir dir;
    const std::string path = dir.File("in.txt");
    WriteBytes(path, "a\r\nb\r\n");
    LineReader reader(path);
    // On POSIX systems this removes only the name; the bytes stay readable through the open file.
    std::filesystem::remove(path);
    EXPECT_EQ(reader.ReadLine(), "a");
    EXPECT_EQ(reader.ReadLine(), "b");
    EXPECT_TRUE(reader.AtEnd());
}

TEST(LineFileErrors, OneFileCannotBeWrittenTwice) {
    TempDir dir;
    LineWriter first(dir.File("out.txt"));
    first.WriteLine("line");
    // The second writer is refused while the first is still open, and the first can then finish
    // its file undisturbed.
    const IoError error = CaughtError<IoError>([&] { LineWriter second(dir.File("out.txt")); });
    EXPECT_EQ(error.code(), 16);
    EXPECT_EQ(std::string(error.what()), "I/O error 16");
    first.Close();
    EXPECT_EQ(ReadBytes(dir.File("out.txt")), "line\r\n");
}

}  // namespace
}  // namespace quillmere
