// The outputs of one command run, which change only when the whole run succeeds, all of them
// or none. Each output is written to a temporary file in the folder of its final name (a hidden
// name ending in ".quillmere-tmp", which nobody takes for a result) and renamed over the final
// name by `Commit`, once every output is complete. A run that ends any other way (an error, a
// stop request, an exception) removes its temporary files, so every file that existed before is
// exactly as it was.
//
// The commit of several outputs is a set: it first checks that every rename can be made, keeps
// each replaced file under a backup name (".quillmere-old") until all are in place, and puts the
// old files back when one fails. A journal beside the outputs (".quillmere-journal") says what
// is under way, so that after a SIGKILL mid-commit the next run naming an output there rolls the
// set back, or finishes it when every rename had been made. Runs that commit in the same folder
// take turns through an advisory lock on it, so two runs writing the same outputs never mix
// their files. Each run also removes what dead runs of the program left beside its outputs:
// temporary files whose name holds the id of a process that is gone.
//
// What a final name can be:
// - a missing file, or a plain file, which is then replaced: the new file keeps the old one's
//   permission bits (and, for root, its owner);
// - a symbolic link: the file it points to is replaced, and the link stays;
// - "-": standard output, written directly (one output of a set at most);
// - a special file (a terminal, a FIFO, /dev/null) or a name of a descriptor the process has
//   (/dev/stdout, /dev/fd/N, /proc/...): written directly, since it cannot be replaced;
// - an existing plain file in a folder that refuses new files: written in place, after a copy
//   of its old content is kept in the per-user data folder (see `SavedCopiesFolder`), from which
//   it is restored on any failure or stop, or by the next run that writes it after a SIGKILL.
//   When that copy cannot be made, the output is refused before anything is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "processing/files/file_handle.h"
#include "processing/platform/open_files.h"

namespace quillmere {

// An output of one `OutputSet`, as the set hands it out: its place among the set's outputs.
// Only the set that gave it can use it.
class OutputId {
public:
    friend bool operator==(OutputId, OutputId) = default;

private:
    friend class OutputSet;
    explicit OutputId(std::size_t index) : m_index(index) {}
    std::size_t m_index;
};

class OutputSet {
public:
    OutputSet() = default;
    // Removes the temporary files of a run that did not commit.
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Prepares the output `fileName`; its content is written to the descriptor `Descriptor`
    // gives for it. Throws `IoError` naming the file as an output: "I/O error 16" when this
    // process has the file open (an input chosen again as an output, under any name or link) or
    // this run writes it already; the message of the errno when the file or its folder cannot be
    // used. Nothing is written or emptied by this call.
    OutputId Open(const std::string& fileName);

    // The same for content written ahead, before the final name was known, to the temporary
    // file `staged` (made by `CreateTemporaryFile`): the same checks and errors as `Open`, and
    // the output's descriptor appends to that content. A staged file beside the final name
    // becomes its temporary file; anywhere else its content is copied and it is removed.
    OutputId Adopt(const std::string& fileName, const std::string& staged);

    // The descriptor the content of `output` is written to, until it is finished.
    int Descriptor(OutputId output) const { return m_outputs[output.m_index].file.Descriptor(); }

    // The content of `output` is complete: closes its descriptor (an output written in place is
    // first cut to its new length). Throws `IoError` naming the file.
    void Finish(OutputId output);

    // Puts every output in place, after flushing their contents to disk: all of them, or, when
    // one cannot be put in place, none (the files put in place already get their old content
    // back). All must be finished. Throws `IoError` naming the file that could not be put in
    // place, before any rename when a check shows that one cannot be made (a folder in its
    // place, a folder that refuses new files, a name on another file system).
    void Commit();

    // Makes room for `outputs` outputs in all, for a caller that knows how many it opens.
    void Reserve(std::size_t outputs) { m_outputs.reserve(outputs); }

private:
    enum class Kind { Staged, Direct, InPlace };
    // How far the commit got with one output.
    enum class Step { None, BackedUp, Replaced };
    // A split keeps tens of thousands of these until the end, so each keeps its names once:
    // the target only where links make it differ from the name, and the canonical name only
    // in the process's set of claimed names.
    struct Output {
        std::string name;                      // as the caller gave it, for messages
        std::string target;                    // the file that is replaced (links followed), if not `name`
        std::string temporary;                 // Staged only
        const std::string* claimed = nullptr;  // the target with its folder's real path, while held
        FileHandle file;
        FileIdentity identity;
        std::string backup;     // Staged: the old file's name while the set is put in place
        std::string savedCopy;  // InPlace: the old content, in the per-user data folder
        Kind kind = Kind::Staged;
        Step step = Step::None;
        bool linkedBackup = false;  // the backup is a second name of the old file, not the old file moved
        bool hasIdentity = false;   // the target existed
        bool committed = false;
        const std::string& Target() const { return target.empty() ? name : target; }
    };
    OutputId OpenOutput(const std::string& fileName, const std::string* staged);
    static bool ExamineName(Output& output, FileFacts& info);
    static FileHandle OpenExisting(Output& output, FileFacts& info);
    static void ClaimName(Output& output, const std::string& canonical);
    static void WriteDirectly(Output& output, FileHandle existing, const FileFacts& info);
    static bool OpenReplacement(Output& output, FileHandle& existing, const FileFacts& info, const std::string* staged);
    static void AppendStaged(Output& output, const std::string& staged);
    std::string CanonicalName(const std::string& target);
    void TidyFolder(const std::string& folder);
    void CheckRenames(const std::vector<std::size_t>& staged);
    const Output& OutputIn(const std::string& folder) const;
    void WriteJournals(const std::vector<std::size_t>& staged, const std::vector<std::string>& folders,
                       const std::string& id);
    void FinishSet(const std::vector<std::size_t>& staged, const std::vector<std::string>& folders,
                   const std::string& id);
    void PutInPlace(const std::vector<std::size_t>& staged, bool backups);
    bool RollBack(const std::vector<std::size_t>& staged);
    static void SaveForInPlace(Output& output, FileHandle& existing);
    static void RestoreInPlace(Output& output) noexcept;

    std::vector<Output> m_outputs;
    std::vector<std::string> m_tidiedFolders;  // the folders cleared of what dead runs left
    bool m_standardOutputTaken = false;
    // The real path of the folder the last output went to: a split puts thousands in one.
    std::string m_lastFolder;
    std::string m_lastRealFolder;
};

// The temporary name an output of final name `target` is written under (tried again with
// `attempt` + 1 when the name is taken).
std::string TemporaryOutputName(const std::string& target, std::uint64_t attempt);

// Creates a new, empty temporary file under a name `TemporaryOutputName` gives for `target`,
// kept in `temporary`; gives its descriptor (open for writing), or -1 with the system's code
// of the failure in `LastFileError()`.
int CreateTemporaryFile(const std::string& target, std::string& temporary);

// The folder where the old content of outputs written in place is kept while a run writes
// them: "quillmere/saved" in the per-user data folder (`UserDataBase`).
std::string SavedCopiesFolder();

// What output sets said about the work of dead runs since the last call (a set rolled back or
// finished, temporary files removed, an old file restored), one sentence each, for the front
// end to show; and whether an output of this process could not be given its old content back
// after a failure or stop (the next run that writes it does that). Thread-safe.
std::vector<std::string> TakeOutputNotes();
bool SomeOutputNotRestored();

}  // namespace quillmere
