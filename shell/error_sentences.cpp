#include "shell/error_sentences.h"

#include <cerrno>

#include <QDir>
#include <QFileInfo>

#include "processing/platform/native_files.h"

namespace mirevant {

namespace {

using quillmere::FileRole;

// The codes of a full disk (or a used-up quota), which the window names as such.
bool IsDiskFullCode(int code) {
#ifdef _WIN32
    return code == 112 || code == 39;  // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
#else
#ifdef EDQUOT
    if (code == EDQUOT) {
        return true;
    }
#endif
    return code == ENOSPC;
#endif
}

// A refusal by permissions, or by a file system mounted read-only.
bool IsDeniedCode(int code) {
#ifndef _WIN32
    if (code == EROFS) {
        return true;
    }
#endif
    return quillmere::IsAccessDeniedCode(code);
}

QString RoleName(FileRole role) {
    switch (role) {
        case FileRole::Input:
            return QStringLiteral("输入文件");
        case FileRole::Output:
            return QStringLiteral("输出文件");
        case FileRole::DomainList:
            return QStringLiteral("域名列表文件");
        case FileRole::Settings:
            return QStringLiteral("设置文件");
        case FileRole::SuppressionList:
            return QStringLiteral("排除名单");
        case FileRole::None:
            break;
    }
    return QStringLiteral("文件");
}

bool IsWritten(FileRole role) {
    return role == FileRole::Output || role == FileRole::Settings;
}

// “name”: the last part of a path, as the sentence names it (the box shows the full path below).
QString Quoted(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return QStringLiteral("“") + (name.isEmpty() ? path : name) + QStringLiteral("”");
}

QString FolderOf(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A refused access: to a file that is there and read-only, or to its folder, which takes no
// new file (the outputs are written beside their final names first).
QString DeniedSentence(FileRole role, const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return RoleName(role) + Quoted(path) + QStringLiteral("是一个文件夹，不是文件。");
    }
    if (role != FileRole::Output) {
        return QStringLiteral("没有权限") + (IsWritten(role) ? QStringLiteral("读写") : QStringLiteral("读取")) +
               RoleName(role) + Quoted(path) + QStringLiteral("。");
    }
    if (info.exists() && !info.isWritable()) {
        return RoleName(role) + Quoted(path) + QStringLiteral("是只读的，不允许写入。");
    }
    return QStringLiteral("输出文件夹“") + FolderOf(path) + QStringLiteral("”不允许写入。");
}

QString CodeSentence(int code, FileRole role, const QString& path) {
    if (IsDiskFullCode(code)) {
        return QStringLiteral("磁盘已满：无法写入") + RoleName(role) + Quoted(path) + QStringLiteral("。");
    }
    if (code == quillmere::kSharingConflictCode && IsWritten(role)) {
        return QStringLiteral("无法写入") + RoleName(role) + Quoted(path) +
               QStringLiteral("：该文件正是本次读取的输入文件或名单。");
    }
    if (quillmere::IsNotFoundCode(code)) {
        if (IsWritten(role) || !QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
            return QStringLiteral("找不到") + RoleName(role) + Quoted(path) + QStringLiteral("所在的文件夹“") +
                   FolderOf(path) + QStringLiteral("”。");
        }
        return QStringLiteral("找不到") + RoleName(role) + Quoted(path) + QStringLiteral("。");
    }
    if (IsDeniedCode(code) || code == quillmere::kIsFolderCode || QFileInfo(path).isDir()) {
        return DeniedSentence(role, path);
    }
    return {};
}

}  // namespace

QString ErrorSentence(const quillmere::Error& error) {
    if (error.file().empty()) {
        return QStringLiteral("命令未能完成。");
    }
    const QString path = FromBytes(error.file());
    if (const auto* io = dynamic_cast<const quillmere::IoError*>(&error)) {
        if (QString sentence = CodeSentence(io->code(), error.role(), path); !sentence.isEmpty()) {
            return sentence;
        }
    }
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        return QStringLiteral("找不到") + RoleName(error.role()) + Quoted(path) + QStringLiteral("所在的文件夹“") +
               FolderOf(path) + QStringLiteral("”。");
    }
    const FileRole role = error.role();
    return (role == FileRole::Output ? QStringLiteral("无法写入")
            : IsWritten(role)        ? QStringLiteral("无法读写")
                                     : QStringLiteral("无法读取")) +
           RoleName(error.role()) + Quoted(path) + QStringLiteral("。");
}

QString InputProblem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return CodeSentence(quillmere::kFileNotFoundCode, FileRole::Input, path);
    }
    if (info.isDir()) {
        return DeniedSentence(FileRole::Input, path);
    }
    if (!info.isReadable()) {
        return DeniedSentence(FileRole::Input, path);
    }
    return {};
}

QString OutputRefusal(const QString& output, const QStringList& readFiles) {
    const std::string name = output.toUtf8().toStdString();
    quillmere::FileFacts facts;
    if (!quillmere::FactsOfPath(name, facts)) {
        return {};  // a new file is none of the files read
    }
    if (facts.kind == quillmere::FileKind::Folder) {
        return QStringLiteral("“") + QFileInfo(output).fileName() + QStringLiteral("”是一个文件夹，不能用作输出文件。");
    }
    for (const QString& read : readFiles) {
        quillmere::FileFacts readFacts;
        if (quillmere::FactsOfPath(read.toUtf8().toStdString(), readFacts) && readFacts.id == facts.id) {
            return QStringLiteral("无法写入输出文件") + Quoted(output) +
                   (read == readFiles.constFirst() ? QStringLiteral("：该文件正是本次的输入文件。")
                                                   : QStringLiteral("：该文件正是本次读取的名单。"));
        }
    }
    return {};
}

}  // namespace mirevant
