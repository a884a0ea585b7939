// quillmere.exe as a Windows user runs it: names in Chinese on the command line and in its
// messages, and files another program holds open.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/held_file.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::HeldFile;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteBytes;

TEST(QuillmereOnWindows, NamesInChineseWorkEverywhere) {
    TempDir dir;
    WriteBytes(dir.File("邮址.txt"), "A@QQ.com\r\n.bad@qq.com\r\n");
    const auto result =
        RunProcess(QUILLMERE_EXE, {"format", dir.File("邮址.txt"), dir.File("符合.txt"), dir.File("不符.txt")});
    EXPECT_EQ(result.status, 0) << result.err;
    // Two lines were read, one matched and one was rejected for its leading dot. The match file
    // made here is the input of the split below, so this run has to come first.
    EXPECT_EQ(result.out, "2 1 1\n");
    EXPECT_EQ(ReadBytes(dir.File("符合.txt")), "a@qq.com\r\n");
    EXPECT_EQ(ReadBytes(dir.File("不符.txt")), ".bad@qq.com\r\n");

    // The split names its files after a Chinese name too.
    const auto split =
        RunProcess(QUILLMERE_EXE, {"split", dir.File("符合.txt"), dir.File("分离.txt"), dir.File("其余.txt")});
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, "1 1 0\n");
    // The domain and the count of moved lines are put between the Chinese name and its extension.
    EXPECT_EQ(ReadBytes(dir.File("分离_qq.com_1.txt")), "a@qq.com\r\n");

    // The name must also come out whole in the message on standard error, not only reach the file
    // system.
    const auto missing =
        RunProcess(QUILLMERE_EXE, {"format", dir.File("没有.txt"), dir.File("符合.txt"), dir.File("不符.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "quillmere: input file '" + dir.File("没有.txt") + "': File not found.\n");
}

TEST(QuillmereOnWindows, AFileAnotherProgramHoldsIsASharingViolation) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@qq.com\r\n");
    WriteBytes(dir.File("open-in-excel.txt"), "old\r\n");
    // Declared outside the block so that the results outlive the hold: the file can be read back
    // below only after `held` has closed it.
    ProcessResult asOutput, asInput;
    {
        // Opened with 0 for sharing, the file is closed to other programs for reading as well as
        // writing, so both runs must fail.
        const HeldFile held(dir.File("open-in-excel.txt"), GENERIC_READ | GENERIC_WRITE, 0);
        // Without the hold both runs could succeed, and the checks below would fail for a
        // misleading reason.
        ASSERT_TRUE(held.IsOpen());
        asOutput =
            RunProcess(QUILLMERE_EXE, {"format", dir.File("in.txt"), dir.File("open-in-excel.txt"), dir.File("r.txt")});
        asInput =
            RunProcess(QUILLMERE_EXE, {"format", dir.File("open-in-excel.txt"), dir.File("m.txt"), dir.File("r.txt")});
    }
    EXPECT_EQ(asOutput.status, 1);
    EXPECT_EQ(asOutput.err, "quillmere: output file '" + dir.File("open-in-excel.txt") + "': I/O error 32.\n");
    EXPECT_EQ(asInput.status, 1);
    EXPECT_EQ(asInput.err, "quillmere: input file '" + dir.File("open-in-excel.txt") + "': I/O error 32.\n");
    EXPECT_EQ(ReadBytes(dir.File("open-in-excel.txt")), "old\r\n");
    // The second run failed on its input, so it must not leave an empty match file behind.
    EXPECT_FALSE(testing::Exists(dir.File("m.txt")));
}

}  // namespace
}  // namespace quillmere
