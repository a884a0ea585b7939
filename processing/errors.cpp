#include "errors.h"

#include <sys/stat.h>
#include <cerrno>

namespace quillmere {

namespace {

// True when the folder that would hold `path` exists.
bool ParentFolderExists(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return true;  // the current folder
    }
    const std::string folder(path.substr(0, slash == 0 ? 1 : slash));
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

IoError IoErrorFromErrno(int code, std::string_view path) {
    switch (code) {
        case ENOENT:
            if (!path.empty() && !ParentFolderExists(path)) {
                return IoError(code, "Invalid filename");
            }
            return IoError(code, "File not found");
        case ENOTDIR:
        case ENAMETOOLONG:
            return IoError(code, "Invalid filename");
        case EMFILE:
        case ENFILE:
            return IoError(code, "Too many open files");
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return IoError(code, "File access denied");
        default:
            return IoError(code, "I/O error " + std::to_string(code));
    }
}

std::string ErrorReportText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

}  // namespace quillmere
