// Replacing a small file's whole content without risking its old content: the new bytes go
// to a temporary file beside it, which is then renamed over it. The settings file and the
// domain-list file are written this way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// The whole content of `path`, or nullopt when it does not exist (or a folder of the path
// does not). Throws `Error(cannotRead)` when it exists but is no plain file or cannot be read.
std::optional<std::string> ReadExistingFile(const std::string& path, const std::string& cannotRead);

// Makes `bytes` the whole content of `path`, creating the file when it is missing, by the rule
// of every output (see output_set.h). An existing file keeps its permissions and stays
// untouched on any failure; a symbolic link is followed only when it is the user's own. Throws `Error(cannotCreate)`
// when the file is read-only, is no plain file or cannot be created, and `Error(cannotWrite)`
// when the new content cannot be written or put in place.
// When the folder refuses new files but the file itself may be written, the file is
// rewritten in place instead; only then can a failure leave it half written.
void ReplaceFileContent(const std::string& path, std::string_view bytes, const std::string& cannotCreate,
                        const std::string& cannotWrite);

}  // namespace quillmere
