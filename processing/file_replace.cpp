#include "file_replace.h"

#include "errors.h"
#include "native_files.h"
#include "output_set.h"

namespace quillmere {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            CloseFile(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::ptrdiff_t n = WriteSome(fd, bytes.data(), bytes.size());
        if (n < 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadExistingFile(const std::string& path, const std::string& cannotRead) {
    Descriptor file(OpenToRead(path));
    if (file.get() < 0) {
        if (IsNotFoundCode(LastFileError())) {
            return std::nullopt;
        }
        throw Error(cannotRead);
    }
    FileFacts info;
    if (!FactsOfOpenFile(file.get(), info) || info.kind != FileKind::Regular) {
        throw Error(cannotRead);
    }
    std::string bytes;
    char block[16 * 1024];
    for (;;) {
        const std::ptrdiff_t n = ReadSome(file.get(), block, sizeof block);
        if (n == 0) {
            return bytes;
        }
        if (n < 0) {
            if (IsInterruptedCode(LastFileError())) {
                continue;
            }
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
    int fd = -1;
    try {
        fd = output.Open(path);
    } catch (const IoError&) {
        throw Error(cannotCreate);
    }
    try {
        if (!WriteAll(fd, bytes)) {
            throw Error(cannotWrite);
        }
        output.Finish(fd);
        output.Commit();
    } catch (const IoError&) {
        throw Error(cannotWrite);
    }
}

}  // namespace quillmere
