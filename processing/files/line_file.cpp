#include "processing/files/line_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "processing/files/file_handle.h"
#include "processing/platform/native_files.h"
#include "processing/platform/progress.h"
#include "processing/platform/stop_request.h"
#include "processing/text/byte_scan.h"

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
    FileByteSource(const std::string& fileName, FileRole role) : m_name(fileName), m_role(role) {
        // "-" is standard input, as in every command-line tool.
        FileFacts info;
        if (const int code = m_file.AdoptInput(fileName == "-" ? DuplicateStandardInput() : OpenToRead(fileName), info);
            code != 0) {
            throw IoErrorFromErrno(code, fileName, role);
        }
        m_regular = info.kind == FileKind::Regular;
        m_sizeAtOpen = info.size;
        if (role == FileRole::Input) {
            CurrentProgress().bytesTotal.store(m_regular ? m_sizeAtOpen : 0, std::memory_order_relaxed);
        }
    }
    std::size_t Read(char* buffer, std::size_t size) override {
        const std::ptrdiff_t n = m_file.Read(buffer, size, ThrowIfStopRequested);
        if (n < 0) {
            throw Failure(LastFileError());
        }
        if (n == 0) {
            CheckNotTruncated();
            return 0;
        }
        m_offset += static_cast<std::uint64_t>(n);
        if (m_role == FileRole::Input) {
            CurrentProgress().bytesDone.store(m_offset, std::memory_order_relaxed);
        }
        return static_cast<std::size_t>(n);
    }
    void Close() override {
        if (!m_file.Close()) {
            throw Failure(LastFileError());
        }
    }
    std::uint64_t SkipRest() override {
        FileFacts info;
        if (m_regular && m_file.Facts(info)) {
            return info.size > m_offset ? info.size - m_offset : 0;
        }
        return ByteSource::SkipRest();
    }

private:
    IoError Failure(int code) const { return IoErrorFromErrno(code, m_name, m_role); }

    // A file that shrinks after it was opened, or while it is read, would end the pass early
    // as if it were complete.
    void CheckNotTruncated() const {
        FileFacts info;
        if (m_regular && m_file.Facts(info)) {
            if (info.size < m_offset || info.size < m_sizeAtOpen) {
                throw Failure(kInputShrankCode);
            }
        }
    }

    std::string m_name;
    FileRole m_role;
    FileHandle m_file;
    bool m_regular = false;
    std::uint64_t m_sizeAtOpen = 0;
    std::uint64_t m_offset = 0;
};

// Text as Windows programs save it: the first bytes decide, once, whether the source is read
// as it is, without a UTF-8 byte-order mark, or converted from UTF-16.
class TextByteSource : public ByteSource {
public:
    explicit TextByteSource(std::unique_ptr<ByteSource> source) : m_source(std::move(source)) {}

    std::size_t Read(char* buffer, std::size_t size) override {
        if (m_mode == Mode::Undecided) {
            Decide();
        }
        if (m_mode == Mode::AsIs && m_pending.size() == m_pendingAt) {
            return m_source->Read(buffer, size);
        }
        while (m_pending.size() == m_pendingAt) {
            if (m_mode == Mode::AsIs || !ConvertMore()) {
                return 0;
            }
        }
        const std::size_t n = std::min(size, m_pending.size() - m_pendingAt);
        std::memcpy(buffer, m_pending.data() + m_pendingAt, n);
        m_pendingAt += n;
        return n;
    }
    void Close() override { m_source->Close(); }
    std::uint64_t SkipRest() override {
        if (m_mode == Mode::AsIs) {
            const std::uint64_t pending = m_pending.size() - m_pendingAt;
            m_pendingAt = m_pending.size();
            return pending + m_source->SkipRest();
        }
        return ByteSource::SkipRest();
    }

private:
    enum class Mode { Undecided, AsIs, Utf16Little, Utf16Big };

