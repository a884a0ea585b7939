// Whole lists from and to text files: the domain-list file, the domain split's input and
// its output files. A list file breaks lines at CR LF, a lone CR or a lone LF. The split's
// input keeps every byte; a list that steers a command (the common domains) ends at its
// first NUL byte, as a text control holding it would.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "processing/files/file_handle.h"
#include "processing/files/output_set.h"
#include "processing/platform/errors.h"
#include "processing/platform/open_files.h"
#include "processing/text/byte_scan.h"

namespace quillmere {

// A whole file read into one buffer, as text (a UTF-8 byte-order mark left out, UTF-16
// converted to UTF-8; see line_file.h). The file stays open (for reading) as long as this
// object lives, so that nothing in this process can overwrite it meanwhile.
class LoadedFile {
public:
    // Throws `Error` "Cannot open file <name>" when the file cannot be opened, "I/O error 5"
    // when it shrinks after it was opened, and "Stream read error" when it cannot be read;
    // each names the file in `role`.
    explicit LoadedFile(const std::string& fileName, FileRole role = FileRole::Input);
    ~LoadedFile();
    LoadedFile(const LoadedFile&) = delete;
    LoadedFile& operator=(const LoadedFile&) = delete;

    // The file's text, every byte of it.
    std::string_view Text() const { return {m_bytes.get() + m_start, m_size - m_start}; }
    FileIdentity Identity() const { return m_id; }

private:
    void DecodeText();
    FileHandle m_file;
    FileIdentity m_id;
    // Large buffers come straight from the system, asking for huge pages: a big list is then
    // read with far fewer page faults.
    struct PagesRelease {
        std::size_t size;
        void operator()(char* bytes) const;
    };
    static std::unique_ptr<char[], PagesRelease> Allocate(std::size_t size);
    std::unique_ptr<char[], PagesRelease> m_bytes;
    std::size_t m_size = 0;
    std::size_t m_start = 0;  // past a byte-order mark
};

// Calls `visit(line)` for every line of a list text, in order (see the file comment).
// A line break at the very end adds no empty line; an empty text has no lines.
template <class Visit>
void ForEachListLine(std::string_view text, Visit&& visit) {
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        const char* const stop = FindLineBreak(p, end);
        visit(std::string_view(p, static_cast<std::size_t>(stop - p)));
        p = stop == end ? end : PastListLineBreak(stop, end);
    }
}

// `text` cut at its first NUL byte, if it has one.
std::string_view CutAtNul(std::string_view text);

// Replaces the entries of `list` by the lines of the file up to its first NUL. Errors as
// `LoadedFile`.
void ListLoadFile(std::vector<std::string>& list, const std::string& fileName);

// The text a text control holds after loading `bytes`: every lone CR and lone LF made
// CR LF, and the text cut at the first NUL.
std::string MemoTextFromBytes(std::string_view bytes);

// The entries of a list held by a text control whose text is `text`: one entry a line,
// an empty line between others included, but no empty last line; an entry is at most
// its first 4096 bytes.
std::vector<std::string> MemoEntries(std::string_view text);
inline constexpr std::size_t kMemoEntryLimit = 4096;

// The list a text control holds after loading the file `fileName`. Errors as `LoadedFile`,
// naming the file in `role`. While `hold` lives, the file is kept as open in this process, so
// that no output of the command can overwrite it.
std::vector<std::string> LoadMemoList(const std::string& fileName, FileRole role = FileRole::DomainList,
                                      OpenFileHold* hold = nullptr);

// A list file being written: every entry is followed by CR LF. While it is open nothing
// else in this process may open the file for writing.
class ListFileWriter {
public:
    // A file of its own, put in place by `Close`. Throws `Error` "Cannot create file <name>".
    explicit ListFileWriter(const std::string& fileName);
    // One output of `outputs`, put in place with the others. Throws as above.
    ListFileWriter(OutputSet& outputs, const std::string& fileName);
    ~ListFileWriter();
    ListFileWriter(const ListFileWriter&) = delete;
    ListFileWriter& operator=(const ListFileWriter&) = delete;

    // Throw `Error` "Stream write error".
    void WriteEntry(std::string_view entry);
    void WriteText(std::string_view text);
    void Close();

    class Impl;

private:
    Error WriteFailure() const;
    std::unique_ptr<Impl> m_impl;
};

// Writes every entry followed by CR LF; an empty list gives an empty file.
void ListSaveFile(const std::vector<std::string>& list, const std::string& fileName);
// Writes a text control's text exactly as it stands.
void TextSaveFile(std::string_view text, const std::string& fileName);

}  // namespace quillmere
