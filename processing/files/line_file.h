// Line text files: `LineReader` hands out the lines of a file by the rule its command reads
// by (`LineRule`), `LineWriter` writes lines ending in CR LF. Both go through one buffer and report every
// failure as `IoError` naming the file. Within this process an open file can never be opened
// again for writing, so an input chosen as an output is refused before a byte of it is
// emptied; outputs go through an `OutputSet`, so they change only when the run succeeds.
//
// Text as Windows programs save it: a UTF-8 byte-order mark at the start of an input is not
// part of its first line, and an input that starts with a UTF-16 byte-order mark (little or
// big endian) is read as UTF-8. All other bytes are handed out as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <cstring>

#include "processing/files/file_handle.h"
#include "processing/files/output_set.h"
#include "processing/platform/errors.h"
#include "processing/platform/open_files.h"
#include "processing/text/byte_scan.h"

namespace quillmere {

// Where a `LineReader` gets its bytes from: an open file, or memory in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `buffer`; 0 means the end of the data. Throws `IoError`.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // Releases the source; throws `IoError` if that fails. Called at most once.
    virtual void Close() {}
    // Skips what is left and gives how many bytes that was. Throws `IoError`.
    virtual std::uint64_t SkipRest();
};

// Bytes from a string held in memory.
std::unique_ptr<ByteSource> MemorySource(std::string bytes);

// Opens `fileName` ("-" for standard input) for reading and registers it as open in this
// process. Errors name the file in the given role.
std::unique_ptr<ByteSource> FileSource(const std::string& fileName, FileRole role = FileRole::Input);

// The bytes of `source` as text: without a UTF-8 byte-order mark, and UTF-16 (told by its
// byte-order mark) converted to UTF-8. A lone surrogate or an odd last byte of UTF-16 text
// becomes U+FFFD.
std::unique_ptr<ByteSource> TextSource(std::unique_ptr<ByteSource> source);

// Where a Ctrl-Z ended an input early: the line it stands at the start of (counted from 1)
// and how many bytes from it on were not read.
struct CtrlZStop {
    std::int64_t line = 0;
    std::uint64_t bytesLeft = 0;
    friend bool operator==(const CtrlZStop&, const CtrlZStop&) = default;
};

// How a `LineReader` hands out its lines: as read, or with A-Z made a-z (for the commands that
// lower-case every line first; done on whole blocks as they arrive, which is far cheaper than
// line by line, and harmless to the line breaks and Ctrl-Z, which are no letters).
enum class ReadCase { AsIs, LowerAscii };

// Where a `LineReader`'s lines end. Each command reads by one rule, which never changes for it.
enum class LineRule {
    // As the first commands (format, correct, common) have always read, like the DOS programs
    // they stand in for: LF or CR LF ends a line, any other CR is dropped (and counted, so that
    // the user can be told: a file with old Mac line ends would otherwise be one long line
    // without a word), and a Ctrl-Z where a line begins ends the input.
    DosText,
    // As a list file reads: CR LF, a lone CR or a lone LF ends a line, and the whole input is
    // read. Only a Ctrl-Z that is the input's very last byte, an old editor's end-of-file mark,
    // is dropped; any other is an ordinary byte.
    AnyBreak,
};

