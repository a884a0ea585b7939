#include "output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "errors.h"

namespace quillmere {

namespace {

constexpr int kMaxLinkHops = 40;
constexpr std::size_t kMaxShownBaseName = 120;  // keeps a temporary name within NAME_MAX

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `name` with its symbolic links followed to the file they lead to, also when that file does
// not exist yet (a dangling link names the file to create). Gives `name` when it is no link.
std::string FollowLinks(const std::string& name) {
    std::string path = name;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            return path;
        }
        const std::string link(target, static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    return path;  // a loop: opening it reports ELOOP
}

// The target with its folder's real path, so that two spellings of one missing file compare equal.
std::string CanonicalName(const std::string& target) {
    const std::string folder = FolderOf(target);
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        std::string canonical(real);
        std::free(real);
        return (canonical == "/" ? canonical : canonical + "/") + BaseNameOf(target);
    }
    return target;
}

// Names of a descriptor this process already has (/dev/stdout, /dev/fd/3, /proc/self/fd/1):
// writing them means writing that descriptor's file, whatever it is, so they are written
// directly. (A plain file elsewhere under /dev, as in /dev/shm, is an ordinary output.)
bool IsSystemName(const std::string& name) {
    return name == "/dev/stdout" || name == "/dev/stderr" || name.rfind("/dev/fd/", 0) == 0 ||
           name.rfind("/proc/", 0) == 0;
}

std::atomic<std::uint64_t> g_temporaryCounter{0};

}  // namespace

std::string TemporaryOutputName(const std::string& target, std::uint64_t attempt) {
    const std::string folder = FolderOf(target);
    std::string base = BaseNameOf(target).substr(0, kMaxShownBaseName);
    std::string name = (folder == "/" ? "" : folder) + "/." + base + "." + std::to_string(::getpid()) + "-" +
                       std::to_string(attempt) + ".quillmere-tmp";
    return target.find('/') == std::string::npos ? name.substr(2) : name;
}

OutputSet::~OutputSet() {
    for (Output& output : m_outputs) {
        if (output.fd >= 0) {
            ::close(output.fd);
        }
        if (output.kind == Kind::Staged && !output.committed) {
            ::unlink(output.temporary.c_str());
        }
        if (output.hasIdentity) {
            UnregisterOpenFile(output.identity);
        }
        if (output.claimed) {
            ReleaseOutputName(output.canonical);
        }
    }
}

OutputSet::Output& OutputSet::Find(int fd) {
    const auto it = std::find_if(m_outputs.begin(), m_outputs.end(), [fd](const Output& o) { return o.fd == fd; });
    return *it;
}

int OutputSet::Open(const std::string& fileName) {
    const auto fail = [&](int code) { return IoErrorFromErrno(code, fileName, FileRole::Output); };
    Output output;
    output.name = fileName;

    struct stat info {};
    const bool exists = ::stat(fileName.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        throw fail(errno);
    }
    if (exists && S_ISDIR(info.st_mode)) {
        throw fail(EISDIR);
    }
    if (exists && (!S_ISREG(info.st_mode) || IsSystemName(fileName))) {
        // A terminal, a pipe, /dev/stdout: written as it is.
        output.kind = Kind::Direct;
        output.target = fileName;
    } else {
        output.target = FollowLinks(fileName);
    }
    output.canonical = CanonicalName(output.target);

    // An existing file must itself be writable (a rename would replace even a read-only one),
    // and must not be a file this process reads or this run writes already.
    int existing = -1;
    if (exists) {
        existing = ::open(output.target.c_str(), O_WRONLY | O_CLOEXEC);
        if (existing < 0) {
            throw fail(errno);
        }
        struct stat opened {};
        ::fstat(existing, &opened);
        output.identity = {opened.st_dev, opened.st_ino};
        info = opened;
        if (IsFileOpen(output.identity)) {
            ::close(existing);
            throw fail(kSharingConflictCode);
        }
    }
    // Special files may take several outputs (both to /dev/null, say); anything else only one.
    if (output.kind != Kind::Direct && !ClaimOutputName(output.canonical)) {
        if (existing >= 0) {
            ::close(existing);
        }
        throw fail(kSharingConflictCode);
    }
    output.claimed = output.kind != Kind::Direct;
    struct ReleaseOnFailure {
        Output& output;
        ~ReleaseOnFailure() {
            if (output.claimed) {
                ReleaseOutputName(output.canonical);
            }
        }
    } release{output};

    if (output.kind == Kind::Direct) {
        if (S_ISREG(info.st_mode) && ::ftruncate(existing, 0) != 0) {
            const int code = errno;
            ::close(existing);
            throw fail(code);
        }
        output.fd = existing;
    } else {
        for (std::uint64_t attempt = g_temporaryCounter++;; attempt = g_temporaryCounter++) {
            output.temporary = TemporaryOutputName(output.target, attempt);
            output.fd = ::open(output.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (output.fd >= 0 || errno != EEXIST) {
                break;
            }
        }
        if (output.fd < 0) {
            const int code = errno;
            if (existing >= 0 && (code == EACCES || code == EPERM)) {
                // The folder refuses new files but the file itself may be written.
                output.kind = Kind::InPlace;
                output.temporary.clear();
                output.fd = existing;
                existing = -1;
            } else {
                if (existing >= 0) {
                    ::close(existing);
                }
                // A missing folder is told apart from a missing file by the final name.
                throw fail(code);
            }
        } else if (existing >= 0) {
            ::fchmod(output.fd, info.st_mode & 07777);
            if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
                // Only root may hand the file back to its owner; for anyone else this fails harmlessly.
                [[maybe_unused]] const int ignored = ::fchown(output.fd, info.st_uid, info.st_gid);
            }
            ::close(existing);
        }
    }
    if (exists && output.kind != Kind::Direct) {
        output.hasIdentity = true;
        RegisterOpenFile(output.identity);
    }
    m_outputs.push_back(output);
    output.claimed = false;  // the set's copy holds the claim now
    return m_outputs.back().fd;
}

void OutputSet::Finish(int fd) {
    Output& output = Find(fd);
    const auto fail = [&](int code) { return IoErrorFromErrno(code, output.name, FileRole::Output); };
    if (output.kind == Kind::InPlace) {
        const off_t length = ::lseek(fd, 0, SEEK_CUR);
        if (length < 0 || ::ftruncate(fd, length) != 0) {
            throw fail(errno);
        }
    }
    output.fd = -1;
    if (::close(fd) != 0) {
        throw fail(errno);
    }
}

void OutputSet::Commit() {
    std::vector<std::string> folders;
    for (const Output& output : m_outputs) {
        const std::string folder = FolderOf(output.target);
        if (output.kind == Kind::Staged && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    // The new contents must be on disk before their names replace the old files, or a power
    // cut could leave a final name holding less than either. One flush of each file system
    // costs the same for one output as for the thousands a split can write.
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::syncfs(fd) != 0) {
            const int code = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            const auto it = std::find_if(m_outputs.begin(), m_outputs.end(),
                                         [&](const Output& o) { return FolderOf(o.target) == folder; });
            throw IoErrorFromErrno(code, it->name, FileRole::Output);
        }
        ::close(fd);
    }
    for (Output& output : m_outputs) {
        if (output.kind != Kind::Staged) {
            output.committed = true;
            continue;
        }
        if (::rename(output.temporary.c_str(), output.target.c_str()) != 0) {
            throw IoErrorFromErrno(errno, output.name, FileRole::Output);
        }
        output.committed = true;
    }
    // The renames themselves are made durable with their folders.
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

}  // namespace quillmere