    // Reads until three bytes are there or the data ends, and keeps what is no byte-order mark.
    void Decide() {
        char head[3];
        std::size_t got = 0;
        while (got < sizeof head) {
            const std::size_t n = m_source->Read(head + got, sizeof head - got);
            if (n == 0) {
                break;
            }
            got += n;
        }
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
        std::size_t skip = 0;
        m_mode = Mode::AsIs;
        if (got == 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
            skip = 3;
        } else if (got >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
            m_mode = Mode::Utf16Little;
            skip = 2;
        } else if (got >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
            m_mode = Mode::Utf16Big;
            skip = 2;
        }
        const std::string rest(head + skip, got - skip);
        if (m_mode == Mode::AsIs) {
            m_pending = rest;
        } else {
            m_raw = rest;
        }
    }

    void AppendUtf8(char32_t c) {
        if (c < 0x80) {
            m_pending += static_cast<char>(c);
        } else if (c < 0x800) {
            m_pending += static_cast<char>(0xC0 | (c >> 6));
            m_pending += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            m_pending += static_cast<char>(0xE0 | (c >> 12));
            m_pending += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_pending += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            m_pending += static_cast<char>(0xF0 | (c >> 18));
            m_pending += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            m_pending += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_pending += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Converts the next block of UTF-16 into `m_pending`; false when the data has ended.
    bool ConvertMore() {
        m_pending.clear();
        m_pendingAt = 0;
        if (!m_block) {
            m_block = std::make_unique<char[]>(kBlock);
        }
        const std::size_t n = m_source->Read(m_block.get(), kBlock);
        m_raw.append(m_block.get(), n);
        const bool ended = n == 0;
        if (ended && m_raw.empty()) {
            return false;
        }
        const auto unit = [&](std::size_t i) -> char16_t {
            const auto a = static_cast<unsigned char>(m_raw[i]);
            const auto b = static_cast<unsigned char>(m_raw[i + 1]);
            return static_cast<char16_t>(m_mode == Mode::Utf16Little ? (b << 8 | a) : (a << 8 | b));
        };
        std::size_t i = 0;
        while (i + 2 <= m_raw.size()) {
            const char16_t u = unit(i);
            if (u >= 0xD800 && u < 0xDC00) {
                if (i + 4 > m_raw.size() && !ended) {
                    break;  // the other half of the pair is still to come
                }
                const char16_t low = i + 4 <= m_raw.size() ? unit(i + 2) : 0;
                if (low >= 0xDC00 && low < 0xE000) {
                    AppendUtf8(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
                    i += 4;
                    continue;
                }
                AppendUtf8(0xFFFD);
            } else if (u >= 0xDC00 && u < 0xE000) {
                AppendUtf8(0xFFFD);
            } else {
                AppendUtf8(u);
            }
            i += 2;
        }
        m_raw.erase(0, i);
        if (ended && !m_raw.empty()) {
            m_raw.clear();
            AppendUtf8(0xFFFD);  // an odd last byte
        }
        return true;
    }

    static constexpr std::size_t kBlock = 128 * 1024;
    std::unique_ptr<ByteSource> m_source;
    Mode m_mode = Mode::Undecided;
    std::unique_ptr<char[]> m_block;  // where UTF-16 bytes are read to
    std::string m_raw;                // UTF-16 bytes not converted yet
    std::string m_pending;            // bytes to hand out
    std::size_t m_pendingAt = 0;
};

}  // namespace

std::unique_ptr<ByteSource> MemorySource(std::string bytes) {
    return std::make_unique<MemoryByteSource>(std::move(bytes));
}

std::uint64_t ByteSource::SkipRest() {
    char block[64 * 1024];
    std::uint64_t skipped = 0;
    while (const std::size_t n = Read(block, sizeof block)) {
        skipped += n;
    }
    return skipped;
}

std::unique_ptr<ByteSource> FileSource(const std::string& fileName, FileRole role) {
    return std::make_unique<FileByteSource>(fileName, role);
}

std::unique_ptr<ByteSource> TextSource(std::unique_ptr<ByteSource> source) {
    return std::make_unique<TextByteSource>(std::move(source));
}

LineReader::LineReader(const std::string& fileName, LineRule rule, ReadCase readCase)
    : LineReader(TextSource(FileSource(fileName)), rule, readCase) {}

LineReader::LineReader(std::unique_ptr<ByteSource> source, LineRule rule, ReadCase readCase, std::size_t bufferSize)
    : m_source(std::move(source)),
      m_buffer(new char[(bufferSize < 1 ? 1 : bufferSize) + kReadablePastLine]()),
      m_capacity(bufferSize < 1 ? 1 : bufferSize),
      m_readCase(readCase),
      m_rule(rule) {}

std::size_t LineReader::ReadMore() {
    CurrentProgress().lines.store(m_linesHandedOut, std::memory_order_relaxed);
    const std::size_t n = m_source->Read(m_buffer.get() + m_end, m_capacity - m_end);
    if (n == 0) {
        m_sourceDone = true;
        // Unread bytes are the end of a line without a break, so the input's last byte is among
        // them, if it was not a break.
        if (m_rule == LineRule::AnyBreak && m_begin < m_end && m_buffer[m_end - 1] == kCtrlZ) {
            --m_end;
        }
    } else if (m_readCase == ReadCase::LowerAscii) {
        LowerAsciiBytes(m_buffer.get() + m_end, n);
    }
    m_end += n;
    return n;
}

void LineReader::MakeRoom() {
    const std::size_t unread = m_end - m_begin;
    if (m_begin > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, unread);
        m_begin = 0;
        m_end = unread;
    }
    if (m_end == m_capacity) {
        std::unique_ptr<char[]> larger(new char[m_capacity * 2 + kReadablePastLine]());
        std::memcpy(larger.get(), m_buffer.get(), m_end);
        m_buffer = std::move(larger);
        m_capacity *= 2;
    }
}

LineReader::~LineReader() = default;

bool LineReader::FillSome() {
    if (m_begin < m_end) {
        return true;
    }
    m_begin = m_end = 0;
    while (!m_sourceDone && m_end == 0) {
        ReadMore();
    }
    return m_end > 0;
}

bool LineReader::OnlyLastCtrlZLeft() {
    while (m_end - m_begin == 1 && m_buffer[m_begin] == kCtrlZ && !m_sourceDone) {
        MakeRoom();
        ReadMore();
    }
    return m_begin == m_end;
}

bool LineReader::AtEndAfterFill() {
    if (m_atEnd) {
        return true;
    }
    if (!FillSome()) {
        m_atEnd = true;
    } else if (m_buffer[m_begin] != kCtrlZ) {
        return false;
    } else if (m_rule == LineRule::AnyBreak) {
        m_atEnd = OnlyLastCtrlZLeft();
    } else {
        m_atEnd = true;
        // Old DOS editors end their files so; the rest is never read, but it is counted, so
        // that the user can be told.
        const std::uint64_t buffered = m_end - m_begin;
        m_begin = m_end;
        m_ctrlZ = CtrlZStop{m_linesHandedOut + 1, buffered + (m_sourceDone ? 0 : m_source->SkipRest())};
        m_sourceDone = true;
    }
    return m_atEnd;
}

std::string_view LineReader::ReadLineSlowly() {
    if (AtEnd()) {
        return {};
    }
    if (m_rule == LineRule::AnyBreak) {
        return ReadAnyBreakLineSlowly();
    }
    std::size_t scanned = m_begin;  // bytes before this position hold no LF
    for (;;) {
        const auto* lf = static_cast<const char*>(std::memchr(m_buffer.get() + scanned, '\n', m_end - scanned));
        if (lf != nullptr || m_sourceDone) {
            char* line = m_buffer.get() + m_begin;
            const std::size_t lineEnd = lf != nullptr ? static_cast<std::size_t>(lf - m_buffer.get()) : m_end;
            std::size_t length = lineEnd - m_begin;
            m_begin = lf != nullptr ? lineEnd + 1 : m_end;
            if (lf != nullptr && length > 0 && line[length - 1] == '\r') {
                --length;  // CR LF ends the line
            }
            ++m_linesHandedOut;
            const std::size_t kept = DropCarriageReturns(line, length);
            m_loneCrsDropped += static_cast<std::int64_t>(length - kept);
            return {line, kept};
        }
        // The line goes on past the buffered bytes: keep it at the front (where `MakeRoom` puts
        // it), grow if it fills the buffer.
        scanned = m_end - m_begin;
        MakeRoom();
        ReadMore();
    }
}

std::string_view LineReader::ReadAnyBreakLineSlowly() {
    std::size_t scanned = m_begin;  // bytes before this position hold no line break
    for (;;) {
        char* const begin = m_buffer.get();
        const char* const end = begin + m_end;
        const char* const stop = FindLineBreak(begin + scanned, end);
        std::size_t breakLength = AnyLineBreakLength(stop, end);
        if (breakLength == 0 && stop != end && m_sourceDone) {
            breakLength = 1;  // a CR that ends the data is a break of its own
        }
        if (breakLength != 0 || m_sourceDone) {
            const char* const line = begin + m_begin;
            m_begin = static_cast<std::size_t>(stop - begin) + breakLength;
            ++m_linesHandedOut;
            return {line, static_cast<std::size_t>(stop - line)};
        }
        // The line goes on past the buffered bytes, or its last CR may be half a CR LF: keep it
        // at the front (where `MakeRoom` puts it), grow if it fills the buffer.
        scanned = static_cast<std::size_t>(stop - (begin + m_begin));
        MakeRoom();
        ReadMore();
        scanned = std::min(scanned, m_end);  // (a last Ctrl-Z may be gone)
    }
}

void LineReader::Close() {
    if (m_source) {
        auto source = std::move(m_source);
        source->Close();
    }
}

LineWriter::LineWriter(const std::string& fileName)
    : m_ownOutputs(std::make_unique<OutputSet>()),
      m_outputs(m_ownOutputs.get()),
      m_name(fileName),
      m_output(m_outputs->Open(fileName)),
      m_fd(m_outputs->Descriptor(m_output)),
      m_buffer(new char[kBufferSize]) {}

LineWriter::LineWriter(OutputSet& outputs, const std::string& fileName)
    : m_outputs(&outputs),
      m_name(fileName),
      m_output(m_outputs->Open(fileName)),
      m_fd(m_outputs->Descriptor(m_output)),
      m_buffer(new char[kBufferSize]) {}

// The output set closes an unfinished file and removes its temporary name.
LineWriter::~LineWriter() = default;

void LineWriter::Flush() {
    ThrowIfStopRequested();
    const std::size_t done = WriteAll(m_fd, m_buffer.get(), m_used);
    if (done < m_used) {
        const int code = LastFileError();
        // Keep the unwritten bytes so that the buffer stays consistent.
        std::memmove(m_buffer.get(), m_buffer.get() + done, m_used - done);
        m_used -= done;
        throw IoErrorFromErrno(code, m_name, FileRole::Output);
    }
    m_used = 0;
    m_writeBack.Written(m_fd, done);
}

void LineWriter::WriteBytes(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (m_used + bytes.size() > kBufferSize) {
        Flush();
    }
    // What does not fit an empty buffer goes out as it is, without a copy.
    while (bytes.size() > kBufferSize) {
        ThrowIfStopRequested();
        const std::ptrdiff_t n = WriteSome(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            throw IoErrorFromErrno(LastFileError(), m_name, FileRole::Output);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        m_writeBack.Written(m_fd, static_cast<std::size_t>(n));
    }
    std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
}

void LineWriter::WriteLongLine(std::string_view text) {
    WriteBytes(text);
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
    m_fd = -1;
    m_outputs->Finish(m_output);
    if (m_ownOutputs) {
        m_ownOutputs->Commit();
    }
}

}  // namespace quillmere
