// The command line's cases that go through POSIX itself: another user, a shell's pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include "run_process.h"
#include "temp_dir.h"

namespace quillmere {
namespace {

using testing::ReadBytes;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteBytes;

// A copy of the program in a folder of its own that the user nobody can reach, so that no
// settings file left beside the built program can change what the tests see.
const std::string& HermeticProgram() {
    static const TempDir folder;
    static const std::string program = [] {
        const std::string copy = folder.File("quillmere");
        std::filesystem::copy_file(QUILLMERE_EXE, copy);
        std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::group_exec |
                                                        std::filesystem::perms::others_read |
                                                        std::filesystem::perms::others_exec);
        return copy;
    }();
    return program;
}

// Root may write anywhere (and CI runs as root): there the run drops to the user nobody.
TEST(QuillmereFormat, AReadOnlyOutputIsAccessDenied) {
    const std::vector<std::string> asNobody{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    WriteBytes(dir.File("in.txt"), "a@example.com\r\n");
    WriteBytes(dir.File("locked.txt"), "old\r\n");
    std::filesystem::permissions(dir.File("in.txt"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
    std::filesystem::permissions(dir.File("locked.txt"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    const auto result =
        RunProcess(HermeticProgram(), {"format", dir.File("in.txt"), dir.File("locked.txt"), dir.File("r.txt")},
                   ::geteuid() == 0 ? asNobody : std::vector<std::string>{});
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
    EXPECT_EQ(piped.out, "domain,lines\nqq.com,2\nx.org,1\ny.org,1\n");
}

}  // namespace
}  // namespace quillmere