class LineReader {
public:
    // Opens the file for reading, as text (see the file comment), with lines that end by `rule`.
    // Throws `IoError` when it cannot be opened.
    LineReader(const std::string& fileName, LineRule rule, ReadCase readCase = ReadCase::AsIs);
    // Reads `source` as it is; `bufferSize` is where reading starts, a longer line grows the buffer.
    LineReader(std::unique_ptr<ByteSource> source, LineRule rule, ReadCase readCase = ReadCase::AsIs,
               std::size_t bufferSize = kDefaultBufferSize);
    // The same, by `LineRule::DosText`.
    explicit LineReader(const std::string& fileName, ReadCase readCase = ReadCase::AsIs)
        : LineReader(fileName, LineRule::DosText, readCase) {}
    explicit LineReader(std::unique_ptr<ByteSource> source, ReadCase readCase = ReadCase::AsIs,
                        std::size_t bufferSize = kDefaultBufferSize)
        : LineReader(std::move(source), LineRule::DosText, readCase, bufferSize) {}
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True when no line is left: the data has ended (but for a last Ctrl-Z, by
    // `LineRule::AnyBreak`), or, by `LineRule::DosText`, the next byte is a Ctrl-Z where a line
    // begins (it and everything after it are never read). Stays true once true.
    bool AtEnd() {
        if (m_atEnd) {
            return true;
        }
        if (m_begin < m_end && m_buffer[m_begin] != kCtrlZ) {
            return false;
        }
        return AtEndAfterFill();
    }

    // The next line without its terminator (by `LineRule::DosText`, without any lone CR
    // either). NUL and a Ctrl-Z inside a line are ordinary bytes. At the end it gives the empty
    // text. The view stays valid until the next call of `AtEnd`, `ReadLine` or `Close`.
    std::string_view ReadLine() {
        // The common case, kept inline: the whole line and its break are in the buffer and it
        // holds no lone CR.
        if (!AtEnd()) {
            char* const line = m_buffer.get() + m_begin;
            char* const end = m_buffer.get() + m_end;
            const char* const stop = FindLineBreak(line, end);
            const auto length = static_cast<std::size_t>(stop - line);
            // LF and CR LF end a line by either rule; a lone CR, rare by either, is left to the
            // slow path, so that the rule costs nothing here.
            if (const std::size_t breakLength = ReaderLineBreakLength(stop, end); breakLength != 0) {
                m_begin += length + breakLength;
                ++m_linesHandedOut;
                return {line, length};
            }
        }
        return ReadLineSlowly();
    }

    // Closes the file. Throws `IoError` if closing fails.
    void Close();

    // The bytes after a line handed out may be read, never written, this far past its end: the
    // buffer holds that many more than it ever fills, so that a line can be loaded in whole
    // words without a look at its length first.
    static constexpr std::size_t kReadablePastLine = 32;

    // Where a Ctrl-Z at the start of a line ended the input, once `AtEnd` has said so; the
    // line is counted among the lines handed out so far.
    std::optional<CtrlZStop> StoppedAtCtrlZ() const { return m_ctrlZ; }

    // How many lone CRs `LineRule::DosText` dropped from the lines handed out so far.
    std::int64_t LoneCrsDropped() const { return m_loneCrsDropped; }

private:
    static constexpr char kCtrlZ = 26;
    static constexpr std::size_t kDefaultBufferSize = 256 * 1024;

    // Makes sure at least one unread byte is buffered, unless the data has ended.
    bool FillSome();
    bool AtEndAfterFill();
    // By `LineRule::AnyBreak`: reads on while a Ctrl-Z is the only byte buffered, which is no
    // line if it is the input's last; true when the input has ended so.
    bool OnlyLastCtrlZLeft();
    // Any line: one that goes on past the buffer, holds a lone CR, or ends the data.
    std::string_view ReadLineSlowly();
    std::string_view ReadAnyBreakLineSlowly();
    // Moves the unread bytes to the front of the buffer, and grows it when they fill it.
    void MakeRoom();
    // Reads more bytes after the buffered ones; at the end of the data, by `LineRule::AnyBreak`,
    // drops a last Ctrl-Z. Gives the number of bytes read.
    std::size_t ReadMore();

    std::unique_ptr<ByteSource> m_source;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;  // first unread byte
    std::size_t m_end = 0;    // one past the last buffered byte
    bool m_sourceDone = false;
    bool m_atEnd = false;
    ReadCase m_readCase;
    LineRule m_rule;
    std::int64_t m_linesHandedOut = 0;
    std::int64_t m_loneCrsDropped = 0;
    std::optional<CtrlZStop> m_ctrlZ;
};

class LineWriter {
public:
    // A file of its own: its new content replaces the old one when `Close` succeeds. Throws
    // `IoError` when it cannot be created, or when this process holds the same file open (by
    // device and inode).
    explicit LineWriter(const std::string& fileName);
    // One output of `outputs`, which puts it in place with the others. Throws as above.
    LineWriter(OutputSet& outputs, const std::string& fileName);
    // Abandons an unclosed file without reporting errors (its output set then leaves the old
    // file as it was); call `Close` to learn whether every line reached the file.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Writes `text` as it is, then CR LF. Throws `IoError`.
    void WriteLine(std::string_view text) {
        if (m_used + text.size() + 2 <= kBufferSize) {
            std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
            m_used += text.size();
            m_buffer[m_used++] = '\r';
            m_buffer[m_used++] = '\n';
        } else {
            WriteLongLine(text);
        }
    }

    // Writes `bytes` exactly as they are, with no line break. Throws `IoError`.
    void WriteBytes(std::string_view bytes);

    // Writes what is buffered and closes the file; a writer of its own also puts the file in
    // place. Throws `IoError`.
    void Close();

private:
    static constexpr std::size_t kBufferSize = 256 * 1024;
    void Flush();
    void WriteLongLine(std::string_view text);

    std::unique_ptr<OutputSet> m_ownOutputs;
    OutputSet* m_outputs;
    std::string m_name;
    OutputId m_output;
    int m_fd = -1;  // the output's descriptor, until it is finished
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
    WriteBackSteps m_writeBack;
};

}  // namespace quillmere
