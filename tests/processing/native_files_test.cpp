// The system's file calls behind native_files.h, on the system the suite runs on: the table of
// error messages, file identity under two names, and names outside ASCII.
#include "processing/platform/native_files.h"

#include <gtest/gtest.h>

#include <string>

#include "processing/files/file_handle.h"
#include "processing/files/line_file.h"
#include "processing/files/output_set.h"
#include "processing/platform/errors.h"
#include "processing/platform/open_files.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::CaughtError;
using testing::ErrorOf;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(NativeFiles, ErrorCodesReadAsTheSameMessages) {
    struct Row {
        int code;
        bool folderExists;
        const char* message;
    };
#ifdef _WIN32
    const Row rows[] = {
        {2, true, "File not found"},       // ERROR_FILE_NOT_FOUND
        {2, false, "Invalid filename"},    // ... in a folder that is not there
        {3, true, "Invalid filename"},     // ERROR_PATH_NOT_FOUND
        {123, true, "Invalid filename"},   // ERROR_INVALID_NAME
        {206, true, "Invalid filename"},   // ERROR_FILENAME_EXCED_RANGE
        {4, true, "Too many open files"},  // ERROR_TOO_MANY_OPEN_FILES
        {5, true, "File access denied"},   // ERROR_ACCESS_DENIED
        {19, true, "File access denied"},  // ERROR_WRITE_PROTECT
        {32, true, "I/O error 32"},        // ERROR_SHARING_VIOLATION
        {33, true, "I/O error 33"},        // ERROR_LOCK_VIOLATION
        {112, true, "I/O error 112"},      // ERROR_DISK_FULL
        {kInputShrankCode, true, "I/O error 38"},
    };
#else
    const Row rows[] = {
        {2, true, "File not found"},
        {2, false, "Invalid filename"},
        {20, true, "Invalid filename"},
        {36, true, "Invalid filename"},
        {24, true, "Too many open files"},
        {23, true, "Too many open files"},
        {13, true, "File access denied"},
        {1, true, "File access denied"},
        {30, true, "File access denied"},
        {21, true, "File access denied"},
        {16, true, "I/O error 16"},
        {28, true, "I/O error 28"},
        {kInputShrankCode, true, "I/O error 5"},
    };
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.code));
        EXPECT_EQ(FileErrorMessage(row.code, row.folderExists), row.message);
    }
    EXPECT_EQ(FileErrorMessage(kSharingConflictCode, true), "I/O error " + std::to_string(kSharingConflictCode));
}

TEST(NativeFiles, AMissingFileIsToldFromAMissingFolder) {
    TempDir dir;
    FileFacts facts;
    EXPECT_FALSE(FactsOfPath(dir.File("none.txt"), facts));
    EXPECT_TRUE(IsNotFoundCode(LastFileError()));
    EXPECT_EQ(std::string(IoErrorFromErrno(LastFileError(), dir.File("none.txt")).what()), "File not found");
    EXPECT_EQ(OpenToRead(dir.File("no/none.txt")), -1);
    EXPECT_EQ(std::string(IoErrorFromErrno(LastFileError(), dir.File("no/none.txt")).what()), "Invalid filename");
}

TEST(NativeFiles, OneFileHasOneIdentityUnderEveryName) {
    TempDir dir;
    WriteBytes(dir.File("a.txt"), "a");
    WriteBytes(dir.File("b.txt"), "b");
    FileFacts a, again, b;
    ASSERT_TRUE(FactsOfPath(dir.File("a.txt"), a));
    ASSERT_TRUE(FactsOfPath(dir.File("./a.txt"), again));
    ASSERT_TRUE(FactsOfPath(dir.File("b.txt"), b));
    EXPECT_EQ(a.id, again.id);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.kind, FileKind::Regular);
    EXPECT_EQ(a.size, 1u);
    const int fd = OpenToRead(dir.File("a.txt"));
    ASSERT_GE(fd, 0);
    FileFacts open;
    ASSERT_TRUE(FactsOfOpenFile(fd, open));
    EXPECT_EQ(open.id, a.id);
    EXPECT_TRUE(CloseFile(fd));
    FileFacts folder;
    ASSERT_TRUE(FactsOfPath(dir.File("."), folder));
    EXPECT_EQ(folder.kind, FileKind::Folder);
}

// An input stays registered as open exactly as long as one handle owns it: a registration
// left behind would refuse that file as an output for the rest of the process.
TEST(FileHandle, KeepsItsInputRegisteredWhileItOwnsIt) {
    TempDir dir;
    WriteBytes(dir.File("a.txt"), "a");
    FileFacts facts;
    FileHandle first;
    ASSERT_EQ(first.AdoptInput(OpenToRead(dir.File("a.txt")), facts), 0);
    const FileIdentity id = facts.id;
    EXPECT_TRUE(IsFileOpen(id));
    {
        FileHandle second(std::move(first));
        EXPECT_FALSE(first);
        first = FileHandle();  // the moved-from handle holds nothing to close or unregister
        EXPECT_TRUE(IsFileOpen(id));
        first = std::move(second);
    }
    EXPECT_TRUE(IsFileOpen(id));
    EXPECT_TRUE(first.Close());
    EXPECT_FALSE(IsFileOpen(id));

    ASSERT_EQ(first.AdoptInput(OpenToRead(dir.File("a.txt")), facts), 0);
    const int fd = first.Release();
    EXPECT_FALSE(IsFileOpen(id));
    EXPECT_TRUE(CloseFile(fd));
}

