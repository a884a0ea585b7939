// The files this process holds open, by identity (device and inode), so that a file
// open for reading or writing is never opened again for writing: a link or another
// spelling of the same name is the same file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillmere {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an open file descriptor; throws `IoError` if fstat fails.
FileIdentity IdentityOf(int fd);

// Records `id` as open; every Register is matched by one Unregister.
void RegisterOpenFile(FileIdentity id);
void UnregisterOpenFile(FileIdentity id);
bool IsFileOpen(FileIdentity id);

// Final names of outputs being written in this process (by their folder's real path), so that
// two outputs can never be written under one name, also before the file exists. `Claim`
// gives false when the name is claimed already.
bool ClaimOutputName(const std::string& canonicalName);
void ReleaseOutputName(const std::string& canonicalName);

// Keeps files registered as open until it goes out of scope: the lists a command reads
// beside its input are protected like the input for the whole run.
class OpenFileHold {
public:
    OpenFileHold() = default;
    ~OpenFileHold();
    OpenFileHold(const OpenFileHold&) = delete;
    OpenFileHold& operator=(const OpenFileHold&) = delete;
    void Hold(FileIdentity id);
    // Holds the file `path` names, when there is one.
    void HoldPath(const std::string& path);

private:
    std::vector<FileIdentity> m_ids;
};

// errno used for "this file is already open in this program": there is no sharing
// violation on POSIX, and EBUSY is the closest code.
inline constexpr int kSharingConflictCode = 16;

}  // namespace quillmere
