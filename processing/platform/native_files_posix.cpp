// The POSIX side of native_files.h.
#include "processing/platform/native_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>

namespace quillmere {

namespace {

constexpr int kMaxLinkHops = 40;
constexpr std::size_t kHugeBufferSize = 4 * 1024 * 1024;

std::mutex g_renameHookMutex;
RenameHook g_renameHook;

FileFacts FactsOf(const struct stat& info) {
    FileFacts facts;
    facts.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    facts.kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                 : S_ISDIR(info.st_mode) ? FileKind::Folder
                 : S_ISLNK(info.st_mode) ? FileKind::Link
                                         : FileKind::Special;
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.mode = info.st_mode & 07777;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    return facts;
}

}  // namespace

int LastFileError() {
    return errno;
}

bool IsNotFoundCode(int code) {
    return code == ENOENT || code == ENOTDIR;
}

bool IsAccessDeniedCode(int code) {
    return code == EACCES || code == EPERM;
}

std::string FileErrorMessage(int code, bool folderOfPathExists) {
    switch (code) {
        case ENOENT:
            return folderOfPathExists ? "File not found" : "Invalid filename";
        case ENOTDIR:
        case ENAMETOOLONG:
            return "Invalid filename";
        case EMFILE:
        case ENFILE:
            return "Too many open files";
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return "File access denied";
        default:
            return "I/O error " + std::to_string(code);
    }
}

std::string FolderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FactsOfOpenFile(int fd, FileFacts& facts) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    facts = FactsOf(info);
    return true;
}

bool FactsOfPath(const std::string& path, FileFacts& facts, Links links) {
    struct stat info {};
    if ((links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        return false;
    }
    facts = FactsOf(info);
    return true;
}

int OpenToRead(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int DuplicateStandardInput() {
    return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
}

int DuplicateStandardOutput() {
    return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
}

int OpenToWrite(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

int CreateNewFile(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int OpenToAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

int CreateScratchFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

std::ptrdiff_t ReadSome(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

bool IsInterruptedCode(int code) {
    return code == EINTR;
}

bool IsTooManyOpenFilesCode(int code) {
    return code == EMFILE || code == ENFILE;
}

std::ptrdiff_t WriteSome(int fd, const void* bytes, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

std::int64_t CurrentOffset(int fd) {
    return ::lseek(fd, 0, SEEK_CUR);
}

bool SeekToStart(int fd) {
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

bool TruncateFile(int fd, std::uint64_t length) {
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool CloseFile(int fd) {
    return ::close(fd) == 0;
}

void CopyPermissions(int fd, const FileFacts& replaced) {
    ::fchmod(fd, replaced.mode);
    if (replaced.owner != ::geteuid() || replaced.group != ::getegid()) {
        // Only root may hand the file back to its owner; for anyone else this fails harmlessly.
        [[maybe_unused]] const int ignored = ::fchown(fd, replaced.owner, replaced.group);
    }
}

void StartWriteBack([[maybe_unused]] int fd, [[maybe_unused]] std::uint64_t from,
                    [[maybe_unused]] std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#endif
}

bool FlushWrittenFile(int) {
    return true;  // the folder's file system is flushed once for all its outputs
}

namespace {

// A folder opened only to flush it: closed when it goes, with errno kept for the caller.
class OpenFolder {
public:
    explicit OpenFolder(const std::string& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenFolder() {
        if (m_fd >= 0) {
            const int code = errno;
            ::close(m_fd);
            errno = code;
        }
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int Descriptor() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

bool FlushFolderFiles(const std::string& folder) {
    const OpenFolder opened(folder);
    return opened.Descriptor() >= 0 && ::syncfs(opened.Descriptor()) == 0;
}

void SetRenameHook(RenameHook hook) {
    const std::lock_guard lock(g_renameHookMutex);
    g_renameHook = std::move(hook);
}

bool RenameOver(const std::string& from, const std::string& to) {
    {
        const std::lock_guard lock(g_renameHookMutex);
        if (g_renameHook) {
            if (const int code = g_renameHook(from, to); code != 0) {
                errno = code;
                return false;
            }
        }
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool LinkFile(const std::string& existing, const std::string& link) {
    return ::link(existing.c_str(), link.c_str()) == 0;
}

void FlushFolderNames(const std::string& folder) {
    const OpenFolder opened(folder);
    if (opened.Descriptor() >= 0) {
        ::fsync(opened.Descriptor());
    }
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool MakeFolder(const std::string& path) {
    // Private to the user, as configuration folders are.
    return ::mkdir(path.c_str(), 0700) == 0;
}

bool CanCreateFilesIn(const std::string& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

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
        path = link.front() == '/' ? link : FolderOfPath(path) + "/" + link;
    }
    return path;  // a loop: opening it reports ELOOP
}

std::string RealFolderPath(const std::string& folder) {
    std::string canonical;
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        canonical = real;
        std::free(real);
    }
    return canonical;
}

std::string CanonicalNameIn(const std::string& realFolder, const std::string& baseName) {
    return (realFolder == "/" ? realFolder : realFolder + "/") + baseName;
}

std::string CanonicalName(const std::string& target) {
    const std::string real = RealFolderPath(FolderOfPath(target));
    return real.empty() ? target : CanonicalNameIn(real, BaseNameOfPath(target));
}

// Writing these means writing that descriptor's file, whatever it is. (A plain file elsewhere
// under /dev, as in /dev/shm, is an ordinary output.)
bool IsNameOfOwnDescriptor(const std::string& name) {
    return name == "/dev/stdout" || name == "/dev/stderr" || name.rfind("/dev/fd/", 0) == 0 ||
           name.rfind("/proc/", 0) == 0;
}

bool IsForeignLink(const std::string& path) {
    struct stat link {};
    return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

int LockFolder(const std::string& folder) {
    // The folder itself carries the lock: nothing is left beside the outputs.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

void UnlockFolder(int lock) {
    ::close(lock);  // the lock goes with the descriptor
}

int ProcessId() {
    return static_cast<int>(::getpid());
}

bool ProcessIsGone(int pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void TakeFileSizeLimitAsError() {
    ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG, which names its file
}

std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof path) {
        return {};
    }
    return std::string(path, static_cast<std::size_t>(length));
}

// A folder of the XDG base directories: `variable` when it holds an absolute path, or else
// `fallback` under the home folder (the password database's when HOME is unset).
std::string XdgBase(const char* variable, const char* fallback) {
    const char* xdg = std::getenv(variable);
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::geteuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return std::string(home) + fallback;
}

std::string UserSettingsBase() {
    return XdgBase("XDG_CONFIG_HOME", "/.config/");
}

std::string UserDataBase() {
    return XdgBase("XDG_DATA_HOME", "/.local/share/");
}

std::string UserTemporaryBase() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    return base + "/quillmere-" + std::to_string(::geteuid()) + "/";
}

char* AllocateBuffer(std::size_t size) {
    if (size >= kHugeBufferSize) {
        void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            throw std::bad_alloc();
        }
        ::madvise(pages, size, MADV_HUGEPAGE);  // only a hint; without huge pages it still works
#ifdef MADV_POPULATE_WRITE
        // Faulting every page in one go up front is much cheaper than one fault per page later.
        ::madvise(pages, size, MADV_POPULATE_WRITE);
#endif
        return static_cast<char*>(pages);
    }
    return new char[size]();
}

void ReleaseBuffer(char* bytes, std::size_t size) noexcept {
    if (size >= kHugeBufferSize) {
        ::munmap(bytes, size);
    } else {
        delete[] bytes;
    }
}

}  // namespace quillmere