TEST(FileHandle, RefusesAFolderOrAMissingFileAsInput) {
    TempDir dir;
    FileFacts facts;
    FileHandle file;
    EXPECT_EQ(file.AdoptInput(OpenToRead(dir.File("none.txt")), facts), kFileNotFoundCode);
    EXPECT_FALSE(file);
    FileFacts folder;
    ASSERT_TRUE(FactsOfPath(dir.Path().string(), folder));
    EXPECT_EQ(file.AdoptInput(OpenToRead(dir.Path().string()), facts), kIsFolderCode);
    EXPECT_FALSE(file);
    EXPECT_FALSE(IsFileOpen(folder.id));
}

// Names in Chinese (UTF-8 in the core) are read, written, replaced and reported whole.
TEST(NativeFiles, NamesInChineseAreReadWrittenAndReplaced) {
    TempDir dir;
    const std::string input = dir.File("邮址名单.txt");
    const std::string output = dir.File("整理结果.txt");
    WriteBytes(input, "a@qq.com\r\nb@163.com\r\n");
    WriteBytes(output, "old\r\n");
    {
        LineReader reader(input);
        LineWriter writer(output);
        while (!reader.AtEnd()) {
            writer.WriteLine(reader.ReadLine());
        }
        writer.Close();
        reader.Close();
    }
    EXPECT_EQ(ReadBytes(output), "a@qq.com\r\nb@163.com\r\n");
    EXPECT_EQ(testing::FilesIn(dir.Path()).size(), 2u);  // no temporary file is left
    const IoError missing = CaughtError<IoError>([&] { LineReader reader(dir.File("缺少的名单.txt")); });
    EXPECT_EQ(std::string(missing.what()), "File not found");
    EXPECT_EQ(missing.file(), dir.File("缺少的名单.txt"));
}

// An input chosen again as an output is refused before a byte of it is touched.
TEST(NativeFiles, AnOpenInputIsNeverAnOutput) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "keep\r\n");
    LineReader reader(dir.File("in.txt"));
    OutputSet outputs;
    EXPECT_EQ(ErrorOf<IoError>([&] { outputs.Open(dir.File("in.txt")); }),
              "I/O error " + std::to_string(kSharingConflictCode));
    EXPECT_EQ(ReadBytes(dir.File("in.txt")), "keep\r\n");
}

// Each output of a set is written and finished through the handle it was given, in any order,
// whether opened or adopted from content written ahead; each file gets its own content.
TEST(OutputSet, FinishesEachOutputByItsOwnHandleInAnyOrder) {
    TempDir dir;
    WriteBytes(dir.File("b.txt"), "old b\r\n");
    std::string staged;
    {
        const FileHandle ahead(CreateTemporaryFile(dir.File("c.txt"), staged));
        ASSERT_TRUE(ahead);
        ASSERT_TRUE(WriteAll(ahead.Descriptor(), "ahead\r\n"));
    }
    OutputSet outputs;
    const OutputId a = outputs.Open(dir.File("a.txt"));
    const OutputId b = outputs.Open(dir.File("b.txt"));
    const OutputId c = outputs.Adopt(dir.File("c.txt"), staged);
    EXPECT_FALSE(a == b || b == c || a == c);
    ASSERT_TRUE(WriteAll(outputs.Descriptor(b), "b\r\n"));
    ASSERT_TRUE(WriteAll(outputs.Descriptor(a), "a\r\n"));
    ASSERT_TRUE(WriteAll(outputs.Descriptor(c), "c\r\n"));
    outputs.Finish(b);
    outputs.Finish(c);
    outputs.Finish(a);
    EXPECT_EQ(ReadBytes(dir.File("b.txt")), "old b\r\n");  // nothing is in place before the commit
    outputs.Commit();
    EXPECT_EQ(ReadBytes(dir.File("a.txt")), "a\r\n");
    EXPECT_EQ(ReadBytes(dir.File("b.txt")), "b\r\n");
    EXPECT_EQ(ReadBytes(dir.File("c.txt")), "ahead\r\nc\r\n");
    EXPECT_EQ(testing::FilesIn(dir.Path()).size(), 3u);  // no temporary file is left
}

TEST(NativeFiles, PathsSplitIntoFolderAndName) {
    struct Row {
        const char* path;
        const char* folder;
        const char* name;
    };
#ifdef _WIN32
    const Row rows[] = {
        {"a.txt", ".", "a.txt"},
        {"d/a.txt", "d", "a.txt"},
        {"d\\a.txt", "d", "a.txt"},
        {"C:\\a.txt", "C:\\", "a.txt"},
        {"C:a.txt", "C:.", "a.txt"},
        {"\\a.txt", "\\", "a.txt"},
        {"C:\\d\\e/a.txt", "C:\\d\\e", "a.txt"},
    };
#else
    const Row rows[] = {
        {"a.txt", ".", "a.txt"},
        {"d/a.txt", "d", "a.txt"},
        {"/a.txt", "/", "a.txt"},
        {"d\\a.txt", ".", "d\\a.txt"},
    };
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(FolderOfPath(row.path), row.folder);
        EXPECT_EQ(BaseNameOfPath(row.path), row.name);
    }
}

}  // namespace
}  // namespace quillmere
