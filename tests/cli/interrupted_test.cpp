// Runs of the real `quillmere` that do not end normally: stopped by Ctrl+C or SIGTERM, killed,
// overlapping with another run, short of memory, or unable to print. The input comes through
// a FIFO that the test feeds, so each run is caught at a known point, not at a guessed time.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fifo_feed.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::Feed;
using testing::Files;
using testing::FilesIn;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr const char* kEarlier = "earlier results\r\n";

// A quillmere run started in the background with standard error in a file.
class BackgroundRun {
public:
    BackgroundRun(const TempDir& dir, std::vector<std::string> args) : m_errPath(dir.File("stderr")) {
        args.insert(args.begin(), QUILLMERE_EXE);
        m_pid = testing::StartProcess(std::move(args), "/dev/null", m_errPath);
    }
    ~BackgroundRun() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    void Signal(int signal) const { ::kill(m_pid, signal); }
    pid_t Id() const { return m_pid; }
    // The wait status once the run has ended.
    int Wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }
    std::string Err() const { return ReadBytes(m_errPath); }

private:
    std::string m_errPath;
    pid_t m_pid = -1;
};

// Polls until `done` holds; fails the test after a generous limit (a state, not a timing).
template <class Condition>
bool WaitFor(Condition done) {
    for (int i = 0; i < 6000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

std::size_t TemporaryFilesIn(const TempDir& dir) {
    std::size_t count = 0;
    for (const auto& [name, bytes] : FilesIn(dir.Path())) {
        count += name.find(".quillmere-tmp") != std::string::npos ? 1 : 0;
    }
    return count;
}

TEST(QuillmereInterrupted, AStopSignalLeavesEveryFileAsItWasAndNoTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        ASSERT_EQ(::mkfifo(dir.File("in.fifo").c_str(), 0600), 0);
        WriteBytes(dir.File("kept.txt"), kEarlier);
        BackgroundRun run(dir, {"format", dir.File("in.fifo"), dir.File("kept.txt"), dir.File("r.txt")});
        const int fifo = ::open(dir.File("in.fifo").c_str(), O_WRONLY);
        ASSERT_GE(fifo, 0);
        Feed(fifo, 20000);
        ASSERT_TRUE(WaitFor([&] { return TemporaryFilesIn(dir) == 2; })) << "the run never opened its outputs";
        run.Signal(signal);  // it waits for more input meanwhile
        const int status = run.Wait();
        ::close(fifo);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(run.Err(),
                  "quillmere: stopped (signal " + std::to_string(signal) + "); no output file was replaced.\n");
        EXPECT_EQ(FilesIn(dir.Path()), (Files{{"kept.txt", kEarlier}, {"stderr", run.Err()}}));
    }
}

TEST(QuillmereInterrupted, AKilledRunLeavesOnlyTemporaryFiles) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("in.fifo").c_str(), 0600), 0);
    WriteBytes(dir.File("kept.txt"), kEarlier);
    BackgroundRun run(dir, {"common", dir.File("in.fifo"), dir.File("kept.txt"), dir.File("r.txt")});
    const int fifo = ::open(dir.File("in.fifo").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    Feed(fifo, 50000);  // more than a write buffer: the temporary files grow
    ASSERT_TRUE(WaitFor([&] { return TemporaryFilesIn(dir) == 2; }));
    run.Signal(SIGKILL);
    run.Wait();
    ::close(fifo);
    EXPECT_EQ(ReadBytes(dir.File("kept.txt")), kEarlier);
    EXPECT_FALSE(testing::Exists(dir.File("r.txt")));
    EXPECT_EQ(FilesIn(dir.Path()).size(), 4U);  // kept.txt, stderr and the two temporary files
}

TEST(QuillmereInterrupted, TwoRunsOnTheSameOutputsLeaveWholeFiles) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("a.fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.File("b.fifo").c_str(), 0600), 0);
    TempDir errA, errB;
    BackgroundRun a(errA, {"format", dir.File("a.fifo"), dir.File("m.txt"), dir.File("r.txt")});
    BackgroundRun b(errB, {"format", dir.File("b.fifo"), dir.File("m.txt"), dir.File("r.txt")});
    const int fifoA = ::open(dir.File("a.fifo").c_str(), O_WRONLY);
    const int fifoB = ::open(dir.File("b.fifo").c_str(), O_WRONLY);
    ASSERT_TRUE(WaitFor([&] { return TemporaryFilesIn(dir) == 4; }));
    // Both write at once; B ends first, A last: A's files are there, whole.
    Feed(fifoA, 30000);
    Feed(fifoB, 10);
    ::close(fifoB);
    EXPECT_EQ(WEXITSTATUS(b.Wait()), 0);
    Feed(fifoA, 30000);
    ::close(fifoA);
    EXPECT_EQ(WEXITSTATUS(a.Wait()), 0);
    std::string expected;
    for (int i = 0; i < 30000; ++i) {
        expected += "user" + std::to_string(i) + "@example.com\r\n";
    }
    EXPECT_EQ(ReadBytes(dir.File("m.txt")), expected + expected);
    EXPECT_EQ(TemporaryFilesIn(dir), 0U);
}

