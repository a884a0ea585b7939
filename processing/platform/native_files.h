// The operating system's file calls that the core makes, behind one small interface with a
// POSIX side (native_files_posix.cpp) and a Windows side (native_files_windows.cpp). File
// names are UTF-8 byte strings here; the Windows side hands them to the system as UTF-16.
// Descriptors are ints on both sides: POSIX file descriptors, or C runtime descriptors over
// Windows handles. A call that fails gives -1 (or false) and leaves the system's code of the
// failure in `LastFileError()`: errno on POSIX, the Windows system error code on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// The identity of a file, the same under any name or link: device and inode on POSIX,
// volume serial number and file index on Windows.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind { Regular, Folder, Link, Special };

// What the system says about a file.
struct FileFacts {
    FileIdentity id;
    FileKind kind = FileKind::Regular;
    std::uint64_t size = 0;
    // POSIX only: the permission bits, the owner and the group, which a replaced file keeps.
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
};

// The system's code of the last failed call of this interface on this thread.
int LastFileError();

// The system's codes that the core tells apart, and the ones it reports on its own account.
#ifdef _WIN32
inline constexpr int kFileNotFoundCode = 2;  // ERROR_FILE_NOT_FOUND
inline constexpr int kFileExistsCode = 80;   // ERROR_FILE_EXISTS
inline constexpr int kIsFolderCode = 5;      // what opening a folder as a file gives
// "This file is already open": the system's own sharing violation.
inline constexpr int kSharingConflictCode = 32;  // ERROR_SHARING_VIOLATION
// The input ended before the length it had when it was opened.
inline constexpr int kInputShrankCode = 38;      // ERROR_HANDLE_EOF
inline constexpr int kAccessDeniedCode = 5;      // ERROR_ACCESS_DENIED
inline constexpr int kOtherFileSystemCode = 17;  // ERROR_NOT_SAME_DEVICE
#else
inline constexpr int kFileNotFoundCode = 2;  // ENOENT
inline constexpr int kFileExistsCode = 17;   // EEXIST
inline constexpr int kIsFolderCode = 21;     // EISDIR
// There is no sharing violation on POSIX; EBUSY is the closest code.
inline constexpr int kSharingConflictCode = 16;
inline constexpr int kInputShrankCode = 5;       // EIO
inline constexpr int kAccessDeniedCode = 13;     // EACCES
inline constexpr int kOtherFileSystemCode = 18;  // EXDEV
#endif

// True when `code` says that the file is not there or a folder of its path is not.
bool IsNotFoundCode(int code);
// True when `code` says that the system refused the access (permissions, not sharing).
bool IsAccessDeniedCode(int code);
// The user-facing message of a failed call's code: the table of errors.h's `IoErrorFromErrno`.
// `folderOfPathExists` tells a missing file from a missing folder where the code cannot.
std::string FileErrorMessage(int code, bool folderOfPathExists);

// The folder part of `path` ("." when it has none) and the name after it; both separators
// count on Windows.
std::string FolderOfPath(const std::string& path);
std::string BaseNameOfPath(const std::string& path);

bool FactsOfOpenFile(int fd, FileFacts& facts);
enum class Links { Follow, Keep };
// The facts of the file `path` names; with `Links::Keep`, of a link itself.
bool FactsOfPath(const std::string& path, FileFacts& facts, Links links = Links::Follow);

// Opens an existing file for reading. On Windows others may read it meanwhile but not write
// it: the system's own sharing rule.
int OpenToRead(const std::string& path);
// A descriptor of its own for standard input.
int DuplicateStandardInput();
// A descriptor of its own for standard output ("-" as an output).
int DuplicateStandardOutput();
// Opens an existing file for writing without emptying it (that may follow the checks).
int OpenToWrite(const std::string& path);
// Creates a new file for writing; fails with `kFileExistsCode` when the name is taken.
int CreateNewFile(const std::string& path);
// Opens an existing file for writing at its end (a file written ahead and added to later).
int OpenToAppend(const std::string& path);
// Creates a new file for writing and reading back, private to the user; fails with
// `kFileExistsCode` when the name is taken.
int CreateScratchFile(const std::string& path);
// Reads up to `size` bytes; 0 at the end, -1 on failure. A read that a signal interrupts
// fails with a code `IsInterruptedCode` knows, so that a stop request can be looked at
// before reading on (a FIFO or a terminal can wait for ever).
std::ptrdiff_t ReadSome(int fd, void* buffer, std::size_t size);
bool IsInterruptedCode(int code);
// True when `code` says that this process may open no more files just now.
bool IsTooManyOpenFilesCode(int code);
// Writes up to `size` bytes and gives how many were written; -1 on failure. An interrupted
// call is retried.
std::ptrdiff_t WriteSome(int fd, const void* bytes, std::size_t size);
// Where the next write goes, or -1.
std::int64_t CurrentOffset(int fd);
bool SeekToStart(int fd);
// Cuts the file to `length` bytes.
bool TruncateFile(int fd, std::uint64_t length);
bool CloseFile(int fd);
// Gives a new file the permission bits (and, for root, the owner) of the file it replaces.
void CopyPermissions(int fd, const FileFacts& replaced);

