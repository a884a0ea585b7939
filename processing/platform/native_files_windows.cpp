// The Windows side of native_files.h. Names arrive as UTF-8 and go to the system as UTF-16;
// descriptors are C runtime descriptors over the handles CreateFileW gives, but every read,
// write and query goes to the handle itself, so that the codes are the system's own.
#include "processing/platform/native_files.h"

// windows.h first, in a block of its own: the system's other headers may need its definitions.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <new>

namespace quillmere {

namespace {

thread_local int t_lastError = 0;

constexpr std::size_t kLargeBufferSize = 4 * 1024 * 1024;
constexpr int kLockOpenAttempts = 1000;

std::mutex g_renameHookMutex;
RenameHook g_renameHook;

// Records the system's code of the call that just failed.
template <class Result>
Result Failed(Result result) {
    t_lastError = static_cast<int>(::GetLastError());
    return result;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
    if (length == 0) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// A descriptor over `handle`, which it then owns; -1 (with the code kept) when `handle` is invalid.
int Adopt(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
        return Failed(-1);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        t_lastError = ERROR_TOO_MANY_OPEN_FILES;
    }
    return fd;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

std::size_t LastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

FileFacts FactsOfHandle(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
    FileFacts facts;
    facts.id = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        facts.kind = FileKind::Special;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        facts.kind = FileKind::Folder;
    } else {
        facts.kind = FileKind::Regular;
    }
    return facts;
}

bool Describe(HANDLE handle, FileFacts& facts) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        // A console, the NUL device or a pipe: no file information, and written directly.
        facts = FileFacts{};
        facts.kind = FileKind::Special;
        return true;
    }
    if (!::GetFileInformationByHandle(handle, &info)) {
        return Failed(false);
    }
    facts = FactsOfHandle(handle, info);
    return true;
}

// Owns a handle that is never a descriptor (one opened only to ask about its file, or a probe):
// closes it when it goes.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) noexcept : m_handle(handle) {}
    ~OwnedHandle() {
        if (Valid()) {
            ::CloseHandle(m_handle);
        }
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool Valid() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const noexcept { return m_handle; }

private:
    HANDLE m_handle;
};

OwnedHandle OpenForQuery(const std::string& path, Links links) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == Links::Keep ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return OwnedHandle(::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, flags, nullptr));
}

// The final path of an open handle, as UTF-8 without the "\\?\" prefix; empty when unknown.
std::string FinalPath(HANDLE handle) {
    wchar_t buffer[32768];
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= 32768) {
        return {};
    }
    std::wstring path(buffer, length);
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        path = L"\\\\" + path.substr(8);
    } else if (path.rfind(L"\\\\?\\", 0) == 0) {
        path = path.substr(4);
    }
    return Narrow(path.data(), path.size());
}

}  // namespace

int LastFileError() {
    return t_lastError;
}

bool IsNotFoundCode(int code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_DIRECTORY || code == ERROR_BAD_PATHNAME;
}

bool IsAccessDeniedCode(int code) {
    return code == ERROR_ACCESS_DENIED;
}

// The same messages as on POSIX, for the Windows codes of the same conditions; every other
// code reads "I/O error N" with the Windows code, as Windows programs show it (a file another
// program holds open gives "I/O error 32", a full disk "I/O error 112").
std::string FileErrorMessage(int code, bool folderOfPathExists) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
            return folderOfPathExists ? "File not found" : "Invalid filename";
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_DRIVE:
            return "Invalid filename";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "Too many open files";
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return "File access denied";
        default:
            return "I/O error " + std::to_string(code);
    }
}

std::string FolderOfPath(const std::string& path) {
    const auto separator = LastSeparator(path);
    if (separator == std::string::npos) {
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "." : ".";
    }
    // The root of a drive or of the current drive keeps its separator.
    if (separator == 0 || (separator == 2 && path[1] == ':')) {
        return path.substr(0, separator + 1);
    }
    return path.substr(0, separator);
}

std::string BaseNameOfPath(const std::string& path) {
    const auto separator = LastSeparator(path);
    if (separator == std::string::npos) {
        return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
    }
    return path.substr(separator + 1);
}

bool FactsOfOpenFile(int fd, FileFacts& facts) {
    return Describe(HandleOf(fd), facts);
}

