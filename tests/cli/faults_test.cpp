// Faults through the command line: every case ends in its error message and exit status 1,
// nothing is reported as a success, and the input keeps every byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ReadBytes;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

// Runs a copy of the program on a table of failing command lines, each in a folder built afresh
// with an input, links to it and places that cannot be written. A row gives arguments and the
// expected error text, with "@" marking names in that folder; both are turned into real paths once
// the folder exists. The row also picks the conditions of the run, which a command prefix puts in
// place. Afterwards the test compares the exit status, both output streams and the files that the
// run had to leave alone.
constexpr const char* kInput = "a@qq.com\r\nb@example.com\r\n";
constexpr const char* kEarlierResults = "earlier results\r\n";

// A folder that the user nobody can use, with the program copied in and an input.
class FaultFolder {
public:
    // Modes are set outright, so the caller's umask has no say in what another user may read or
    // write here.
    FaultFolder() {
        testing::CopyOfProgram(QUILLMERE_EXE, m_dir, "quillmere");
        // The other user must be able to create outputs here; otherwise the read-only cases could
        // fail for the wrong reason.
        fs::permissions(m_dir.Path(), fs::perms::all);
        WriteBytes(File("in.txt"), kInput);
        fs::permissions(File("in.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
        fs::create_directory(File("locked"));
        // Readable and enterable but not writable: a run can look inside, yet cannot create m.txt
        // or a bucket there.
        fs::permissions(File("locked"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        // The folder around this file is writable, so renaming a new file over it would succeed.
        // The refusal that the table expects has to come from the file's own mode.
        WriteBytes(File("readonly.txt"), "old\r\n");
        fs::permissions(File("readonly.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Two other names for the input's bytes. The symlink resolves to its path, while the hard
        // link is an equal name for the same inode, so comparing path texts would reveal neither.
        fs::create_symlink(File("in.txt"), File("link.txt"));
        fs::create_hard_link(File("in.txt"), File("hard.txt"));
        WriteBytes(File("kept.txt"), kEarlierResults);
        WriteBytes(File("domains.txt"), "qq.com\r\n");
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }

private:
    TempDir m_dir;
};

// Conditions of a run: as the test itself runs, without root's power to pass over permission bits,
// or with a limit of four open files.
enum class As { Caller, Nobody, FourFiles };

struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" + name stands for a file in the folder
    std::string message;            // what standard error holds; "@" + name likewise
    As as = As::Caller;
};

TEST(CommandLineFaults, EndInTheirErrorAndLoseNothing) {
    // "kept.txt" holds the results of an earlier run; a failing run must leave it as it was.
    const Case cases[] = {
        {"missing input", {"format", "@none.txt", "@kept.txt", "@r.txt"}, "input file '@none.txt': File not found."},
        {"folder as input", {"correct", "@locked", "@kept.txt", "@r.txt"}, "input file '@locked': Is a directory."},
        {"folder as output", {"format", "@in.txt", "@locked", "@r.txt"}, "output file '@locked': Is a directory."},
        {"output in a missing folder",
         {"common", "@in.txt", "@kept.txt", "@no/r.txt"},
         "output file '@no/r.txt': Invalid filename."},
        {"full disk", {"common", "@in.txt", "@kept.txt", "/dev/full"}, "output file '/dev/full': I/O error 28."},
        {"read-only output",
         {"correct", "@in.txt", "@m.txt", "@readonly.txt"},
         "output file '@readonly.txt': File access denied.",
         As::Nobody},
        {"read-only folder",
         {"format", "@in.txt", "@locked/m.txt", "@r.txt"},
         "output file '@locked/m.txt': File access denied.",
         As::Nobody},
        {"input as match file through a symlink",
         {"format", "@in.txt", "@link.txt", "@r.txt"},
         "output file '@link.txt': this run already uses the file, as its input, a list or another output (I/O error "
         "16)."},
        {"input as reject file through a hard link",
         {"correct", "@in.txt", "@kept.txt", "@hard.txt"},
         "output file '@hard.txt': this run already uses the file, as its input, a list or another output (I/O error "
         "16)."},
        {"one file as both outputs",
         {"common", "@in.txt", "@both.txt", "@both.txt"},
         "output file '@both.txt': this run already uses the file, as its input, a list or another output (I/O error "
         "16)."},
        {"the domain list as an output",
         {"common", "@in.txt", "@kept.txt", "@domains.txt", "--domains", "@domains.txt"},
         "output file '@domains.txt': this run already uses the file, as its input, a list or another output (I/O "
         "error 16)."},
        {"too many open files",
         {"format", "@in.txt", "@m.txt", "@r.txt"},
         "output file '@m.txt': Too many open files.",
         As::FourFiles},
        {"split: missing input",
         {"split", "@none.txt", "@l.txt", "@kept.txt"},
         "input file '@none.txt': Cannot open file @none.txt."},
        {"split: folder as input",
         {"split", "@locked", "@l.txt", "@r.txt"},
         "input file '@locked': Cannot open file @locked."},
        {"split: bucket in a missing folder",
         {"split", "@in.txt", "@no/l.txt", "@kept.txt"},
         "output file '@no/l_qq.com_1.txt': Cannot create file @no/l_qq.com_1.txt."},
        {"split: remainder on a full disk",
         {"split", "@in.txt", "@l.txt", "/dev/full"},
         "output file '/dev/full': Stream write error."},
        {"split: remainder is the input",
         {"split", "@in.txt", "@l.txt", "@link.txt"},
         "output file '@link.txt': Cannot create file @link.txt."},
        {"split: the domain list as the remainder",
         {"split", "@in.txt", "@l.txt", "@domains.txt", "--domains", "@domains.txt"},
         "output file '@domains.txt': Cannot create file @domains.txt."},
        {"split: read-only folder",
         {"split", "@in.txt", "@locked/l.txt", "@r.txt"},
         "output file '@locked/l_qq.com_1.txt': Cannot create file @locked/l_qq.com_1.txt.",
         As::Nobody},
        {"split: too many open files",
         {"split", "@in.txt", "@l.txt", "@r.txt"},
         "output file '@l_qq.com_1.txt': Cannot create file @l_qq.com_1.txt.",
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
        if (c.as == As::Nobody) {
            prefix = testing::AsNobodyWhenRoot();
        } else if (c.as == As::FourFiles) {
            prefix = {"prlimit", "--nofile=4:4", "--"};
        }
        const auto result = RunProcess(folder.File("quillmere"), args, prefix);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // "@name" stands for the file in the folder; a full stop right after it ends the sentence.
        std::string expected = "quillmere: " + c.message;
        for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at)) {
            std::size_t end = expected.find_first_of(" '", at);
            end = end == std::string::npos ? expected.size() : end;
            if (expected[end - 1] == '.') {
                --end;
            }
            const std::string path = folder.File(expected.substr(at + 1, end - at - 1));
            expected.replace(at, end - at, path);
            at += path.size();
        }
        EXPECT_EQ(result.err, expected + "\n");
        EXPECT_EQ(ReadBytes(folder.File("in.txt")), kInput);
        EXPECT_EQ(ReadBytes(folder.File("readonly.txt")), "old\r\n");
        EXPECT_EQ(ReadBytes(folder.File("kept.txt")), kEarlierResults);
        EXPECT_EQ(ReadBytes(folder.File("domains.txt")), "qq.com\r\n");
        for (const auto& [name, bytes] : testing::FilesIn(folder.File(""))) {
            EXPECT_TRUE(name.find("quillmere-tmp") == std::string::npos) << name << " was left behind";
        }
    }
}

}  // namespace
}  // namespace quillmere
