// Line text files: `LineReader` hands out the lines of a file (LF or CR LF line ends),
// `LineWriter` writes lines ending in CR LF. Both go through one buffer and report every
// failure as `IoError`. Within this process an open file can never be opened again for
// writing, so an input chosen as an output is refused before a byte of it is emptied.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "errors.h"
#include "open_files.h"

namespace quillmere {

// Where a `LineReader` gets its bytes from: an open file, or memory in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `buffer`; 0 means the end of the data. Throws `IoError`.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // Releases the source; throws `IoError` if that fails. Called at most once.
    virtual void Close() {}
};

// Bytes from a string held in memory.
std::unique_ptr<ByteSource> MemorySource(std::string bytes);

// Opens `fileName` for reading and registers it as open in this process.
std::unique_ptr<ByteSource> FileSource(const std::string& fileName);

// How a `LineReader` hands out its lines: as read, or with A-Z made a-z (for the commands that
// lower-case every line first; done on whole blocks as they arrive, which is far cheaper than
// line by line, and harmless to the line breaks and Ctrl-Z, which are no letters).
enum class ReadCase { AsIs, LowerAscii };

class LineReader {
public:
    // Opens the file for reading. Throws `IoError` when it cannot be opened.
    explicit LineReader(const std::string& fileName, ReadCase readCase = ReadCase::AsIs);
    // `bufferSize` is where reading starts; a longer line grows the buffer.
    explicit LineReader(std::unique_ptr<ByteSource> source, ReadCase readCase = ReadCase::AsIs,
                        std::size_t bufferSize = 256 * 1024);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True when no line is left: the data has ended, or the next byte is a Ctrl-Z where a
    // line begins (it and everything after it are never read). Stays true once true.
    bool AtEnd();

    // The next line without its terminator. A CR not followed by LF is dropped; NUL and a
    // Ctrl-Z inside a line are ordinary bytes. At the end it gives the empty text.
    // The view stays valid until the next call of `AtEnd`, `ReadLine` or `Close`.
    std::string_view ReadLine();

    // Closes the file. Throws `IoError` if closing fails.
    void Close();

private:
    // Makes sure at least one unread byte is buffered, unless the data has ended.
    bool FillSome();
    // Reads into the buffer from `at`; gives the number of bytes read.
    std::size_t ReadInto(std::size_t at);

    std::unique_ptr<ByteSource> m_source;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;  // first unread byte
    std::size_t m_end = 0;    // one past the last buffered byte
    bool m_sourceDone = false;
    bool m_atEnd = false;
    ReadCase m_readCase;
};

class LineWriter {
public:
    // Creates the file, or empties it when it exists. Throws `IoError` when it cannot be
    // created, or when this process holds the same file open (by device and inode).
    explicit LineWriter(const std::string& fileName);
    // Closes without reporting errors; call `Close` to learn whether every line reached the file.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Writes `text` as it is, then CR LF. Throws `IoError`.
    void WriteLine(std::string_view text);

    // Writes `bytes` exactly as they are, with no line break. Throws `IoError`.
    void WriteBytes(std::string_view bytes);

    // The identity of the file being written.
    FileIdentity Identity() const { return m_id; }

    // Writes what is buffered and closes the file. Throws `IoError`.
    void Close();

private:
    void Flush();

    int m_fd = -1;
    FileIdentity m_id;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

}  // namespace quillmere
