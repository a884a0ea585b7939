// The sharing rule on Windows is the system's own: a file another program holds open without
// sharing it cannot be read or replaced, and the command says "I/O error 32" as Windows
// programs do. Names differing only in case are one file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "processing/files/line_file.h"
#include "processing/files/output_set.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"
#include "tests/support/error_of.h"
#include "tests/support/held_file.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ErrorOf;
using testing::HeldFile;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(WindowsSharing, AFileHeldWithoutSharingIsASharingViolation) {
    TempDir dir;
    WriteBytes(dir.File("held.txt"), "held\r\n");
    WriteBytes(dir.File("in.txt"), "a@qq.com\r\n");
    {
        const HeldFile held(dir.File("held.txt"), GENERIC_READ | GENERIC_WRITE, 0);
        ASSERT_TRUE(held.IsOpen());
        EXPECT_EQ(ErrorOf([&] { LineReader reader(dir.File("held.txt")); }), "I/O error 32");
        EXPECT_EQ(ErrorOf([&] {
                      OutputSet outputs;
                      outputs.Open(dir.File("held.txt"));
                  }),
                  "I/O error 32");
    }
    EXPECT_EQ(ReadBytes(dir.File("held.txt")), "held\r\n");
}

TEST(WindowsSharing, AFileOthersOnlyReadStaysReadableButIsNoOutput) {
    TempDir dir;
    WriteBytes(dir.File("list.txt"), "a@qq.com\r\n");
    const HeldFile reader(dir.File("list.txt"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.IsOpen());
    // Reading beside another reader is shared ...
    LineReader input(dir.File("list.txt"));
    EXPECT_EQ(input.ReadLine(), "a@qq.com");
    input.Close();
    // ... writing is not: that reader did not share writing.
    EXPECT_EQ(ErrorOf([&] {
                  OutputSet outputs;
                  outputs.Open(dir.File("list.txt"));
              }),
              "I/O error 32");
}

TEST(WindowsSharing, AnInputIsLockedAgainstWritersWhileItIsRead) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@qq.com\r\n");
    LineReader input(dir.File("in.txt"));
    const HeldFile writer(dir.File("in.txt"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST(WindowsSharing, NamesDifferingInCaseAreOneOutput) {
    TempDir dir;
    OutputSet outputs;
    outputs.Open(dir.File("out.txt"));
    EXPECT_EQ(ErrorOf([&] { outputs.Open(dir.File("OUT.TXT")); }), "I/O error 32");
}

TEST(WindowsReplace, AnOutputReplacesTheOldFileWhole) {
    TempDir dir;
    WriteBytes(dir.File("out.txt"), "old old old\r\n");
    OutputSet outputs;
    const OutputId output = outputs.Open(dir.File("out.txt"));
    ASSERT_EQ(WriteSome(outputs.Descriptor(output), "new\r\n", 5), 5);
    EXPECT_EQ(ReadBytes(dir.File("out.txt")), "old old old\r\n");  // nothing changes before the commit
    outputs.Finish(output);
    outputs.Commit();
    EXPECT_EQ(ReadBytes(dir.File("out.txt")), "new\r\n");
    EXPECT_EQ(testing::FilesIn(dir.Path()).size(), 1u);
}

}  // namespace
}  // namespace quillmere
