#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

#include "errors.h"

namespace quillmere {

namespace {

// Closes a descriptor when it goes out of scope, ignoring errors (a checked close calls
// `Close` itself).
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    void Reset(int fd) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The scratch file beside `target`, created empty with the usual permissions for a new
// file; -1 with errno set when the folder refuses it.
int CreateScratchFile(const std::string& target, std::string& scratchPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        scratchPath = target + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(scratchPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Rewrites an open file from its start and cuts it to the new length.
bool RewriteInPlace(int fd, std::string_view bytes) {
    return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) &&
           ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

}  // namespace

std::optional<std::string> ReadExistingFile(const std::string& path, const std::string& cannotRead) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throw Error(cannotRead);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw Error(cannotRead);
    }
    std::string bytes;
    char block[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.get(), block, sizeof block);
        if (n == 0) {
            return bytes;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error(cannotRead);
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

void ReplaceFileContent(const std::string& path, std::string_view bytes, const std::string& cannotCreate,
                        const std::string& cannotWrite) {
    // An existing file must itself be writable: the rename below would replace even a
    // read-only file, and a file the user has locked has to stay as it is.
    std::string target = path;
    Descriptor existing;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            throw Error(cannotCreate);
        }
        existing.Reset(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        if (existing.get() < 0) {
            throw Error(cannotCreate);
        }
        // Through a symbolic link, the file it points to is replaced and the link stays; but
        // only through a link of the user's own, so that a link someone else placed beside the
        // program can never steer the write to a file of theirs choosing.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid()) {
            throw Error(cannotCreate);
        }
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    } else if (errno != ENOENT) {
        throw Error(cannotCreate);
    }

    std::string scratchPath;
    Descriptor scratch(CreateScratchFile(target, scratchPath));
    if (scratch.get() < 0) {
        if ((errno == EACCES || errno == EPERM) && existing.get() >= 0) {
            if (!RewriteInPlace(existing.get(), bytes)) {
                throw Error(cannotWrite);
            }
            return;
        }
        throw Error(cannotCreate);
    }
    if (existing.get() >= 0) {
        ::fchmod(scratch.get(), info.st_mode & 07777);
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
            // Only root may hand the file back to its owner; for anyone else this fails harmlessly.
            [[maybe_unused]] const int ignored = ::fchown(scratch.get(), info.st_uid, info.st_gid);
        }
    }
    const bool written = WriteAll(scratch.get(), bytes) && ::fsync(scratch.get()) == 0;
    if (!scratch.Close() || !written || ::rename(scratchPath.c_str(), target.c_str()) != 0) {
        ::unlink(scratchPath.c_str());
        throw Error(cannotWrite);
    }
}

}  // namespace quillmere
