#include "processing/files/output_set.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "processing/files/file_handle.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"
#include "processing/platform/stop_request.h"

namespace quillmere {

namespace {

constexpr std::size_t kMaxShownBaseName = 120;  // keeps a temporary name within NAME_MAX
constexpr const char* kTemporarySuffix = ".quillmere-tmp";
constexpr const char* kBackupSuffix = ".quillmere-old";
constexpr const char* kJournalSuffix = ".quillmere-journal";
constexpr const char* kDoneSuffix = ".quillmere-done";
constexpr const char* kRecordSuffix = ".quillmere-record";
constexpr const char* kJournalHeader = "quillmere-journal";
constexpr const char* kJournalEnd = "end";

std::atomic<std::uint64_t> g_temporaryCounter{0};

std::mutex g_notesMutex;
std::vector<std::string> g_notes;
std::atomic<bool> g_notRestored{false};

void Note(std::string sentence) {
    const std::lock_guard lock(g_notesMutex);
    g_notes.push_back(std::move(sentence));
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

// A hidden name beside `target` that holds this process's id: ".NAME.PID-N" and `suffix`.
std::string HiddenName(const std::string& target, std::uint64_t attempt, const char* suffix) {
    const std::string folder = FolderOfPath(target);
    std::string base = BaseNameOfPath(target).substr(0, kMaxShownBaseName);
    std::string name =
        InFolder(folder, "." + base + "." + std::to_string(ProcessId()) + "-" + std::to_string(attempt) + suffix);
    return BaseNameOfPath(target) == target ? name.substr(2) : name;
}

bool Exists(const std::string& path) {
    FileFacts facts;
    return FactsOfPath(path, facts, Links::Keep);
}

// The id of the process that made the file `name` (a name this program gives its temporary
// files: "...PID-N" and one of `suffixes`), or 0 when it is no such name.
int MakerOf(std::string_view name, std::initializer_list<const char*> suffixes) {
    const auto suffix =
        std::find_if(suffixes.begin(), suffixes.end(), [&](const char* s) { return EndsWith(name, s); });
    if (name.empty() || name.front() != '.' || suffix == suffixes.end()) {
        return 0;
    }
    std::string_view stem = name.substr(0, name.size() - std::string_view(*suffix).size());
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t at = stem.size();
    while (at > 0 && isDigit(stem[at - 1])) {
        --at;
    }
    if (at == stem.size() || at == 0 || stem[at - 1] != '-') {
        return 0;
    }
    const std::size_t pidEnd = --at;
    while (at > 0 && isDigit(stem[at - 1])) {
        --at;
    }
    if (at == pidEnd || at == 0 || (stem[at - 1] != '.' && stem[at - 1] != '-') || pidEnd - at > 9) {
        return 0;
    }
    return std::stoi(std::string(stem.substr(at, pidEnd - at)));
}

// The whole content of a small file (a journal, a record); nullopt when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    const FileHandle file(OpenToRead(path));
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char block[4096];
    for (;;) {
        const std::ptrdiff_t n = file.Read(block, sizeof block);
        if (n == 0) {
            return bytes;
        }
        if (n < 0) {
            return std::nullopt;
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

// Makes `bytes` the content of the new file `path`; gives 0 or the system's code.
int WriteNewFile(const std::string& path, std::string_view bytes) {
    FileHandle file(CreateNewFile(path));
    if (!file || !WriteAll(file.Descriptor(), bytes) || !file.Close()) {
        const int code = LastFileError();
        file.Close();
        RemoveFile(path);
        return code;
    }
    return 0;
}

// The folder of `path` by its real path, so that one folder reached through a symbolic link
// and by its own name gets one journal and one lock; `path`'s own folder when it has none.
std::string RealFolderOf(const std::string& path) {
    const std::string folder = FolderOfPath(path);
    const std::string real = RealFolderPath(folder);
    return real.empty() ? folder : real;
}

// `path` as a name that holds from any working folder: its folder's real path and its name.
std::string AbsoluteName(const std::string& path) {
    const std::string real = RealFolderPath(FolderOfPath(path));
    return real.empty() ? path : InFolder(real, BaseNameOfPath(path));
}

// The advisory locks of some folders, taken in one order by every run so that two runs never
// wait for each other; a folder whose lock cannot be taken (one that cannot be opened) is
// left unlocked. Waiting ends at a stop request.
class FolderLocks {
public:
    explicit FolderLocks(std::vector<std::string> folders) {
        for (std::string& folder : folders) {
            folder = RealFolderPath(folder).empty() ? folder : RealFolderPath(folder);
        }
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        for (const std::string& folder : folders) {
            for (;;) {
                const int lock = LockFolder(folder);
                if (lock >= 0) {
                    m_locks.push_back(lock);
                    break;
                }
                if (!IsInterruptedCode(LastFileError())) {
                    break;
                }
                ThrowIfStopRequested();
            }
        }
    }
    ~FolderLocks() {
        for (const int lock : m_locks) {
            UnlockFolder(lock);
        }
    }
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    std::vector<int> m_locks;
};

// One output of a set being put in place, as its journal records it: the final name (absolute),
// and the names of its temporary file and its backup (empty: there was no old file) in the
// same folder.
struct JournalEntry {
    std::string target;
    std::string temporary;
    std::string backup;
};

std::string JournalText(const std::vector<JournalEntry>& entries) {
    std::string text = std::string(kJournalHeader) + '\0';
    for (const JournalEntry& entry : entries) {
        text += entry.target + '\0' + entry.temporary + '\0' + entry.backup + '\0';
    }
    return text + kJournalEnd + '\0';
}

// The entries of a journal; nullopt when it is incomplete (its writer died before any rename).
std::optional<std::vector<JournalEntry>> ParseJournal(const std::string& text) {
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (fields.size() < 2 || fields.front() != kJournalHeader || fields.back() != kJournalEnd ||
        (fields.size() - 2) % 3 != 0) {
        return std::nullopt;
    }
    std::vector<JournalEntry> entries;
    for (std::size_t i = 1; i + 1 < fields.size(); i += 3) {
        entries.push_back({fields[i], fields[i + 1], fields[i + 2]});
    }
    return entries;
}

std::string JournalBase(const std::string& id, const char* suffix) {
    return ".quillmere-commit." + id + suffix;
}

// Puts one output of a dead run's unfinished set back as it was before that run's commit.
void RollBackEntry(const JournalEntry& entry) {
    const std::string folder = FolderOfPath(entry.target);
    const std::string temporary = InFolder(folder, entry.temporary);
    if (!entry.backup.empty()) {
        const std::string backup = InFolder(folder, entry.backup);
        FileFacts old;
        FileFacts now;
        if (FactsOfPath(backup, old, Links::Keep)) {
            if (FactsOfPath(entry.target, now, Links::Keep) && now.id == old.id) {
                RemoveFile(backup);  // a second name of the old file, which is still in place
            } else {
                RenameOver(backup, entry.target);
            }
        }
    } else if (!Exists(temporary)) {
        RemoveFile(entry.target);  // the new file had taken the name that was free
    }
    RemoveFile(temporary);
}

// Settles the set of a dead run whose journal `fileName` lies in `folder`: finished when its
// last step had begun, rolled back otherwise. Says which.
void SettleJournal(const std::string& folder, const std::string& fileName, int maker) {
    const bool doneHere = EndsWith(fileName, kDoneSuffix);
    const std::string id = fileName.substr(std::string(".quillmere-commit.").size(),
                                           fileName.size() - std::string(".quillmere-commit.").size() -
                                               std::string(doneHere ? kDoneSuffix : kJournalSuffix).size());
    const std::optional<std::string> text = ReadSmallFile(InFolder(folder, fileName));
    const auto entries = text ? ParseJournal(*text) : std::nullopt;
    if (!entries || entries->empty()) {
        RemoveFile(InFolder(folder, fileName));  // written only in part: nothing was renamed yet
        return;
    }
    std::vector<std::string> folders;
    for (const JournalEntry& entry : *entries) {
        folders.push_back(FolderOfPath(entry.target));
    }
    const FolderLocks locks(folders);
    if (!Exists(InFolder(folder, fileName))) {
        return;  // another run settled it meanwhile
    }
    const std::string primary = FolderOfPath(entries->front().target);
    const bool done = Exists(InFolder(primary, JournalBase(id, kDoneSuffix)));
    for (const JournalEntry& entry : *entries) {
        if (done) {
            if (!entry.backup.empty()) {
                RemoveFile(InFolder(FolderOfPath(entry.target), entry.backup));
            }
        } else {
            RollBackEntry(entry);
        }
    }
    // The copy that says "done" goes last, so that a second interruption still finds it.
    for (const std::string& each : folders) {
        RemoveFile(InFolder(each, JournalBase(id, kJournalSuffix)));
        if (each != primary) {
            RemoveFile(InFolder(each, JournalBase(id, kDoneSuffix)));
        }
    }
    RemoveFile(InFolder(primary, JournalBase(id, kDoneSuffix)));
    Note(std::string(done ? "finished" : "rolled back") + " the replacement of " + std::to_string(entries->size()) +
         " output files that a stopped run (process " + std::to_string(maker) + ") had begun, beside '" +
         entries->front().target + "'");
}

// Writes the old content kept in `copy` back into `target`, in place; gives 0 or the code.
int RestoreContent(const std::string& copy, const std::string& target) {
    const FileHandle from(OpenToRead(copy));
    if (!from) {
        return LastFileError();
    }
    FileHandle to(OpenToWrite(target));
    if (!to) {
        return LastFileError();
    }
    std::vector<char> block(256 * 1024);
    std::uint64_t length = 0;
    for (;;) {
        const std::ptrdiff_t n = from.Read(block.data(), block.size());
        if (n < 0) {
            return LastFileError();
        }
        if (n == 0) {
            break;
        }
        if (WriteAll(to.Descriptor(), block.data(), static_cast<std::size_t>(n)) < static_cast<std::size_t>(n)) {
            return LastFileError();
        }
        length += static_cast<std::uint64_t>(n);
    }
    if (!TruncateFile(to.Descriptor(), length) || !FlushWrittenFile(to.Descriptor()) || !to.Close()) {
        return LastFileError();
    }
    return 0;
}

// Makes `folder` and the folders above it that are missing.
bool MakeFolders(const std::string& folder) {
    FileFacts facts;
    if (FactsOfPath(folder, facts)) {
        return facts.kind == FileKind::Folder;
    }
    const std::string parent = FolderOfPath(folder);
    if (parent != folder && !MakeFolders(parent)) {
        return false;
    }
    return MakeFolder(folder) || LastFileError() == kFileExistsCode;
}

}  // namespace

std::string TemporaryOutputName(const std::string& target, std::uint64_t attempt) {
    return HiddenName(target, attempt, kTemporarySuffix);
}

std::string SavedCopiesFolder() {
    return UserDataBase() + "quillmere/saved";
}

std::vector<std::string> TakeOutputNotes() {
    const std::lock_guard lock(g_notesMutex);
    return std::exchange(g_notes, {});
}

bool SomeOutputNotRestored() {
    return g_notRestored.load();
}

OutputSet::~OutputSet() {
    for (Output& output : m_outputs) {
        output.file.Close();  // before its temporary name is removed
        if (output.kind == Kind::Staged && !output.committed) {
            RemoveFile(output.temporary);
        }
        if (output.kind == Kind::InPlace) {
            RestoreInPlace(output);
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
    TakeFileSizeLimitAsError();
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
    TakeFileSizeLimitAsError();
    Output output;
    output.name = fileName;
    if (fileName == "-") {
        // Standard output, as in every command-line tool; two outputs there would be mixed.
        if (m_standardOutputTaken) {
            throw UsageError("only one output can be standard output ('-')");
        }
        output.kind = Kind::Direct;
        output.file = FileHandle(DuplicateStandardOutput());
        if (!output.file) {
            throw OutputError(fileName, LastFileError());
        }
        if (staged != nullptr) {
            AppendStaged(output, *staged);
        }
        m_standardOutputTaken = true;
        m_outputs.push_back(std::move(output));
        return OutputId(m_outputs.size() - 1);
    }
    FileFacts info;
    const bool exists = ExamineName(output, info);
    if (output.kind != Kind::Direct) {
        TidyFolder(FolderOfPath(output.Target()));
    }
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
        // The folder refuses new files but the file itself may be written: in place, once its
        // old content is kept elsewhere.
        output.kind = Kind::InPlace;
        output.temporary.clear();
        SaveForInPlace(output, existing);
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
    std::vector<std::size_t> staged;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        const Output& output = m_outputs[i];
        if (output.kind != Kind::Staged) {
            continue;
        }
        staged.push_back(i);
        const std::string folder = RealFolderOf(output.Target());
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    CheckRenames(staged);
    const FolderLocks locks(folders);
    // One rename replaces one file whole; only a set of several needs backups and a journal.
    const bool asSet = staged.size() > 1;
    const std::string id = std::to_string(ProcessId()) + "-" + std::to_string(g_temporaryCounter++);
    if (asSet) {
        WriteJournals(staged, folders, id);
    }
    const auto removeJournals = [&] {
        for (const std::string& folder : folders) {
            RemoveFile(InFolder(folder, JournalBase(id, kJournalSuffix)));
        }
    };
    // The new contents (and the journal) must be on disk before their names replace the old
    // files, or a power cut could leave a final name holding less than either. One flush of
    // each file system costs the same for one output as for the thousands a split can write.
    for (const std::string& folder : folders) {
        if (!FlushFolderFiles(folder)) {
            const int code = LastFileError();
            removeJournals();
            throw OutputError(OutputIn(folder).name, code);
        }
    }
    try {
        PutInPlace(staged, asSet);
    } catch (const IoError&) {
        if (RollBack(staged)) {
            removeJournals();
        }
        throw;
    }
    // The renames themselves are made durable with their folders.
    for (const std::string& folder : folders) {
        FlushFolderNames(folder);
    }
    if (asSet) {
        FinishSet(staged, folders, id);
    }
    for (Output& output : m_outputs) {
        output.committed = true;
        if (!output.savedCopy.empty()) {
            RemoveFile(output.savedCopy + kRecordSuffix);
            RemoveFile(output.savedCopy + kBackupSuffix);
            output.savedCopy.clear();
        }
    }
}

// The first output whose final name is in `folder` (a real path, as Commit gathers them).
const OutputSet::Output& OutputSet::OutputIn(const std::string& folder) const {
    return *std::find_if(m_outputs.begin(), m_outputs.end(),
                         [&](const Output& o) { return RealFolderOf(o.Target()) == folder; });
}

// Gives each output that replaces a file its backup name and records the set in a journal in
// every folder it writes to, before the first rename; on failure no journal is left.
void OutputSet::WriteJournals(const std::vector<std::size_t>& staged, const std::vector<std::string>& folders,
                              const std::string& id) {
    std::vector<JournalEntry> entries;
    for (const std::size_t i : staged) {
        Output& output = m_outputs[i];
        output.backup =
            Exists(output.Target()) ? HiddenName(output.Target(), g_temporaryCounter++, kBackupSuffix) : std::string();
        entries.push_back({AbsoluteName(output.Target()), BaseNameOfPath(output.temporary),
                           output.backup.empty() ? std::string() : BaseNameOfPath(output.backup)});
    }
    for (const std::string& folder : folders) {
        if (const int code = WriteNewFile(InFolder(folder, JournalBase(id, kJournalSuffix)), JournalText(entries));
            code != 0) {
            for (const std::string& each : folders) {
                RemoveFile(InFolder(each, JournalBase(id, kJournalSuffix)));
            }
            throw OutputError(OutputIn(folder).name, code);
        }
    }
}

// Every rename of the set is made: marks the set done in the first folder's journal (from here
// on a killed run is finished by the next, not rolled back), then removes the backups and the
// journals. A failed mark rolls the set back.
void OutputSet::FinishSet(const std::vector<std::size_t>& staged, const std::vector<std::string>& folders,
                          const std::string& id) {
    const auto removeJournals = [&] {
        for (const std::string& folder : folders) {
            RemoveFile(InFolder(folder, JournalBase(id, kJournalSuffix)));
        }
    };
    const std::string& primary = folders.front();
    if (!RenameOver(InFolder(primary, JournalBase(id, kJournalSuffix)),
                    InFolder(primary, JournalBase(id, kDoneSuffix)))) {
        const int code = LastFileError();
        if (RollBack(staged)) {
            removeJournals();
        }
        throw OutputError(m_outputs[staged.front()].name, code);
    }
    for (const std::size_t i : staged) {
        if (!m_outputs[i].backup.empty()) {
            RemoveFile(m_outputs[i].backup);
        }
    }
    removeJournals();
    RemoveFile(InFolder(primary, JournalBase(id, kDoneSuffix)));
}

// Before any rename: each can be made (no folder has taken a final name, each folder still
// takes new names, each temporary file is still there and on the file system of its name).
void OutputSet::CheckRenames(const std::vector<std::size_t>& staged) {
    std::vector<std::string> writable;
    for (const std::size_t i : staged) {
        const Output& output = m_outputs[i];
        FileFacts temporary;
        if (!FactsOfPath(output.temporary, temporary, Links::Keep)) {
            throw OutputError(output.name, LastFileError());
        }
        FileFacts target;
        if (FactsOfPath(output.Target(), target, Links::Keep)) {
            if (target.kind == FileKind::Folder) {
                throw OutputError(output.name, kIsFolderCode);
            }
            if (target.id.device != temporary.id.device) {
                throw OutputError(output.name, kOtherFileSystemCode);
            }
        }
        const std::string folder = FolderOfPath(output.Target());
        if (std::find(writable.begin(), writable.end(), folder) == writable.end()) {
            if (!CanCreateFilesIn(folder)) {
                throw OutputError(output.name, kAccessDeniedCode);
            }
            writable.push_back(folder);
        }
    }
}

// Renames each temporary file over its final name; with `backups`, each old file is first kept
// under its backup name (a second name where the file system has them, so that the final name
// never goes missing). Throws at the first failure, with what was done recorded in the outputs.
void OutputSet::PutInPlace(const std::vector<std::size_t>& staged, bool backups) {
    for (const std::size_t i : staged) {
        Output& output = m_outputs[i];
        if (backups && !output.backup.empty()) {
            output.linkedBackup = LinkFile(output.Target(), output.backup);
            if (!output.linkedBackup && !RenameOver(output.Target(), output.backup)) {
                throw OutputError(output.name, LastFileError());
            }
            output.step = Step::BackedUp;
        }
        if (!RenameOver(output.temporary, output.Target())) {
            throw OutputError(output.name, LastFileError());
        }
        output.step = Step::Replaced;
        output.committed = true;
    }
}

// Gives the outputs put in place so far their old files back; false (and the journal is left
// for the next run, which finishes the work) when that fails.
bool OutputSet::RollBack(const std::vector<std::size_t>& staged) {
    bool restored = true;
    // Last put in place, first given back.
    for (std::size_t k = staged.size(); k-- > 0;) {
        Output& output = m_outputs[staged[k]];
        bool ok = true;
        if (output.step == Step::Replaced) {
            ok = output.backup.empty() ? RemoveFile(output.Target()) : RenameOver(output.backup, output.Target());
        } else if (output.step == Step::BackedUp) {
            ok = output.linkedBackup ? RemoveFile(output.backup) : RenameOver(output.backup, output.Target());
        }
        if (!ok) {
            restored = false;
            g_notRestored = true;
            Note("output file '" + output.name + "' could not be given its old content back; the next run that " +
                 "writes it does that");
            continue;
        }
        output.step = Step::None;
        output.committed = false;
    }
    return restored;
}

// Settles what dead runs left in `folder`, once per set: their unfinished sets, then their
// temporary files. Says how many files it removed.
void OutputSet::TidyFolder(const std::string& folder) {
    if (std::find(m_tidiedFolders.begin(), m_tidiedFolders.end(), folder) != m_tidiedFolders.end()) {
        return;
    }
    m_tidiedFolders.push_back(folder);
    const std::vector<std::string> names = FolderEntries(folder);
    for (const std::string& name : names) {
        const int maker = MakerOf(name, {kJournalSuffix, kDoneSuffix});
        if (maker != 0 && name.rfind(".quillmere-commit.", 0) == 0 && ProcessIsGone(maker)) {
            SettleJournal(folder, name, maker);
        }
    }
    std::size_t removed = 0;
    for (const std::string& name : names) {
        const int maker = MakerOf(name, {kTemporarySuffix, kBackupSuffix});
        if (maker != 0 && ProcessIsGone(maker) && RemoveFile(InFolder(folder, name))) {
            ++removed;
        }
    }
    if (removed > 0) {
        Note("removed " + std::to_string(removed) + " temporary file" + (removed == 1 ? "" : "s") +
             " that stopped runs had left in '" + folder + "'");
    }
}

// Keeps the old content of an output to be written in place in the per-user data folder (after
// giving back an old content that a dead run kept there for the same file); refuses the output
// when that cannot be done.
void OutputSet::SaveForInPlace(Output& output, FileHandle& existing) {
    // Where the user has no data folder (a system account), a folder of the user's own among
    // the temporary files does.
    std::string folder = SavedCopiesFolder();
    if (!MakeFolders(folder) && MakeFolders(UserTemporaryBase() + "saved")) {
        folder = UserTemporaryBase() + "saved";
    }
    const std::string target = AbsoluteName(output.Target());
    const auto refusal = [&](int code) {
        IoError error(code,
                      "The folder refuses new files, so the file would be rewritten in place, and its old "
                      "content cannot be kept in " +
                          folder + ": " + FileErrorMessage(code, true));
        error.NameFile(FileRole::Output, output.name);
        return error;
    };
    if (!MakeFolders(folder)) {
        throw refusal(LastFileError());
    }
    for (const std::string& name : FolderEntries(folder)) {
        const int maker = MakerOf(name, {kRecordSuffix});
        if (maker == 0 || !ProcessIsGone(maker)) {
            continue;
        }
        const std::string record = InFolder(folder, name);
        const std::string copy =
            record.substr(0, record.size() - std::string_view(kRecordSuffix).size()) + kBackupSuffix;
        if (ReadSmallFile(record) == target && RestoreContent(copy, output.Target()) == 0) {
            RemoveFile(record);
            RemoveFile(copy);
            Note("gave '" + output.name + "' back the content it had before a stopped run (process " +
                 std::to_string(maker) + ") rewrote it in place");
        }
    }
    existing.Close();  // read again below: on Windows a file open for writing cannot be read beside
    std::string temporary;
    FileHandle saved(CreateTemporaryFile(InFolder(folder, "saved"), temporary));
    // ".saved.PID-N": the copy is that and ".quillmere-old", the name of its file that and
    // ".quillmere-record"; the record is written last, so that it names only a whole copy.
    const std::string stem = temporary.substr(0, temporary.size() - std::string_view(kTemporarySuffix).size());
    const auto fail = [&](int code) {
        saved.Close();
        RemoveFile(temporary);
        RemoveFile(stem + kBackupSuffix);
        throw refusal(code);
    };
    if (!saved) {
        throw refusal(LastFileError());
    }
    if (const int code = AppendFileContent(output.Target(), saved.Descriptor()); code != 0) {
        fail(code);
    }
    if (!FlushWrittenFile(saved.Descriptor()) || !saved.Close() || !RenameOver(temporary, stem + kBackupSuffix) ||
        !FlushFolderFiles(folder)) {
        fail(LastFileError());
    }
    if (const int code = WriteNewFile(stem + kRecordSuffix, target); code != 0) {
        fail(code);
    }
    output.savedCopy = stem;
    existing = FileHandle(OpenToWrite(output.Target()));
    if (!existing) {
        const int code = LastFileError();
        RemoveFile(stem + kRecordSuffix);
        RemoveFile(stem + kBackupSuffix);
        output.savedCopy.clear();
        throw OutputError(output.name, code);
    }
}

// Gives an output written in place its old content back, after a failure or a stop.
void OutputSet::RestoreInPlace(Output& output) noexcept {
    if (output.savedCopy.empty()) {
        return;
    }
    try {
        if (RestoreContent(output.savedCopy + kBackupSuffix, output.Target()) != 0) {
            g_notRestored = true;
            Note("output file '" + output.name + "' could not be given its old content back from " + output.savedCopy +
                 kBackupSuffix + "; the next run that writes it does that");
            return;
        }
    } catch (...) {
        g_notRestored = true;
        return;
    }
    RemoveFile(output.savedCopy + kRecordSuffix);
    RemoveFile(output.savedCopy + kBackupSuffix);
}

}  // namespace quillmere
