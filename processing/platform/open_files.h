// The files this process holds open, by identity (see `FileIdentity`), so that a file
// open for reading or writing is never opened again for writing: a link or another
// spelling of the same name is the same file.
#pragma once

#include <string>
#include <vector>

#include "processing/platform/native_files.h"

namespace quillmere {

// Records `id` as open; every Register is matched by one Unregister.
void RegisterOpenFile(FileIdentity id);
void UnregisterOpenFile(FileIdentity id);
bool IsFileOpen(FileIdentity id);

// Final names of outputs being written in this process (by their folder's real path), so that
// two outputs can never be written under one name, also before the file exists.
// `ClaimOutputName` gives the name as the process keeps it (the same text, at the same place
// until it is released), or null when the name is claimed already.
const std::string* ClaimOutputName(const std::string& canonicalName);
void ReleaseOutputName(const std::string* claimed);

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

}  // namespace quillmere
