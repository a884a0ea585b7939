// The command line's cases that go through POSIX itself: another user, a shell's pipe.
#include <gtest/gtest.h>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ReadBytes;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteBytes;

// Root may write anywhere (and CI runs as root): there the run drops to the user nobody.
TEST(QuillmereFormat, AReadOnlyOutputIsAccessDenied) {
    TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    WriteBytes(dir.File("in.txt"), "a@example.com\r\n");
    WriteBytes(dir.File("locked.txt"), "old\r\n");
    std::filesystem::permissions(dir.File("in.txt"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
    std::filesystem::permissions(dir.File("locked.txt"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    const auto result = RunProcess(testing::HermeticCopyOf(QUILLMERE_EXE),
                                   {"format", dir.File("in.txt"), dir.File("locked.txt"), dir.File("r.txt")},
                                   testing::AsNobodyWhenRoot());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quillmere: output file '" + dir.File("locked.txt") + "': File access denied.\n");
    EXPECT_EQ(ReadBytes(dir.File("locked.txt")), "old\r\n");
}

TEST(QuillmereToolkit, ReadsStandardInputAsInput) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "A@QQ.com\nb@qq.com\nc@x.org\nnobody\nd@y.org\n");
    const auto piped =
        RunProcess("/bin/sh", {"-c", std::string(QUILLMERE_EXE) + " stats - --csv < \"$0\"", dir.File("in.txt")});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "domain,lines,kind\nqq.com,2,common\nx.org,1,other\ny.org,1,other\n");
}

// A reader that goes away early (`| head`) ends the program as it ends coreutils: no message,
// the status of a broken pipe.
TEST(QuillmereToolkit, ABrokenPipeEndsQuietly) {
    TempDir dir;
    std::string list;
    for (int i = 0; i < 200000; ++i) {
        list += "a" + std::to_string(i) + "@x" + std::to_string(i) + ".com\n";
    }
    WriteBytes(dir.File("in.txt"), list);
    const auto piped = RunProcess(
        "/bin/bash", {"-c", std::string(QUILLMERE_EXE) + " stats --csv \"$0\" | head -n 2; exit ${PIPESTATUS[0]}",
                      dir.File("in.txt")});
    EXPECT_EQ(piped.out, "domain,lines,kind\nx0.com,1,other\n");
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 128 + 13);
}

}  // namespace
}  // namespace quillmere
