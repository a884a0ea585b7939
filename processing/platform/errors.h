// The errors the core reports. Each message is the exact text the user reads; an error that
// concerns one file also carries that file's name and the part it plays in the command, so
// that a front end can say which file is meant. `IoError` also carries the system's code.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmere {

// The part a file plays in a command, for telling the user which file an error is about.
enum class FileRole { None, Input, Output, DomainList, Settings, SuppressionList };

// How a role reads in a message: "input file", "output file", ...; empty for `None`.
std::string_view FileRoleText(FileRole role);

// Any failure of a command: a file that cannot be opened, created, read or written,
// or a text that is no number. `what()` is the sentence shown to the user.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    Error(const std::string& message, FileRole role, std::string file)
        : std::runtime_error(message), m_role(role), m_file(std::move(file)) {}

    // The file the error is about, as the caller named it; empty when it is about no file.
    const std::string& file() const noexcept { return m_file; }
    FileRole role() const noexcept { return m_role; }
    // Names the file when the error does not name one yet (the innermost naming wins).
    void NameFile(FileRole role, const std::string& file) {
        if (m_file.empty()) {
            m_role = role;
            m_file = file;
        }
    }

private:
    FileRole m_role = FileRole::None;
    std::string m_file;
};

// The failure of a line-file operation (`LineReader`, `LineWriter`), with the system's code
// (errno on POSIX, the Windows system error code on Windows).
class IoError : public Error {
public:
    IoError(int code, const std::string& message) : Error(message), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// A mistake in a command's arguments that shows only once the command runs (an output that
// cannot be standard output); a front end reports it as it reports a usage mistake.
class UsageError : public Error {
public:
    explicit UsageError(const std::string& message) : Error(message) {}
};

// A run ended on request (Ctrl+C, a stop signal, a cancel in the window) before it was done.
// Its outputs are left as they were.
class Stopped : public Error {
public:
    Stopped() : Error("Stopped") {}
};

// The system's code of a failed open, create, read, write or close (`LastFileError()` of
// native_files.h) as the user-facing `IoError`.
// `path` is the file being opened; it tells a missing file from a missing folder, and the
// error names it (with `role`) when it is given.
IoError IoErrorFromErrno(int code, std::string_view path = {}, FileRole role = FileRole::None);

// The text an error display shows for `message`: a full stop is added unless the
// message is empty or already ends in a byte at or below '.'.
std::string ErrorReportText(std::string_view message);

// `text` with every control byte (below 32, and 127) written as an escape (\n, \t, \r, \xNN),
// so that a file name can never steer the terminal it is shown on.
std::string EscapeControlBytes(std::string_view text);

// Runs `work`; an `Error` that escapes it and names no file yet is made to name `file`.
template <class Work>
decltype(auto) AboutFile(FileRole role, const std::string& file, Work&& work) {
    try {
        return work();
    } catch (Error& error) {
        error.NameFile(role, file);
        throw;
    }
}

}  // namespace quillmere
