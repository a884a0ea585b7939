// The files this process holds open, by identity (device and inode), so that a file
// open for reading or writing is never opened again for writing: a link or another
// spelling of the same name is the same file.
#pragma once

#include <sys/types.h>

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

// errno used for "this file is already open in this program": there is no sharing
// violation on POSIX, and EBUSY is the closest code.
inline constexpr int kSharingConflictCode = 16;

}  // namespace quillmere
