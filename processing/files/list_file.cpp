#include "processing/files/list_file.h"

#include <cstring>

#include "processing/files/line_file.h"
#include "processing/platform/native_files.h"
#include "processing/platform/progress.h"
#include "processing/platform/stop_request.h"

namespace quillmere {

namespace {

constexpr std::size_t kFirstReadSize = 64 * 1024;
// Reads are cut into pieces of this size, so that a stop request is seen soon.
constexpr std::size_t kMaxReadSize = 16 * 1024 * 1024;

}  // namespace

LoadedFile::LoadedFile(const std::string& fileName, FileRole role) {
    FileFacts info;
    if (m_file.AdoptInput(OpenToRead(fileName), info) != 0) {
        throw Error("Cannot open file " + fileName, role, fileName);
    }
    m_id = info.id;
    // A failure below closes the file, and ends its registration, as `m_file` goes.

    // Read into a buffer of the file's size; grow it if the file turns out longer.
    const bool regular = info.kind == FileKind::Regular;
    const auto sizeAtOpen = static_cast<std::size_t>(info.size);
    std::size_t capacity = regular ? sizeAtOpen + 1 : kFirstReadSize;
    auto& progress = CurrentProgress();
    if (role == FileRole::Input) {
        progress.bytesTotal.store(regular ? sizeAtOpen : 0, std::memory_order_relaxed);
    }
    m_bytes = Allocate(capacity);
    for (;;) {
        if (m_size == capacity) {
            auto larger = Allocate(capacity * 2);
            std::memcpy(larger.get(), m_bytes.get(), m_size);
            m_bytes = std::move(larger);
            capacity *= 2;
        }
        const std::ptrdiff_t n =
            m_file.Read(m_bytes.get() + m_size, std::min(capacity - m_size, kMaxReadSize), ThrowIfStopRequested);
        if (n == 0) {
            // A file that shrank after it was opened, or while it was read, is not the whole list.
            FileFacts now;
            if (regular && m_file.Facts(now) && (static_cast<std::size_t>(now.size) < m_size || m_size < sizeAtOpen)) {
                throw Error(IoErrorFromErrno(kInputShrankCode).what(), role, fileName);
            }
            break;
        }
        if (n < 0) {
            throw Error("Stream read error", role, fileName);
        }
        m_size += static_cast<std::size_t>(n);
        if (role == FileRole::Input) {
            progress.bytesDone.store(m_size, std::memory_order_relaxed);
        }
    }
    DecodeText();
}

void LoadedFile::DecodeText() {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(m_bytes[i]); };
    if (m_size >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        m_start = 3;
        return;
    }
    if (m_size < 2 || !((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        return;
    }
    // UTF-16: converted in blocks into a buffer of its own (at most 1.5 times the size).
    auto source = TextSource(MemorySource(std::string(m_bytes.get(), m_size)));
    const std::size_t capacity = m_size / 2 * 3 + 4;
    auto text = Allocate(capacity);
    std::size_t size = 0;
    while (const std::size_t n = source->Read(text.get() + size, capacity - size)) {
        size += n;
    }
    m_bytes = std::move(text);
    m_size = size;
    m_start = 0;
}

void LoadedFile::PagesRelease::operator()(char* bytes) const {
    ReleaseBuffer(bytes, size);
}

std::unique_ptr<char[], LoadedFile::PagesRelease> LoadedFile::Allocate(std::size_t size) {
    return {AllocateBuffer(size), PagesRelease{size}};
}

LoadedFile::~LoadedFile() = default;

std::string_view CutAtNul(std::string_view text) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul == nullptr ? text
                          : text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

void ListLoadFile(std::vector<std::string>& list, const std::string& fileName) {
    const LoadedFile file(fileName);
    std::vector<std::string> lines;
    ForEachListLine(CutAtNul(file.Text()), [&](std::string_view line) { lines.emplace_back(line); });
    list = std::move(lines);
}

std::string MemoTextFromBytes(std::string_view bytes) {
    bytes = CutAtNul(bytes);
    std::string text;
    text.reserve(bytes.size());
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* const stop = FindLineBreak(p, end);
        text.append(p, stop);
        if (stop == end) {
            break;
        }
        text += "\r\n";
        p = PastListLineBreak(stop, end);
    }
    return text;
}

std::vector<std::string> MemoEntries(std::string_view text) {
    std::vector<std::string> entries;
    ForEachListLine(text, [&](std::string_view line) { entries.emplace_back(line.substr(0, kMemoEntryLimit)); });
    return entries;
}

std::vector<std::string> LoadMemoList(const std::string& fileName, FileRole role, OpenFileHold* hold) {
    const LoadedFile file(fileName, role);
    if (hold != nullptr) {
        hold->Hold(file.Identity());
    }
    // The entries of the memo text the file would give, without making that text: its line
    // breaks are the file's, one for one, so the file's own lines are the entries.
    std::vector<std::string> entries;
    ForEachListLine(CutAtNul(file.Text()),
                    [&](std::string_view line) { entries.emplace_back(line.substr(0, kMemoEntryLimit)); });
    return entries;
}

class ListFileWriter::Impl {
public:
    explicit Impl(const std::string& fileName) : name(fileName), writer(fileName) {}
    Impl(OutputSet& outputs, const std::string& fileName) : name(fileName), writer(outputs, fileName) {}
    std::string name;
    LineWriter writer;
};

namespace {

template <class... Args>
std::unique_ptr<ListFileWriter::Impl> CreateListFile(const std::string& fileName, Args&... args) {
    try {
        return std::make_unique<ListFileWriter::Impl>(args..., fileName);
    } catch (const IoError&) {
        throw Error("Cannot create file " + fileName, FileRole::Output, fileName);
    }
}

}  // namespace

ListFileWriter::ListFileWriter(const std::string& fileName) : m_impl(CreateListFile(fileName)) {}

ListFileWriter::ListFileWriter(OutputSet& outputs, const std::string& fileName)
    : m_impl(CreateListFile(fileName, outputs)) {}

ListFileWriter::~ListFileWriter() = default;

// A file that cannot be written says "Stream write error"; a stop request stays what it is.
Error ListFileWriter::WriteFailure() const {
    return Error("Stream write error", FileRole::Output, m_impl->name);
}

void ListFileWriter::WriteEntry(std::string_view entry) {
    try {
        m_impl->writer.WriteLine(entry);
    } catch (const IoError&) {
        throw WriteFailure();
    }
}

void ListFileWriter::WriteText(std::string_view text) {
    try {
        m_impl->writer.WriteBytes(text);
    } catch (const IoError&) {
        throw WriteFailure();
    }
}

void ListFileWriter::Close() {
    try {
        m_impl->writer.Close();
    } catch (const IoError&) {
        throw WriteFailure();
    }
}

void ListSaveFile(const std::vector<std::string>& list, const std::string& fileName) {
    ListFileWriter file(fileName);
    for (const auto& entry : list) {
        file.WriteEntry(entry);
    }
    file.Close();
}

void TextSaveFile(std::string_view text, const std::string& fileName) {
    ListFileWriter file(fileName);
    file.WriteText(text);
    file.Close();
}

}  // namespace quillmere
