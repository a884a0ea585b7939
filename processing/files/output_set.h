// The outputs of one command run, which change only when the whole run succeeds. Each output
// is written to a temporary file in the folder of its final name (a hidden name ending in
// ".quillmere-tmp", which nobody takes for a result) and renamed over the final name by
// `Commit`, once every output is complete. A run that ends any other way (an error, a stop
// request, an exception) removes its temporary files, so every file that existed before is
// exactly as it was; after a crash only files under temporary names can be left.
//
// What a final name can be:
// - a missing file, or a plain file, which is then replaced: the new file keeps the old one's
//   permission bits (and, for root, its owner);
// - a symbolic link: the file it points to is replaced, and the link stays;
// - a special file (a terminal, a FIFO, /dev/null) or a name of a descriptor the process has
//   (/dev/stdout, /dev/fd/N, /proc/...): written directly, since it cannot be replaced;
// - an existing plain file in a folder that refuses new files: written in place (the one case
//   where a failure can leave it half written).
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

    // Puts every output in place, after flushing their contents to disk. All must be
    // finished. Throws `IoError` naming the file that could not be put in place.
    void Commit();

    // Makes room for `outputs` outputs in all, for a caller that knows how many it opens.
    void Reserve(std::size_t outputs) { m_outputs.reserve(outputs); }

private:
    enum class Kind { Staged, Direct, InPlace };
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
        Kind kind = Kind::Staged;
        bool hasIdentity = false;  // the target existed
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

    std::vector<Output> m_outputs;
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

}  // namespace quillmere
