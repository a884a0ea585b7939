/*
 * Moves line text between files and memory through one buffer in each direction. A `ByteSource`
 * fills the buffer of `LineReader`, whose unread bytes lie in [m_begin, m_end); a line is handed
 * out as a view into that buffer, stripped of its CRs in place. `LineWriter` gathers bytes until
 * the next ones do not fit, then flushes. File sources and writers enter the process's register of
 * open files, which the writer consults before it empties a file, so an entry must go when its
 * descriptor does.
 */
#include "line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "byte_scan.h"
#include "open_files.h"

namespace quillmere {

namespace {

class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }

private:
    std::string m_bytes;
    std::size_t m_at = 0;
};

class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(const std::string& fileName) {
        m_fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            throw IoErrorFromErrno(errno, fileName);
        }
        struct stat info {};
        // A directory can be opened read-only, so it is refused here rather than at the first
        // read. The code is saved before close can change errno.
        if (::fstat(m_fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
            ::close(m_fd);
            throw IoErrorFromErrno(code, fileName);
        }
        m_id = {info.st_dev, info.st_ino};
        RegisterOpenFile(m_id);
    }
    ~FileByteSource() override {
        if (m_fd >= 0) {
            ::close(m_fd);
            UnregisterOpenFile(m_id);
        }
    }
    std::size_t Read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, size);
            if (n > 0) {
                m_offset += static_cast<std::uint64_t>(n);
                return static_cast<std::size_t>(n);
            }
            if (n == 0) {
                CheckNotTruncated();
                return 0;
            }
            if (errno != EINTR) {
                throw IoErrorFromErrno(errno);
            }
        }
    }
    void Close() override {
        const int fd = m_fd;
        // Cleared before anything can throw, so that the destructor neither closes the descriptor
        // nor removes the registration a second time.
        m_fd = -1;
        UnregisterOpenFile(m_id);
        if (::close(fd) != 0) {
            throw IoErrorFromErrno(errno);
        }
    }

private:
    // A file cut shorter while it is read would end the pass early as if it were complete.
    void CheckNotTruncated() const {
        struct stat info {};
        if (::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) < m_offset) {
            throw IoErrorFromErrno(EIO);
        }
    }

    int m_fd = -1;
    FileIdentity m_id;
    std::uint64_t m_offset = 0;
};

// Removes every CR from `line[0, length)` in place and gives the new length.
std::size_t DropCarriageReturns(char* line, std::size_t length) {
    char* out = static_cast<char*>(std::memchr(line, '\r', length));
    if (out == nullptr) {
        return length;
    }
    // Both pointers start at the first CR, so `out` never passes `in`: "a\rb\r" becomes "ab",
    // length 2.
    for (const char* in = out; in != line + length; ++in) {
        if (*in != '\r') {
            *out++ = *in;
        }
    }
    return static_cast<std::size_t>(out - line);
}

}  // namespace

std::unique_ptr<ByteSource> MemorySource(std::string bytes) {
    return std::make_unique<MemoryByteSource>(std::move(bytes));
}

std::unique_ptr<ByteSource> FileSource(const std::string& fileName) {
    return std::make_unique<FileByteSource>(fileName);
}

LineReader::LineReader(const std::string& fileName, ReadCase readCase) : LineReader(FileSource(fileName), readCase) {}

// A size of 0 is raised to 1, because growth doubles the capacity and doubling zero would never
// make room.
LineReader::LineReader(std::unique_ptr<ByteSource> source, ReadCase readCase, std::size_t bufferSize)
    : m_source(std::move(source)),
      m_buffer(new char[bufferSize < 1 ? 1 : bufferSize]),
      m_capacity(bufferSize < 1 ? 1 : bufferSize),
      m_readCase(readCase) {}

// `at` must lie below the capacity: a request for zero bytes returns 0, which is taken here for
// the end of the data. Only the new bytes are lower-cased, as those before `at` already were.
std::size_t LineReader::ReadInto(std::size_t at) {
    const std::size_t n = m_source->Read(m_buffer.get() + at, m_capacity - at);
    if (n == 0) {
        m_sourceDone = true;
    } else if (m_readCase == ReadCase::LowerAscii) {
        LowerAsciiBytes(m_buffer.get() + at, n);
    }
    return n;
}

LineReader::~LineReader() = default;

bool LineReader::FillSome() {
    if (m_begin < m_end) {
        return true;
    }
    m_begin = m_end = 0;
    while (!m_sourceDone && m_end == 0) {
        m_end = ReadInto(0);
    }
    return m_end > 0;
}

// Ctrl-Z counts only at `m_begin`, where a line starts: "a", LF, Ctrl-Z ends after one line, while
// "a", Ctrl-Z, "b" is one line of three bytes.
bool LineReader::AtEndAfterFill() {
    if (!m_atEnd && (!FillSome() || m_buffer[m_begin] == kCtrlZ)) {
        m_atEnd = true;
    }
    return m_atEnd;
}