bool FactsOfPath(const std::string& path, FileFacts& facts, Links links) {
    const OwnedHandle handle = OpenForQuery(path, links);
    if (!handle.Valid()) {
        return Failed(false);
    }
    const bool described = Describe(handle.Handle(), facts);
    if (described && links == Links::Keep) {
        if (::GetFileAttributesW(Wide(path).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) {
            facts.kind = FileKind::Link;
        }
    }
    return described;
}

int OpenToRead(const std::string& path) {
    // Others may read the input meanwhile, not change it: the system's own sharing rule.
    return Adopt(::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

int DuplicateStandardInput() {
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, ::GetStdHandle(STD_INPUT_HANDLE), process, &duplicate, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return Failed(-1);
    }
    return Adopt(duplicate);
}

int DuplicateStandardOutput() {
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, ::GetStdHandle(STD_OUTPUT_HANDLE), process, &duplicate, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return Failed(-1);
    }
    return Adopt(duplicate);
}

int OpenToWrite(const std::string& path) {
    return Adopt(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
}

int CreateNewFile(const std::string& path) {
    // Nobody writes the new file beside this run; it may be renamed (replaced into place).
    return Adopt(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

int OpenToAppend(const std::string& path) {
    return Adopt(::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

int CreateScratchFile(const std::string& path) {
    return Adopt(::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr));
}

std::ptrdiff_t ReadSome(int fd, void* buffer, std::size_t size) {
    DWORD read = 0;
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(HandleOf(fd), buffer, wanted, &read, nullptr)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
            return 0;  // the writing end of a pipe is closed: the end of the data
        }
        t_lastError = static_cast<int>(code);
        return -1;
    }
    return static_cast<std::ptrdiff_t>(read);
}

bool IsInterruptedCode(int code) {
    // Ctrl+C ends a read waiting on the console so; the event itself arrives on a thread of its own.
    return code == ERROR_OPERATION_ABORTED;
}

bool IsTooManyOpenFilesCode(int code) {
    return code == ERROR_TOO_MANY_OPEN_FILES;
}

std::ptrdiff_t WriteSome(int fd, const void* bytes, std::size_t size) {
    DWORD written = 0;
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::WriteFile(HandleOf(fd), bytes, wanted, &written, nullptr)) {
        return Failed(std::ptrdiff_t{-1});
    }
    return static_cast<std::ptrdiff_t>(written);
}

std::int64_t CurrentOffset(int fd) {
    LARGE_INTEGER offset{};
    if (!::SetFilePointerEx(HandleOf(fd), LARGE_INTEGER{}, &offset, FILE_CURRENT)) {
        return Failed(std::int64_t{-1});
    }
    return offset.QuadPart;
}

bool SeekToStart(int fd) {
    if (!::SetFilePointerEx(HandleOf(fd), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
        return Failed(false);
    }
    return true;
}

bool TruncateFile(int fd, std::uint64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFileInformationByHandle(HandleOf(fd), FileEndOfFileInfo, &end, sizeof end)) {
        return Failed(false);
    }
    return true;
}

bool CloseFile(int fd) {
    // The handle is closed with its descriptor.
    if (::_close(fd) != 0) {
        t_lastError = ERROR_INVALID_HANDLE;
        return false;
    }
    return true;
}

void CopyPermissions(int, const FileFacts&) {
    // A new file takes the permissions its folder gives; a read-only target was refused before.
}

void StartWriteBack(int, std::uint64_t, std::uint64_t) {}

bool FlushWrittenFile(int fd) {
    if (!::FlushFileBuffers(HandleOf(fd))) {
        return Failed(false);
    }
    return true;
}

bool FlushFolderFiles(const std::string&) {
    return true;  // each file was flushed on its own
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
                t_lastError = code;
                return false;
            }
        }
    }
    if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Failed(false);
    }
    return true;
}

void FlushFolderNames(const std::string&) {
    // MOVEFILE_WRITE_THROUGH returned only once the move was on disk.
}

bool RemoveFile(const std::string& path) {
    if (!::DeleteFileW(Wide(path).c_str())) {
        return Failed(false);
    }
    return true;
}

bool LinkFile(const std::string& existing, const std::string& link) {
    if (!::CreateHardLinkW(Wide(link).c_str(), Wide(existing).c_str(), nullptr)) {
        return Failed(false);
    }
    return true;
}

bool MakeFolder(const std::string& path) {
    if (!::CreateDirectoryW(Wide(path).c_str(), nullptr)) {
        return Failed(false);
    }
    return true;
}

