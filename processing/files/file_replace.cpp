#include "processing/files/file_replace.h"

#include "processing/files/file_handle.h"
#include "processing/files/output_set.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"

namespace quillmere {

std::optional<std::string> ReadExistingFile(const std::string& path, const std::string& cannotRead) {
    const FileHandle file(OpenToRead(path));
    if (!file) {
        if (IsNotFoundCode(LastFileError())) {
            return std::nullopt;
        }
        throw Error(cannotRead);
    }
    FileFacts info;
    if (!file.Facts(info) || info.kind != FileKind::Regular) {
        throw Error(cannotRead);
    }
    std::string bytes;
    char block[16 * 1024];
    for (;;) {
        const std::ptrdiff_t n = file.Read(block, sizeof block);
        if (n == 0) {
            return bytes;
        }
        if (n < 0) {
            throw Error(cannotRead);
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

void ReplaceFileContent(const std::string& path, std::string_view bytes, const std::string& cannotCreate,
                        const std::string& cannotWrite) {
    // Only a plain file (or none) is replaced, and through a symbolic link only a link of the
    // user's own, so that a link someone else placed beside the program can never steer the
    // write to a file of their choosing. The rest is an output's rule: a new file under a
    // temporary name, renamed over the old one; the old one, read-only or not, is refused as
    // it is for every output.
    FileFacts info;
    if (FactsOfPath(path, info) && info.kind != FileKind::Regular) {
        throw Error(cannotCreate);
    }
    if (IsForeignLink(path)) {
        throw Error(cannotCreate);
    }
    OutputSet output;
    const OutputId id = [&] {
        try {
            return output.Open(path);
        } catch (const IoError&) {
            throw Error(cannotCreate);
        }
    }();
    try {
        if (!WriteAll(output.Descriptor(id), bytes)) {
            throw Error(cannotWrite);
        }
        output.Finish(id);
        output.Commit();
    } catch (const IoError&) {
        throw Error(cannotWrite);
    }
}

}  // namespace quillmere