std::string_view LineReader::ReadLineSlowly() {
    if (AtEnd()) {
        return {};
    }
    std::size_t scanned = m_begin;  // bytes before this position hold no LF
    for (;;) {
        const auto* lf = static_cast<const char*>(std::memchr(m_buffer.get() + scanned, '\n', m_end - scanned));
        if (lf != nullptr) {
            char* line = m_buffer.get() + m_begin;
            const auto lfAt = static_cast<std::size_t>(lf - m_buffer.get());
            std::size_t length = lfAt - m_begin;
            m_begin = lfAt + 1;
            // Taking this CR off first lets the usual CR LF line pass `DropCarriageReturns` with a
            // search and no copying.
            if (length > 0 && line[length - 1] == '\r') {
                --length;  // CR LF ends the line
            }
            return {line, DropCarriageReturns(line, length)};
        }
        if (m_sourceDone) {
            char* line = m_buffer.get() + m_begin;
            const std::size_t length = m_end - m_begin;
            m_begin = m_end;
            return {line, DropCarriageReturns(line, length)};
        }
        // The line goes on past the buffered bytes: keep it at the front, grow if it fills the buffer.
        const std::size_t partial = m_end - m_begin;
        // With a capacity of 8, begin 5 and end 8, three bytes move to the front and reading goes
        // on at 3, without growing.
        if (m_begin > 0) {
            std::memmove(m_buffer.get(), m_buffer.get() + m_begin, partial);
            m_begin = 0;
            m_end = partial;
        }
        if (m_end == m_capacity) {
            std::unique_ptr<char[]> larger(new char[m_capacity * 2]);
            std::memcpy(larger.get(), m_buffer.get(), m_end);
            m_buffer = std::move(larger);
            m_capacity *= 2;
        }
        // The bytes kept so far hold no LF, so the next search starts at the new ones and a long
        // line is not scanned again from its start.
        scanned = m_end;
        m_end += ReadInto(m_end);
    }
}

// The source leaves the member first, so it is destroyed even when its `Close` throws, and a
// second call does nothing.
void LineReader::Close() {
    if (m_source) {
        auto source = std::move(m_source);
        source->Close();
    }
}

LineWriter::LineWriter(const std::string& fileName) {
    // Opened without O_TRUNC: the file is emptied only after it is known not to be open here.
    m_fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        throw IoErrorFromErrno(errno, fileName);
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        const int code = errno;
        ::close(m_fd);
        throw IoErrorFromErrno(code, fileName);
    }
    const FileIdentity id{info.st_dev, info.st_ino};
    if (IsFileOpen(id)) {
        ::close(m_fd);
        throw IoErrorFromErrno(kSharingConflictCode);
    }
    if (S_ISREG(info.st_mode) && ::ftruncate(m_fd, 0) != 0) {
        const int code = errno;
        ::close(m_fd);
        throw IoErrorFromErrno(code, fileName);
    }
    RegisterOpenFile(id);
    m_id = id;
    m_buffer.reset(new char[kBufferSize]);
}

LineWriter::~LineWriter() {
    if (m_fd >= 0) {
        try {
            Flush();
        } catch (const IoError&) {
            // The caller is already leaving on an error; the file keeps what reached it.
        }
        ::close(m_fd);
        UnregisterOpenFile(m_id);
    }
}

// A write may take only part of the bytes, so `done` advances by what was accepted. If 4 of 10
// bytes went out before an error, the other 6 move to the front and a later flush starts with
// them.
void LineWriter::Flush() {
    std::size_t done = 0;
    while (done < m_used) {
        const ssize_t n = ::write(m_fd, m_buffer.get() + done, m_used - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int code = errno;
            // Keep the unwritten bytes so that the buffer stays consistent.
            std::memmove(m_buffer.get(), m_buffer.get() + done, m_used - done);
            m_used -= done;
            throw IoErrorFromErrno(code);
        }
        done += static_cast<std::size_t>(n);
    }
    m_used = 0;
}

void LineWriter::WriteBytes(std::string_view bytes) {
    if (m_used + bytes.size() > kBufferSize) {
        Flush();
    }
    // What does not fit an empty buffer goes out in buffer-sized pieces.
    while (bytes.size() > kBufferSize) {
        // The flush above left the buffer empty, since a text this long never fits. A last piece
        // of up to a full buffer stays for the copy below.
        std::memcpy(m_buffer.get(), bytes.data(), kBufferSize);
        m_used = kBufferSize;
        bytes.remove_prefix(kBufferSize);
        Flush();
    }
    std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
}

void LineWriter::WriteLongLine(std::string_view text) {
    WriteBytes(text);
    // The text may have left fewer than two free bytes, so the room for CR LF is checked apart.
    if (m_used + 2 > kBufferSize) {
        Flush();
    }
    m_buffer[m_used++] = '\r';
    m_buffer[m_used++] = '\n';
}

void LineWriter::Close() {
    if (m_fd < 0) {
        return;
    }
    Flush();
    const int fd = m_fd;
    m_fd = -1;
    UnregisterOpenFile(m_id);
    if (::close(fd) != 0) {
        throw IoErrorFromErrno(errno);
    }
}

}  // namespace quillmere
