// The real program's outputs as a set, under faults injected into its system calls with strace
// (a rename that fails, a SIGKILL at a chosen call), under a file-size limit, with standard
// streams as files, and with what dead runs left behind it. Every case is caught at a known
// call, never at a guessed time.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::Files;
using testing::FilesIn;
using testing::ReadBytes;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteBytes;

constexpr const char* kInput = "a@qq.com\r\nbad line\r\nb@163.com\r\n";
constexpr const char* kNewMatch = "a@qq.com\r\nb@163.com\r\n";
constexpr const char* kNewReject = "bad line\r\n";
constexpr const char* kOldMatch = "old match\r\n";
constexpr const char* kOldReject = "old reject\r\n";

bool HaveStrace() {
    return RunProcess("/bin/sh", {"-c", "command -v strace"}).status == 0;
}

// A folder with an input and the results of an earlier run.
struct Outputs {
    TempDir dir;
    Outputs() {
        WriteBytes(dir.File("in.txt"), kInput);
        WriteBytes(dir.File("m.txt"), kOldMatch);
        WriteBytes(dir.File("r.txt"), kOldReject);
    }
    std::vector<std::string> Format() const {
        return {"format", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")};
    }
    bool Old() const { return ReadBytes(dir.File("m.txt")) == kOldMatch && ReadBytes(dir.File("r.txt")) == kOldReject; }
    bool New() const { return ReadBytes(dir.File("m.txt")) == kNewMatch && ReadBytes(dir.File("r.txt")) == kNewReject; }
    // Nothing but the input and the two outputs (and whatever `extra` names).
    bool Tidy(std::size_t extra = 0) const { return FilesIn(dir.Path()).size() == 3 + extra; }
};

testing::ProcessResult UnderStrace(const std::string& inject, const std::vector<std::string>& args) {
    // LeakSanitizer cannot work under ptrace: a sanitizer build checks for leaks elsewhere.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        "ASAN_OPTIONS=" + (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) + "detect_leaks=0";
    return RunProcess("strace", [&] {
        std::vector<std::string> all{
            "-f", "-qq", "-o", "/dev/null", "-E", asanOptions, "-e", "inject=" + inject, QUILLMERE_EXE};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }());
}

// Whichever rename of the commit fails (the outputs', the journal's last step), the run fails
// naming its file and every output keeps its old content; nothing is left beside them.
TEST(OutputCommit, AFailedRenameLeavesEveryOutputOld) {
    ASSERT_TRUE(HaveStrace()) << "strace is needed (scripts/setup.sh installs it)";
    const struct {
        const char* name;
        const char* inject;
        const char* file;  // the output the error names
    } cases[] = {
        {"the first output's rename", "rename:error=EACCES:when=1", "m.txt"},
        {"the second output's rename", "rename:error=EACCES:when=2", "r.txt"},
        {"the journal's last step", "rename:error=EXDEV:when=3", "m.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs outputs;
        const auto result = UnderStrace(c.inject, outputs.Format());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        const std::string message =
            std::string(c.inject).find("EXDEV") != std::string::npos ? "I/O error 18" : "File access denied";
        EXPECT_EQ(result.err, "quillmere: output file '" + outputs.dir.File(c.file) + "': " + message + ".\n");
        EXPECT_TRUE(outputs.Old());
        EXPECT_TRUE(outputs.Tidy()) << testing::FilesIn(outputs.dir.Path()).size();
    }
}

// When even putting the old files back fails, the run says so, and the next run with an output
// in that folder puts them back: the set is old again, and the run says what it did.
TEST(OutputCommit, ASetThatCouldNotBeRolledBackIsRolledBackByTheNextRun) {
    ASSERT_TRUE(HaveStrace()) << "strace is needed (scripts/setup.sh installs it)";
    Outputs outputs;
    const auto failed = UnderStrace("rename:error=EACCES:when=2+", outputs.Format());
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("could not be given its old content back"), std::string::npos) << failed.err;
    const auto next = RunProcess(QUILLMERE_EXE, {"extract", outputs.dir.File("in.txt"), outputs.dir.File("x.txt")});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("rolled back the replacement of 2 output files that a stopped run"), std::string::npos)
        << next.err;
    EXPECT_TRUE(outputs.Old());
    EXPECT_TRUE(outputs.Tidy(1));
}

// How many unlink calls the program makes before it does any work of its own: a sanitizer's
// runtime may remove a scratch file of its own at start (the thread sanitizer does), and an
// injection counted by call number has to skip those.
int UnlinksAtStart() {
    TempDir dir;
    const std::string trace = dir.File("trace");
    RunProcess("strace", {"-f", "-qq", "-o", trace, "-e", "trace=unlink", QUILLMERE_EXE, "--version"});
    const std::string calls = ReadBytes(trace);
    int count = 0;
    for (std::size_t at = calls.find("unlink("); at != std::string::npos; at = calls.find("unlink(", at + 1)) {
        ++count;
    }
    return count;
}