bool CanCreateFilesIn(const std::string& folder) {
    // Folder permissions are access lists here, which only trying tells; the probe removes itself.
    const std::string probe = folder + (folder.empty() || IsSeparator(folder.back()) ? "" : "\\") +
                              ".quillmere-probe-" + std::to_string(ProcessId());
    const OwnedHandle probeFile(::CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return probeFile.Valid();
}

std::string FollowLinks(const std::string& name) {
    FileFacts facts;
    if (!FactsOfPath(name, facts, Links::Keep) || facts.kind != FileKind::Link) {
        return name;
    }
    const OwnedHandle handle = OpenForQuery(name, Links::Follow);
    if (!handle.Valid()) {
        return name;  // a dangling link: opening it reports why
    }
    std::string target = FinalPath(handle.Handle());
    return target.empty() ? name : target;
}

std::string RealFolderPath(const std::string& folder) {
    const OwnedHandle handle = OpenForQuery(folder, Links::Follow);
    return handle.Valid() ? FinalPath(handle.Handle()) : std::string();
}

namespace {

// File names compare without regard to case here: "A.txt" and "a.txt" are one file.
std::string UpperCase(const std::string& name) {
    const std::wstring wide = Wide(name);
    std::wstring upper(wide.size(), L'\0');
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()), upper.data(),
                    static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return Narrow(upper.data(), upper.size());
}

}  // namespace

std::string CanonicalNameIn(const std::string& realFolder, const std::string& baseName) {
    return UpperCase(realFolder + (IsSeparator(realFolder.back()) ? "" : "\\") + baseName);
}

std::string CanonicalName(const std::string& target) {
    const std::string real = RealFolderPath(FolderOfPath(target));
    return real.empty() ? UpperCase(target) : CanonicalNameIn(real, BaseNameOfPath(target));
}

bool IsNameOfOwnDescriptor(const std::string&) {
    return false;  // consoles and NUL are special files, told apart by their kind
}

bool IsForeignLink(const std::string& path) {
    FileFacts facts;
    return FactsOfPath(path, facts, Links::Keep) && facts.kind == FileKind::Link;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const std::string pattern = folder + (folder.empty() || IsSeparator(folder.back()) ? "*" : "\\*");
    const HANDLE search = ::FindFirstFileW(Wide(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::string name = Narrow(found.cFileName, wcslen(found.cFileName));
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

int LockFolder(const std::string& folder) {
    // A folder cannot be locked itself here: a hidden file in it carries the lock, and goes
    // with its last holder (a holder that ends any way closes it).
    const std::wstring name =
        Wide(folder + (folder.empty() || IsSeparator(folder.back()) ? "" : "\\") + ".quillmere-lock");
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kLockOpenAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ACCESS_DENIED) {
            break;
        }
        if (handle == INVALID_HANDLE_VALUE) {
            ::Sleep(1);  // the last holder's file is going; the next one is made anew
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return Failed(-1);
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(handle);
        t_lastError = static_cast<int>(code);
        return -1;
    }
    return Adopt(handle);
}

void UnlockFolder(int lock) {
    ::_close(lock);  // the lock goes with the handle
}

int ProcessId() {
    return static_cast<int>(::GetCurrentProcessId());
}

bool ProcessIsGone(int pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD status = 0;
    const bool ended = ::GetExitCodeProcess(process, &status) && status != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

void TakeFileSizeLimitAsError() {}

std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            return Narrow(path.data(), length);
        }
        path.resize(path.size() * 2);
    }
}

std::string UserSettingsBase() {
    const wchar_t* appData = ::_wgetenv(L"APPDATA");
    const wchar_t* profile = ::_wgetenv(L"USERPROFILE");
    std::string base = appData != nullptr && appData[0] != L'\0' ? Narrow(appData, wcslen(appData))
                       : profile != nullptr && profile[0] != L'\0'
                           ? Narrow(profile, wcslen(profile)) + "/AppData/Roaming"
                           : std::string(".");
    for (char& c : base) {
        if (c == '\\') {
            c = '/';  // the folders are made one separator at a time
        }
    }
    return base + "/";
}

std::string UserDataBase() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || local[0] == L'\0') {
        return UserSettingsBase();
    }
    std::string base = Narrow(local, wcslen(local));
    for (char& c : base) {
        if (c == '\\') {
            c = '/';
        }
    }
    return base + "/";
}

std::string UserTemporaryBase() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
    if (length == 0 || length > MAX_PATH) {
        return UserDataBase();
    }
    return Narrow(path, length) + "quillmere/";
}

char* AllocateBuffer(std::size_t size) {
    if (size >= kLargeBufferSize) {
        void* pages = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (pages == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<char*>(pages);
    }
    return new char[size]();
}

void ReleaseBuffer(char* bytes, std::size_t size) noexcept {
    if (size >= kLargeBufferSize) {
        ::VirtualFree(bytes, 0, MEM_RELEASE);
    } else {
        delete[] bytes;
    }
}

}  // namespace quillmere
