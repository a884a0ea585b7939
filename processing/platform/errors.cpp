#include "processing/platform/errors.h"

#include "processing/platform/native_files.h"

namespace quillmere {

namespace {

// True when the folder that would hold `path` exists.
bool ParentFolderExists(std::string_view path) {
    const std::string folder = FolderOfPath(std::string(path));
    FileFacts facts;
    return FactsOfPath(folder, facts) && facts.kind == FileKind::Folder;
}

IoError MessageForErrno(int code, std::string_view path) {
    // Only a missing file asks whether its folder is there.
    const bool folderExists = path.empty() || code != kFileNotFoundCode || ParentFolderExists(path);
    return IoError(code, FileErrorMessage(code, folderExists));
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