// A SIGKILL at any step of the commit leaves the outputs old or new as a set once the next run
// has looked at their folder: rolled back before the journal's last step, finished after it.
TEST(OutputCommit, ASigkillMidCommitIsSettledAsASetByTheNextRun) {
    ASSERT_TRUE(HaveStrace()) << "strace is needed (scripts/setup.sh installs it)";
    const std::string firstOwnUnlink = std::to_string(UnlinksAtStart() + 1);
    const struct {
        const char* name;
        std::string inject;
        bool finished;
    } cases[] = {
        {"before the first backup", "link:signal=KILL:when=1", false},
        {"before the first rename", "rename:signal=KILL:when=1", false},
        {"between the two renames", "rename:signal=KILL:when=2", false},
        {"before the journal's last step", "rename:signal=KILL:when=3", false},
        {"while the backups are removed", "unlink:signal=KILL:when=" + firstOwnUnlink, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs outputs;
        const auto killed = UnderStrace(c.inject, outputs.Format());
        EXPECT_NE(killed.status, 0);
        const auto next = RunProcess(QUILLMERE_EXE, {"extract", outputs.dir.File("in.txt"), outputs.dir.File("x.txt")});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(c.finished ? outputs.New() : outputs.Old());
        EXPECT_TRUE(outputs.Tidy(1)) << testing::FilesIn(outputs.dir.Path()).size();
        const std::string said = c.finished ? "finished the replacement" : "rolled back the replacement";
        if (std::string(c.name) != "before the first backup") {
            EXPECT_NE(next.err.find(said), std::string::npos) << next.err;
        }
    }
}

// The id of a process that has ended.
int DeadProcessId() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(OutputCommit, TemporariesOfDeadRunsAreRemovedAndCounted) {
    Outputs outputs;
    const std::string dead = std::to_string(DeadProcessId());
    const std::string live = std::to_string(::getpid());
    const Files left = {
        {".m.txt." + dead + "-0.quillmere-tmp", "half"},
        {".l_qq.com_0.txt." + dead + "-7.quillmere-tmp", "half"},
        {".quillmere-dedup-" + dead + "-2.quillmere-tmp", "scratch"},
        {".r.txt." + dead + "-3.quillmere-old", "old"},
    };
    const Files kept = {
        {".m.txt." + live + "-0.quillmere-tmp", "a live run's"},
        {"notes.quillmere-tmp", "not a name of ours"},
        {".m.txt.x-0.quillmere-tmp", "not a name of ours"},
    };
    for (const auto& [name, bytes] : left) {
        WriteBytes(outputs.dir.File(name), bytes);
    }
    for (const auto& [name, bytes] : kept) {
        WriteBytes(outputs.dir.File(name), bytes);
    }
    const auto result = RunProcess(QUILLMERE_EXE, outputs.Format());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "quillmere: removed 4 temporary files that stopped runs had left in '" +
                              outputs.dir.File("").substr(0, outputs.dir.File("").size() - 1) + "'.\n");
    for (const auto& [name, bytes] : kept) {
        EXPECT_EQ(ReadBytes(outputs.dir.File(name)), bytes) << name;
    }
    EXPECT_TRUE(outputs.Tidy(kept.size()));
}

// `ulimit -f`: a write past the limit is a write error naming its file, not a silent death,
// and the split stops at it at once, even on an endless input.
TEST(OutputCommit, AFileSizeLimitIsAWriteErrorNamingTheFile) {
    Outputs outputs;
    std::string big;
    for (int i = 0; i < 20000; ++i) {
        big += "user" + std::to_string(i) + "@qq.com\r\n";
    }
    WriteBytes(outputs.dir.File("big.txt"), big);
    const std::vector<std::string> limit{"prlimit", "--fsize=100000", "--"};
    const auto format = RunProcess(
        QUILLMERE_EXE, {"format", outputs.dir.File("big.txt"), outputs.dir.File("m.txt"), outputs.dir.File("r.txt")},
        limit);
    EXPECT_EQ(format.status, 1);
    EXPECT_EQ(format.err, "quillmere: output file '" + outputs.dir.File("m.txt") + "': I/O error 27.\n");
    const auto split =
        RunProcess(QUILLMERE_EXE, {"split", "/dev/zero", outputs.dir.File("l.txt"), outputs.dir.File("r.txt")}, limit);
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(split.err, "quillmere: output file '" + outputs.dir.File("r.txt") + "': Stream write error.\n");
    EXPECT_TRUE(outputs.Old());
    EXPECT_TRUE(outputs.Tidy(1));
}

