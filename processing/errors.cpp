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

namespace {

IoError MessageForErrno(int code, std::string_view path) {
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

}  // namespace

std::string_view FileRoleText(FileRole role) {
    switch (role) {
        case FileRole::Input:
            return "input file";
        case FileRole::Output:
            return "output file";
        case FileRole::DomainList:
            return "domain list file";
        case FileRole::Settings:
            return "settings file";
        case FileRole::SuppressionList:
            return "suppression list";
        case FileRole::None:
            break;
    }
    return {};
}

IoError IoErrorFromErrno(int code, std::string_view path, FileRole role) {
    IoError error = MessageForErrno(code, path);
    if (!path.empty() && role != FileRole::None) {
        error.NameFile(role, std::string(path));
    }
    return error;
}

std::string EscapeControlBytes(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (byte < 32 || byte == 127) {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string ErrorReportText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

}  // namespace quillmere
