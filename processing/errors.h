// The errors the core reports. Each message is the exact text the user reads;
// `IoError` also carries the operating system's error code.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmere {

// Any failure of a command: a file that cannot be opened, created, read or written,
// or a text that is no number. `what()` is the sentence shown to the user.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The failure of a line-file operation (`LineReader`, `LineWriter`), with the system's errno.
class IoError : public Error {
public:
    IoError(int code, const std::string& message) : Error(message), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// errno of an open, create, read, write or close as the user-facing `IoError`.
// `path` is the file being opened; it tells a missing file from a missing folder.
IoError IoErrorFromErrno(int code, std::string_view path = {});

// The text an error display shows for `message`: a full stop is added unless the
// message is empty or already ends in a byte at or below '.'.
std::string ErrorReportText(std::string_view message);

}  // namespace quillmere
