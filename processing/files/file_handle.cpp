#include "processing/files/file_handle.h"

#include <utility>

#include "processing/platform/open_files.h"

namespace quillmere {

std::size_t WriteAll(int fd, const void* bytes, std::size_t size) {
    const char* const from = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        // An interrupted write is tried again by `WriteSome` itself.
        const std::ptrdiff_t n = WriteSome(fd, from + done, size - done);
        if (n < 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

FileHandle::~FileHandle() {
    Close();
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_registered(std::exchange(other.m_registered, false)), m_id(other.m_id) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_registered = std::exchange(other.m_registered, false);
        m_id = other.m_id;
    }
    return *this;
}

int FileHandle::AdoptInput(int fd, FileFacts& facts) {
    *this = FileHandle(fd);
    if (fd < 0) {
        return LastFileError();
    }
    if (!Facts(facts) || facts.kind == FileKind::Folder) {
        const int code = facts.kind == FileKind::Folder ? kIsFolderCode : LastFileError();
        Close();
        return code;
    }
    if (facts.kind == FileKind::Regular && facts.size == 0) {
        // No size to go by (a /proc file says 0, as an empty file does): read to its end, as
        // a pipe is, and never taken for a file that shrank.
        facts.kind = FileKind::Special;
    }
    Register(facts.id);
    return 0;
}

void FileHandle::Register(FileIdentity id) {
    Unregister();
    RegisterOpenFile(id);
    m_id = id;
    m_registered = true;
}

void FileHandle::Unregister() noexcept {
    if (m_registered) {
        m_registered = false;
        UnregisterOpenFile(m_id);
    }
}

bool FileHandle::Close() noexcept {
    Unregister();
    if (m_fd < 0) {
        return true;
    }
    return CloseFile(std::exchange(m_fd, -1));
}

int FileHandle::Release() noexcept {
    Unregister();
    return std::exchange(m_fd, -1);
}

}  // namespace quillmere