// Starts writing `length` bytes from `from` to disk without waiting for them (Linux's
// sync_file_range; nothing elsewhere).
void StartWriteBack(int fd, std::uint64_t from, std::uint64_t length);
// Flushing before a replace, in two steps: `FlushWrittenFile` for each finished output (on
// Windows, its own data), then `FlushFolderFiles` for each folder (on POSIX, one flush of the
// file system, which costs the same for one output as for thousands).
bool FlushWrittenFile(int fd);
bool FlushFolderFiles(const std::string& folder);
// Puts `from` in the place of `to`, replacing it (rename; MoveFileExW with
// MOVEFILE_REPLACE_EXISTING, written through).
bool RenameOver(const std::string& from, const std::string& to);
// Makes the names just put in place durable (on POSIX, a flush of the folder).
void FlushFolderNames(const std::string& folder);
bool RemoveFile(const std::string& path);
// Gives the file `existing` the second name `link` (a hard link); fails where the file system
// has none (FAT, some network shares).
bool LinkFile(const std::string& existing, const std::string& link);
// A test's way to make renames fail: while set, `RenameOver` asks it first, and a code other
// than 0 fails that rename with the code (nothing is renamed). Empty for none.
using RenameHook = std::function<int(const std::string& from, const std::string& to)>;
void SetRenameHook(RenameHook hook);
bool MakeFolder(const std::string& path);
// True when new files may be made in `folder`.
bool CanCreateFilesIn(const std::string& folder);

// `name` with its symbolic links followed to the file they lead to, also when that file does
// not exist yet (a dangling link names the file to create). Gives `name` when it is no link.
std::string FollowLinks(const std::string& name);
// The target with its folder's real path (and, on Windows, in one case), so that two
// spellings of one missing file compare equal.
std::string CanonicalName(const std::string& target);
// The same in two steps, for many outputs in one folder: the real path of `folder` (empty
// when it cannot be found), then the canonical name of a file of that name in it.
std::string RealFolderPath(const std::string& folder);
std::string CanonicalNameIn(const std::string& realFolder, const std::string& baseName);
// Names of a descriptor this process already has (/dev/stdout, /dev/fd/3): written directly.
bool IsNameOfOwnDescriptor(const std::string& name);
// True when `path` is a symbolic link that the running user may not trust: on POSIX one
// owned by another user; on Windows any link, whose owner the core does not judge.
bool IsForeignLink(const std::string& path);

// The names in `folder`, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// Waits until this process holds the advisory lock of `folder`, which the runs of this program
// that put outputs in place there take in turns (a lock that the system drops when its process
// ends, however it ends). Gives a descriptor holding it until `UnlockFolder`, or -1 with the
// code in `LastFileError()` (`IsInterruptedCode` when a signal ended the wait).
int LockFolder(const std::string& folder);
void UnlockFolder(int lock);

int ProcessId();
// True when no process of id `pid` runs any more (false when that cannot be told).
bool ProcessIsGone(int pid);
// A write beyond the file-size limit (ulimit -f) then fails with the system's code instead of
// ending the process (POSIX's SIGXFSZ is ignored); nothing to do on Windows.
void TakeFileSizeLimitAsError();
// The full name of the running program, or empty when the system cannot tell.
std::string ProgramPath();
// The folder that per-user settings folders go in, ending in a separator: $XDG_CONFIG_HOME
// or ~/.config/ on POSIX, %APPDATA%\ on Windows.
std::string UserSettingsBase();
// The folder that per-user data folders go in, ending in a separator: $XDG_DATA_HOME or
// ~/.local/share/ on POSIX, %LOCALAPPDATA%\ on Windows.
std::string UserDataBase();
// A folder of the running user's own in the system's temporary folder (it may not exist yet),
// ending in a separator: $TMPDIR/quillmere-UID/ on POSIX, %TEMP%\quillmere\ on Windows.
std::string UserTemporaryBase();

// Memory for a whole file, in pages of its own when it is large (huge pages where the
// system has them), every byte zero; `ReleaseBuffer` takes the same size. Throws
// std::bad_alloc.
char* AllocateBuffer(std::size_t size);
void ReleaseBuffer(char* bytes, std::size_t size) noexcept;

}  // namespace quillmere
