// Runs the real `quillmere` and checks its files, standard output and exit status.
#include <gtest/gtest.h>

#include "run_process.h"
#include "temp_dir.h"

namespace quillmere {
namespace {

using testing::ReadBytes;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteBytes;

testing::ProcessResult Quillmere(const std::vector<std::string>& args) { return RunProcess(QUILLMERE_EXE, args); }

TEST(QuillmereFormat, PrintsTheCountsAndWritesBothFiles) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "A@Example.com\n.bad@example.com\nc@example.tw");
    const auto result = Quillmere({"format", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "3 2 1\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadBytes(dir.File("m.txt")), "a@example.com\r\nc@example.tw\r\n");
    EXPECT_EQ(ReadBytes(dir.File("r.txt")), ".bad@example.com\r\n");
}

TEST(QuillmereFormat, ErrorsAreReportedWithAFullStopAndStatus1) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "keep@example.com\r\n");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const Row rows[] = {
        {"missing input", {dir.File("none.txt"), dir.File("m.txt"), dir.File("r.txt")}, "File not found.\n"},
        {"missing folder", {dir.File("in.txt"), dir.File("no/m.txt"), dir.File("r.txt")}, "Invalid filename.\n"},
        {"input as output", {dir.File("in.txt"), dir.File("m.txt"), dir.File("in.txt")}, "I/O error 16.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{"format"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const auto result = Quillmere(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, row.message);
    }
    EXPECT_EQ(ReadBytes(dir.File("in.txt")), "keep@example.com\r\n");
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
    std::filesystem::permissions(dir.File("locked.txt"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::others_read);
    const auto result = RunProcess(QUILLMERE_EXE, {"format", dir.File("in.txt"), dir.File("locked.txt"), dir.File("r.txt")},
                                   ::geteuid() == 0 ? asNobody : std::vector<std::string>{});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "File access denied.\n");
    EXPECT_EQ(ReadBytes(dir.File("locked.txt")), "old\r\n");
}

TEST(QuillmereUsage, MistakesExit2AndHelpExplains) {
    const auto none = Quillmere({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("usage: quillmere COMMAND INPUT OUT1 OUT2"), std::string::npos);
    const auto tooFew = Quillmere({"format", "only-one"});
    EXPECT_EQ(tooFew.status, 2);
    const auto unknown = Quillmere({"shred", "a", "b", "c"});
    EXPECT_EQ(unknown.status, 2);
    const auto help = Quillmere({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("format"), std::string::npos);
}

}  // namespace
}  // namespace quillmere