// The system call a process waits in, by its number in /proc; -1 when it runs or has ended.
long WaitingIn(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return syscall >> number ? number : -1;
}

// While another run holds the lock of the outputs' folder (here the test itself), a run that is
// ready to put its outputs in place waits and changes nothing; it goes on when the lock is free.
TEST(QuillmereInterrupted, ARunWaitsForTheLockOfItsOutputsFolder) {
    TempDir dir;
    TempDir errors;
    ASSERT_EQ(::mkfifo(dir.File("in.fifo").c_str(), 0600), 0);
    WriteBytes(dir.File("m.txt"), kEarlier);
    WriteBytes(dir.File("r.txt"), kEarlier);
    const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    BackgroundRun run(errors, {"format", dir.File("in.fifo"), dir.File("m.txt"), dir.File("r.txt")});
    const int fifo = ::open(dir.File("in.fifo").c_str(), O_WRONLY);
    Feed(fifo, 1000);
    ::close(fifo);
    ASSERT_TRUE(WaitFor([&] { return WaitingIn(run.Id()) == SYS_flock; })) << "the run never asked for the lock";
    EXPECT_EQ(ReadBytes(dir.File("m.txt")), kEarlier);
    EXPECT_EQ(ReadBytes(dir.File("r.txt")), kEarlier);
    ::close(folder);
    EXPECT_EQ(WEXITSTATUS(run.Wait()), 0) << run.Err();
    EXPECT_NE(ReadBytes(dir.File("m.txt")), kEarlier);
    EXPECT_EQ(TemporaryFilesIn(dir), 0U);
}

// The sanitizers' run-times reserve terabytes of address space at start, so a build with one
// cannot run under an address-space limit at all; the plain build runs these cases.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(QuillmereInterrupted, OutOfMemoryIsAnErrorNotAnAbort) {
    TempDir dir;
    std::string input;
    for (int i = 0; i < 1000000; ++i) {
        input += "someone" + std::to_string(i) + "@qq.com\r\n";
    }
    WriteBytes(dir.File("in.txt"), input);
    WriteBytes(dir.File("kept.txt"), kEarlier);
    // Enough address space to start, too little to hold the million addresses that dedup keeps
    // in memory when its budget allows.
    const auto limit = std::vector<std::string>{"prlimit", "--as=" + std::to_string(20 * 1024 * 1024), "--"};
    const auto result = testing::RunProcess(
        QUILLMERE_EXE, {"dedup", dir.File("in.txt"), dir.File("kept.txt"), dir.File("d.txt"), "--memory", "1G"}, limit);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quillmere: Out of memory; no output file was replaced.\n");
    EXPECT_EQ(ReadBytes(dir.File("kept.txt")), kEarlier);
    EXPECT_EQ(TemporaryFilesIn(dir), 0U);

    // The split holds only a few lines of each file: the same 22 MB list fits in that space.
    const auto split = testing::RunProcess(
        QUILLMERE_EXE, {"split", dir.File("in.txt"), dir.File("l.txt"), dir.File("r.txt"), "--threads", "1"}, limit);
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, "1000000 1000000 0\n");
    EXPECT_EQ(ReadBytes(dir.File("l_qq.com_1000000.txt")), input);
}
#endif

TEST(QuillmereInterrupted, CountsThatCannotBePrintedEndWithStatus1) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@qq.com\r\n");
    const auto result =
        testing::RunProcess("/bin/sh", {"-c", std::string(QUILLMERE_EXE) + " format \"$0\" \"$1\" \"$2\" >/dev/full",
                                        dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quillmere: standard output: the counts cannot be written.\n");
}

TEST(QuillmereInterrupted, ACtrlZThatEndsTheInputIsWarnedAbout) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"),
               "a@qq.com\r\n\x1A"
               "b@qq.com\r\n");
    const auto result =
        testing::RunProcess(QUILLMERE_EXE, {"format", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "1 1 0\n");
    EXPECT_EQ(result.err, "quillmere: warning: input file '" + dir.File("in.txt") +
                              "': a Ctrl-Z at the start of line 2 ends the input; the 11 bytes from it on were not "
                              "read.\n");
}

}  // namespace
}  // namespace quillmere
