// One owner for a descriptor of native_files.h: `FileHandle` closes it when it goes, and may
// hold the file as open in this process (open_files.h) as long as it owns it. The read and
// write helpers try again where a call was interrupted or wrote only part of its bytes, on
// both sides of the native interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "processing/platform/native_files.h"

namespace quillmere {

// Reads up to `size` bytes of `fd`: 0 at the end, -1 on failure (the code in
// `LastFileError()`). An interrupted read is tried again; `beforeEachTry` runs before every
// try, so that a stop request can end a read that waits for ever (a FIFO, a terminal).
template <class BeforeTry>
std::ptrdiff_t ReadRetrying(int fd, void* buffer, std::size_t size, BeforeTry&& beforeEachTry) {
    for (;;) {
        beforeEachTry();
        const std::ptrdiff_t n = ReadSome(fd, buffer, size);
        if (n >= 0 || !IsInterruptedCode(LastFileError())) {
            return n;
        }
    }
}

inline std::ptrdiff_t ReadRetrying(int fd, void* buffer, std::size_t size) {
    return ReadRetrying(fd, buffer, size, [] {});
}

// Writes all `size` bytes to `fd`, and gives how many were written: fewer only when a write
// failed, with the code in `LastFileError()`.
std::size_t WriteAll(int fd, const void* bytes, std::size_t size);
inline bool WriteAll(int fd, std::string_view bytes) {
    return WriteAll(fd, bytes.data(), bytes.size()) == bytes.size();
}

// Counts the bytes handed to an output file and starts their disk writes every few MiB: the
// outputs are flushed to disk before they are put in place, and disk writes started as the run
// goes overlap with the work instead of all waiting at the end.
class WriteBackSteps {
public:
    void Written(int fd, std::uint64_t bytes) {
        m_written += bytes;
        if (m_written - m_startedTo >= kStep) {
            StartWriteBack(fd, m_startedTo, m_written - m_startedTo);
            m_startedTo = m_written;
        }
    }

private:
    static constexpr std::uint64_t kStep = 8 * 1024 * 1024;
    std::uint64_t m_written = 0;    // bytes handed to the file
    std::uint64_t m_startedTo = 0;  // where the disk writes not yet started begin
};

// Owns a descriptor (from `OpenToRead`, `CreateNewFile` and the like; -1 for none): closes it
// in its destructor and, once `Register`ed, holds its file as open in this process until then.
// Move-only, like the descriptor.
class FileHandle {
public:
    FileHandle() noexcept = default;
    explicit FileHandle(int fd) noexcept : m_fd(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int Descriptor() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }

    // Takes `fd`, just opened for reading (-1 when that failed), as an input of this process:
    // gives its facts, refuses a folder, and registers the file as open. Gives 0, or the code
    // of the failure (`kIsFolderCode` for a folder) with nothing left open. A plain file that
    // reports a size of 0 (a /proc file) is given as a special file, to be read to its end.
    int AdoptInput(int fd, FileFacts& facts);
    // Holds the file, of identity `id`, as open in this process until the handle closes.
    void Register(FileIdentity id);

    // Closes the descriptor (and ends the registration); false when closing failed, with the
    // code in `LastFileError()`. Nothing happens when there is none.
    bool Close() noexcept;
    // Gives up the descriptor without closing it (the caller owns it now), and ends the
    // registration.
    int Release() noexcept;

    bool Facts(FileFacts& facts) const { return FactsOfOpenFile(m_fd, facts); }

    template <class BeforeTry>
    std::ptrdiff_t Read(void* buffer, std::size_t size, BeforeTry&& beforeEachTry) const {
        return ReadRetrying(m_fd, buffer, size, beforeEachTry);
    }
    std::ptrdiff_t Read(void* buffer, std::size_t size) const { return ReadRetrying(m_fd, buffer, size); }
    std::size_t WriteAll(const void* bytes, std::size_t size) const { return quillmere::WriteAll(m_fd, bytes, size); }

private:
    void Unregister() noexcept;

    int m_fd = -1;
    bool m_registered = false;
    FileIdentity m_id;
};

}  // namespace quillmere