TEST(OutputCommit, StandardStreamsAsFiles) {
    Outputs outputs;
    const std::string in = outputs.dir.File("in.txt");
    const struct {
        const char* name;
        std::string command;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"a match file on standard output", "format \"$0\" - \"$1\"", 0, kNewMatch, "3 2 1\n"},
        {"split from standard input", "split - \"$2\" \"$1\" < \"$0\"", 0, "", ""},
        {"the split's remainder on standard output", "split \"$0\" \"$2\" -", 0, kNewReject, "3 2 1\n"},
        {"two outputs on standard output", "format \"$0\" - -", 2, "",
         "quillmere: format: only one output can be standard output ('-').\n"},
        {"the split's name as standard output", "split \"$0\" - \"$1\"", 2, "",
         "quillmere: split: NAME cannot be '-': the per-domain files are named after it.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = RunProcess("/bin/sh", {"-c", std::string(QUILLMERE_EXE) + " " + c.command, in,
                                                   outputs.dir.File("r.txt"), outputs.dir.File("l.txt")});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out == "" && c.status == 0 ? result.out : c.out);
        if (!c.err.empty() || c.status != 0) {
            EXPECT_EQ(result.err, c.err);
        }
    }
    EXPECT_EQ(ReadBytes(outputs.dir.File("l_qq.com_1.txt")), "a@qq.com\r\n");
    EXPECT_FALSE(testing::Exists(outputs.dir.File("-")));
}

// In a folder that refuses new files an existing output is rewritten in place, after its old
// content is copied to the per-user data folder: a failure puts it back, and a copy that cannot
// be made (neither in the data folder nor among the user's temporary files) refuses the run
// before anything is written. (Root may write anywhere: the runs drop
// to the user nobody there.)
TEST(OutputCommit, AnOutputRewrittenInPlaceIsRestoredOnFailure) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    std::string big;
    std::string matched;
    for (int i = 0; i < 50000; ++i) {
        big += "user" + std::to_string(i) + "@qq.com\r\nbad\r\n";
        matched += "user" + std::to_string(i) + "@qq.com\r\n";
    }
    WriteBytes(dir.File("in.txt"), big);
    fs::permissions(dir.File("in.txt"), fs::perms::all);
    fs::create_directory(dir.File("data"));
    fs::permissions(dir.File("data"), fs::perms::all);
    fs::create_directory(dir.File("closed"));
    fs::permissions(dir.File("closed"),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(dir.File("locked"));
    WriteBytes(dir.File("locked/m.txt"), kOldMatch);
    fs::permissions(dir.File("locked/m.txt"), fs::perms::all);
    fs::permissions(dir.File("locked"),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const auto run = [&](const std::string& data, const std::string& reject) {
        std::vector<std::string> prefix = testing::AsNobodyWhenRoot();
        prefix.insert(prefix.end(), {"env", "XDG_DATA_HOME=" + data, "TMPDIR=" + data});
        return RunProcess(testing::HermeticCopyOf(QUILLMERE_EXE),
                          {"format", dir.File("in.txt"), dir.File("locked/m.txt"), reject}, prefix);
    };
    const auto full = run(dir.File("data"), "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "quillmere: output file '/dev/full': I/O error 28.\n");
    EXPECT_EQ(ReadBytes(dir.File("locked/m.txt")), kOldMatch);
    EXPECT_TRUE(FilesIn(dir.File("data/quillmere/saved")).empty());

    const auto refused = run(dir.File("closed"), dir.File("r.txt"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quillmere: output file '" + dir.File("locked/m.txt") +
                               "': The folder refuses new files, so the file would be rewritten in place, and its old "
                               "content cannot be kept in " +
                               dir.File("closed") + "/quillmere/saved: File access denied.\n");
    EXPECT_EQ(ReadBytes(dir.File("locked/m.txt")), kOldMatch);

    const auto done = run(dir.File("data"), dir.File("r.txt"));
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(ReadBytes(dir.File("locked/m.txt")) == matched);
    EXPECT_TRUE(FilesIn(dir.File("data/quillmere/saved")).empty());
}

// A /proc file says its size is 0; it is read to its end all the same.
TEST(OutputCommit, AFileThatReportsNoSizeIsReadToItsEnd) {
    TempDir dir;
    for (const char* command : {"format", "split"}) {
        SCOPED_TRACE(command);
        const auto result =
            RunProcess(QUILLMERE_EXE, {command, "/proc/self/mountinfo", dir.File("m.txt"), dir.File("r.txt")});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_FALSE(ReadBytes(dir.File("r.txt")).empty());
    }
}

}  // namespace
}  // namespace quillmere
