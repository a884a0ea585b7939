// Faults through the command line: every case ends in its error message and exit status 1,
// nothing is reported as a success, and the input keeps every byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "run_process.h"
#include "temp_dir.h"

namespace quillmere {
namespace {

using testing::ReadBytes;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

constexpr const char* kInput = "a@qq.com\r\nb@example.com\r\n";

// A folder that the user nobody can use, with the program copied in and an input.
class FaultFolder {
public:
    FaultFolder() {
        fs::permissions(m_dir.Path(), fs::perms::all);
        fs::copy_file(QUILLMERE_EXE, File("quillmere"));
        WriteBytes(File("in.txt"), kInput);
        fs::permissions(File("in.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
        fs::create_directory(File("locked"));
        fs::permissions(File("locked"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        WriteBytes(File("readonly.txt"), "old\r\n");
        fs::permissions(File("readonly.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::create_symlink(File("in.txt"), File("link.txt"));
        fs::create_hard_link(File("in.txt"), File("hard.txt"));
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }

private:
    TempDir m_dir;
};

enum class As { Caller, Nobody, FourFiles };

struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" + name stands for a file in the folder
    std::string message;            // without the folder; "@" + name likewise
    As as = As::Caller;
};

TEST(CommandLineFaults, EndInTheirErrorAndLoseNothing) {
    const Case cases[] = {
        {"missing input", {"format", "@none.txt", "@m.txt", "@r.txt"}, "File not found."},
        {"folder as input", {"correct", "@locked", "@m.txt", "@r.txt"}, "File access denied."},
        {"output in a missing folder", {"common", "@in.txt", "@no/m.txt", "@r.txt"}, "Invalid filename."},
        {"full disk", {"format", "@in.txt", "/dev/full", "@r.txt"}, "I/O error 28."},
        {"read-only output", {"correct", "@in.txt", "@readonly.txt", "@r.txt"}, "File access denied.", As::Nobody},
        {"read-only folder", {"format", "@in.txt", "@locked/m.txt", "@r.txt"}, "File access denied.", As::Nobody},
        {"input as match file through a symlink", {"format", "@in.txt", "@link.txt", "@r.txt"}, "I/O error 16."},
        {"input as reject file through a hard link", {"correct", "@in.txt", "@m.txt", "@hard.txt"}, "I/O error 16."},
        {"one file as both outputs", {"common", "@in.txt", "@both.txt", "@both.txt"}, "I/O error 16."},
        {"too many open files", {"format", "@in.txt", "@m.txt", "@r.txt"}, "Too many open files.", As::FourFiles},
        {"split: missing input", {"split", "@none.txt", "@l.txt", "@r.txt"}, "Cannot open file @none.txt."},
        {"split: folder as input", {"split", "@locked", "@l.txt", "@r.txt"}, "Cannot open file @locked."},
        {"split: bucket in a missing folder",
         {"split", "@in.txt", "@no/l.txt", "@r.txt"},
         "Cannot create file @no/l_qq.com_1.txt."},
        {"split: remainder on a full disk", {"split", "@in.txt", "@l.txt", "/dev/full"}, "Stream write error."},
        {"split: remainder is the input", {"split", "@in.txt", "@l.txt", "@link.txt"}, "Cannot create file @link.txt."},
        {"split: read-only folder",
         {"split", "@in.txt", "@locked/l.txt", "@r.txt"},
         "Cannot create file @locked/l_qq.com_1.txt.",
         As::Nobody},
        {"split: too many open files",
         {"split", "@in.txt", "@l.txt", "@r.txt"},
         "Cannot create file @l_qq.com_1.txt.",
         As::FourFiles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
        if (c.as == As::FourFiles) {
            continue;  // the sanitizer's run-time needs more open files than the case allows
        }
#endif
        FaultFolder folder;
        std::vector<std::string> args;
        for (const auto& arg : c.args) {
            args.push_back(arg[0] == '@' ? folder.File(arg.substr(1)) : arg);
        }
        std::vector<std::string> prefix;
        if (c.as == As::Nobody && ::geteuid() == 0) {
            prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        } else if (c.as == As::FourFiles) {
            prefix = {"prlimit", "--nofile=4:4", "--"};
        }
        const auto result = RunProcess(folder.File("quillmere"), args, prefix);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        std::string expected = c.message;
        for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@')) {
            const std::size_t end = expected.find_first_of(" ", at);
            std::string name = expected.substr(at + 1, (end == std::string::npos ? expected.size() : end) - at - 1);
            name.pop_back();  // the full stop
            expected.replace(at, name.size() + 1, folder.File(name));
        }
        EXPECT_EQ(result.err, expected + "\n");
        EXPECT_EQ(ReadBytes(folder.File("in.txt")), kInput);
        EXPECT_EQ(ReadBytes(folder.File("readonly.txt")), "old\r\n");
    }
}

}  // namespace
}  // namespace quillmere
