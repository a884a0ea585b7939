// Runs a program with arguments (no shell) and collects its exit status and output; copies of
// a program that the user nobody can run, and the prefix that runs a program as nobody.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillmere::testing {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Copies `program` into `dir` under its own name and opens `dir` to every user, so that the
// copy can run as another user (nobody) wherever the build tree lies. Gives the copy's path.
inline std::string CopyOfProgram(const std::string& program, const TempDir& dir,
                                 const std::string& name = std::string()) {
    namespace fs = std::filesystem;
    const std::string copy = dir.File(name.empty() ? NameOf(PathOf(program).filename()) : name);
    fs::copy_file(PathOf(program), PathOf(copy), fs::copy_options::overwrite_existing);
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    return copy;
}

// A copy of `program` (see `CopyOfProgram`) in a folder of its own, made on first use and kept
// until the test program ends: no settings file left beside the built program changes what a
// test of the copy sees.
inline const std::string& HermeticCopyOf(const std::string& program) {
    struct Copy {
        TempDir folder;
        std::string path;
    };
    static std::map<std::string, std::unique_ptr<Copy>> copies;
    std::unique_ptr<Copy>& copy = copies[program];
    if (!copy) {
        copy = std::make_unique<Copy>();
        copy->path = CopyOfProgram(program, copy->folder);
    }
    return copy->path;
}

#ifdef _WIN32

// `argument` quoted for a Windows command line, as CommandLineToArgvW reads it back.
inline std::wstring QuotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        quoted.append(*it == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted.push_back(*it);
    }
    return quoted + L"\"";
}

// Runs `program` with `args` (UTF-8), its output and errors going to files. `prefix` is for
// POSIX tools that start a program differently and is not used here.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& = {}) {
    TempDir scratch;
    const std::string outPath = scratch.File("out"), errPath = scratch.File("err");
    std::wstring commandLine = QuotedArgument(PathOf(program).wstring());
    for (const std::string& arg : args) {
        commandLine += L" " + QuotedArgument(PathOf(arg).wstring());
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const std::string& path) {
        return ::CreateFileW(PathOf(path).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE out = create(outPath), err = create(errPath);
    const HANDLE in =
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    ProcessResult result;
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    result.out = ReadBytes(outPath);
    result.err = ReadBytes(errPath);
    return result;
}

#else

// Starts `command` (its first word searched on the path) with its standard output and error
// going to the files `outPath` and `errPath`, created or emptied, and no other open file of
// this process (some cases count open files). Gives the process id.
inline pid_t StartProcess(std::vector<std::string> command, const std::string& outPath, const std::string& errPath) {
    std::vector<char*> argv;
    for (auto& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close_range(3, ~0U, 0);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Runs `program` with `args` after the words of `prefix` (a program that starts it, such as
// `AsNobodyWhenRoot()` or prlimit) and waits for it to end.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& prefix = {}) {
    TempDir scratch;
    const std::string outPath = scratch.File("out"), errPath = scratch.File("err");
    std::vector<std::string> command = prefix;
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    const pid_t pid = StartProcess(std::move(command), outPath, errPath);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    ProcessResult result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = ReadBytes(outPath);
    result.err = ReadBytes(errPath);
    return result;
}

// The prefix that runs a program as the user nobody when the tests run as root, who may read
// and write any file (CI runs as root): a "permission denied" case tests nothing otherwise.
// Empty for any other user.
inline std::vector<std::string> AsNobodyWhenRoot() {
    if (::geteuid() != 0) {
        return {};
    }
    return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

// A copy of the running test program in `dir` (see `CopyOfProgram`).
inline std::string CopyOfThisProgram(const TempDir& dir) {
    return CopyOfProgram(std::filesystem::read_symlink("/proc/self/exe").string(), dir, "copy-of-test-program");
}

// Runs the disabled tests that `filter` names in a copy of this test program, as the user
// nobody when the tests run as root, with `variable` set to `value` in its environment: the
// way a test that must not run as root is started, on the files that its caller prepared
// and names in `variable`.
inline ProcessResult RunDisabledTestsAsNobody(const std::string& filter, const char* variable,
                                              const std::string& value) {
    ::setenv(variable, value.c_str(), 1);
    const TempDir programFolder;
    ProcessResult result =
        RunProcess(CopyOfThisProgram(programFolder), {"--gtest_also_run_disabled_tests", "--gtest_filter=" + filter},
                   AsNobodyWhenRoot());
    ::unsetenv(variable);
    return result;
}

#endif

}  // namespace quillmere::testing
