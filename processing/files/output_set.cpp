#include "processing/files/output_set.h"

#include <algorithm>
#include <atomic>

#include "processing/files/file_handle.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"

namespace quillmere {

namespace {

constexpr std::size_t kMaxShownBaseName = 120;  // keeps a temporary name within NAME_MAX

std::atomic<std::uint64_t> g_temporaryCounter{0};

}  // namespace

std::string TemporaryOutputName(const std::string& target, std::uint64_t attempt) {
    const std::string folder = FolderOfPath(target);
    std::string base = BaseNameOfPath(target).substr(0, kMaxShownBaseName);
    std::string name = (folder == "/" ? "" : folder) + "/." + base + "." + std::to_string(ProcessId()) + "-" +
                       std::to_string(attempt) + ".quillmere-tmp";
    return BaseNameOfPath(target) == target ? name.substr(2) : name;
}

OutputSet::~OutputSet() {
    for (Output& output : m_outputs) {
        output.file.Close();  // before its temporary name is removed
        if (output.kind == Kind::Staged && !output.committed) {
            RemoveFile(output.temporary);
        }
        if (output.hasIdentity) {
            UnregisterOpenFile(output.identity);
        }
        if (output.claimed != nullptr) {
            ReleaseOutputName(output.claimed);
        }
    }
}

int CreateTemporaryFile(const std::string& target, std::string& temporary) {
    for (std::uint64_t attempt = g_temporaryCounter++;; attempt = g_temporaryCounter++) {
        temporary = TemporaryOutputName(target, attempt);
        const int fd = CreateNewFile(temporary);
        if (fd >= 0 || LastFileError() != kFileExistsCode) {
            return fd;
        }
    }
}

namespace {

// Appends the whole content of the file `from` to `to`; gives 0 or the system's code of the
// failure.
int AppendFileContent(const std::string& from, int to) {
    const FileHandle in(OpenToRead(from));
    if (!in) {
        return LastFileError();
    }
    std::vector<char> block(256 * 1024);
    for (;;) {
        const std::ptrdiff_t n = in.Read(block.data(), block.size());
        if (n == 0) {
            return 0;
        }
        if (n < 0 || WriteAll(to, block.data(), static_cast<std::size_t>(n)) < static_cast<std::size_t>(n)) {
            return LastFileError();
        }
    }
}

// The error of the output `name` for the system's code `code`.
IoError OutputError(const std::string& name, int code) {
    return IoErrorFromErrno(code, name, FileRole::Output);
}

}  // namespace

// The target with its folder's real path, so that two spellings of one missing file compare equal.
// The real path of the folder is asked once for the many outputs a split puts in one.
std::string OutputSet::CanonicalName(const std::string& target) {
    const std::string folder = FolderOfPath(target);
    if (folder != m_lastFolder || m_lastRealFolder.empty()) {
        std::string real = RealFolderPath(folder);
        if (real.empty()) {
            return quillmere::CanonicalName(target);
        }
        m_lastFolder = folder;
        m_lastRealFolder = std::move(real);
    }
    return CanonicalNameIn(m_lastRealFolder, BaseNameOfPath(target));
}

OutputId OutputSet::Open(const std::string& fileName) {
    return OpenOutput(fileName, nullptr);
}

OutputId OutputSet::Adopt(const std::string& fileName, const std::string& staged) {
    return OpenOutput(fileName, &staged);
}

OutputId OutputSet::OpenOutput(const std::string& fileName, const std::string* staged) {
    Output output;
    output.name = fileName;
    FileFacts info;
    const bool exists = ExamineName(output, info);
    const std::string canonical = CanonicalName(output.Target());
    FileHandle existing = exists ? OpenExisting(output, info) : FileHandle();
    ClaimName(output, canonical);
    struct ReleaseOnFailure {
        Output& output;
        ~ReleaseOnFailure() {
            if (output.claimed != nullptr) {
                ReleaseOutputName(output.claimed);
            }
        }
    } release{output};

    if (output.kind == Kind::Direct) {
        WriteDirectly(output, std::move(existing), info);
    } else if (OpenReplacement(output, existing, info, staged)) {
        staged = nullptr;  // its content is in place already
    }
    if (staged != nullptr) {
        AppendStaged(output, *staged);
    }
    if (exists && output.kind != Kind::Direct) {
        output.hasIdentity = true;
        RegisterOpenFile(output.identity);
    }
    m_outputs.push_back(std::move(output));
    output.claimed = nullptr;  // NOLINT(bugprone-use-after-move): the set's copy holds the claim now
    return OutputId(m_outputs.size() - 1);
}

// Tells whether the output's name exists (its facts in `info`) and whether it is written directly, and
// follows its links; throws for a folder or a name that cannot be looked at.
bool OutputSet::ExamineName(Output& output, FileFacts& info) {
    const bool exists = FactsOfPath(output.name, info);
    if (!exists && LastFileError() != kFileNotFoundCode) {
        throw OutputError(output.name, LastFileError());
    }
    if (exists && info.kind == FileKind::Folder) {
        throw OutputError(output.name, kIsFolderCode);
    }
    if (exists && (info.kind != FileKind::Regular || IsNameOfOwnDescriptor(output.name))) {
        // A terminal, a pipe, /dev/stdout: written as it is.
        output.kind = Kind::Direct;
    } else if (std::string followed = FollowLinks(output.name); followed != output.name) {
        output.target = std::move(followed);
    }
    return exists;
}

// Opens the existing target for writing (its facts in `info`); throws when it is not writable or
// this process has it open.
FileHandle OutputSet::OpenExisting(Output& output, FileFacts& info) {
    // It must itself be writable (a rename would replace even a read-only one), and must not be a
    // file this process reads or this run writes already.
    FileHandle existing(OpenToWrite(output.Target()));
    if (!existing) {
        throw OutputError(output.name, LastFileError());
    }
    existing.Facts(info);
    output.identity = info.id;
    if (IsFileOpen(output.identity)) {
        throw OutputError(output.name, kSharingConflictCode);
    }
    return existing;
}

// Claims the output's canonical name for this process; throws when another output holds it.
void OutputSet::ClaimName(Output& output, const std::string& canonical) {
    // Special files may take several outputs (both to /dev/null, say); anything else only one.
    if (output.kind != Kind::Direct) {
        output.claimed = ClaimOutputName(canonical);
        if (output.claimed == nullptr) {
            throw OutputError(output.name, kSharingConflictCode);
        }
    }
}

// Makes the special file, or the name of a descriptor of this process, the output as it is.
void OutputSet::WriteDirectly(Output& output, FileHandle existing, const FileFacts& info) {
    if (info.kind == FileKind::Regular && !TruncateFile(existing.Descriptor(), 0)) {
        throw OutputError(output.name, LastFileError());
    }
    output.file = std::move(existing);
}

// Opens the file that replaces the target: `staged` when it lies beside the target (true then),
// a new temporary file, or the existing file itself when its folder refuses new files.
bool OutputSet::OpenReplacement(Output& output, FileHandle& existing, const FileFacts& info,
                                const std::string* staged) {
    bool adopted = false;
    if (staged != nullptr && FolderOfPath(*staged) == FolderOfPath(output.Target())) {
        output.temporary = *staged;
        output.file = FileHandle(OpenToAppend(*staged));
        adopted = true;
    } else {
        output.file = FileHandle(CreateTemporaryFile(output.Target(), output.temporary));
    }
    if (!output.file) {
        const int code = LastFileError();
        if (!existing || !IsAccessDeniedCode(code)) {
            // A missing folder is told apart from a missing file by the final name.
            throw OutputError(output.name, code);
        }
        // The folder refuses new files but the file itself may be written.
        output.kind = Kind::InPlace;
        output.temporary.clear();
        output.file = std::move(existing);
    } else if (existing) {
        CopyPermissions(output.file.Descriptor(), info);
        existing.Close();
    }
    return adopted;
}

// Copies the content written ahead elsewhere to the output and removes it; throws when that fails.
void OutputSet::AppendStaged(Output& output, const std::string& staged) {
    // Copied after the checks, so that a refused name writes nothing.
    const int code = AppendFileContent(staged, output.file.Descriptor());
    if (code != 0) {
        output.file.Close();
        if (output.kind == Kind::Staged) {
            RemoveFile(output.temporary);
        }
        throw OutputError(output.name, code);
    }
    RemoveFile(staged);
}

void OutputSet::Finish(OutputId id) {
    Output& output = m_outputs[id.m_index];
    const int fd = output.file.Descriptor();
    const auto fail = [&](int code) { return OutputError(output.name, code); };
    if (output.kind == Kind::InPlace) {
        const std::int64_t length = CurrentOffset(fd);
        if (length < 0 || !TruncateFile(fd, static_cast<std::uint64_t>(length))) {
            throw fail(LastFileError());
        }
    }
    if (output.kind == Kind::Staged && !FlushWrittenFile(fd)) {
        throw fail(LastFileError());
    }
    if (!output.file.Close()) {
        throw fail(LastFileError());
    }
}

void OutputSet::Commit() {
    std::vector<std::string> folders;
    for (const Output& output : m_outputs) {
        const std::string folder = FolderOfPath(output.Target());
        if (output.kind == Kind::Staged && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    // The new contents must be on disk before their names replace the old files, or a power
    // cut could leave a final name holding less than either. One flush of each file system
    // costs the same for one output as for the thousands a split can write.
    for (const std::string& folder : folders) {
        if (!FlushFolderFiles(folder)) {
            const int code = LastFileError();
            const auto it = std::find_if(m_outputs.begin(), m_outputs.end(),
                                         [&](const Output& o) { return FolderOfPath(o.Target()) == folder; });
            throw IoErrorFromErrno(code, it->name, FileRole::Output);
        }
    }
    for (Output& output : m_outputs) {
        if (output.kind != Kind::Staged) {
            output.committed = true;
            continue;
        }
        if (!RenameOver(output.temporary, output.Target())) {
            throw IoErrorFromErrno(LastFileError(), output.name, FileRole::Output);
        }
        output.committed = true;
    }
    // The renames themselves are made durable with their folders.
    for (const std::string& folder : folders) {
        FlushFolderNames(folder);
    }
}

}  // namespace quillmere
