/*
 * Loads list files whole and cuts them into lines, and writes lists and texts back. `LoadedFile`
 * holds the bytes and keeps the descriptor open and registered until it is destroyed, so a loaded
 * file counts as open for that long. Saving goes through `ListFileWriter`, which wraps a
 * `LineWriter` and replaces its `IoError` with a plain message. The savers end with `Close`,
 * because the destructor would swallow a failure to write the last buffered bytes.
 */
#include "list_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <new>

#include "line_file.h"

namespace quillmere {

namespace {

constexpr std::size_t kFirstReadSize = 64 * 1024;
constexpr std::size_t kHugeBufferSize = 4 * 1024 * 1024;

}  // namespace

LoadedFile::LoadedFile(const std::string& fileName) {
    const std::string cannotOpen = "Cannot open file " + fileName;
    m_fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        throw Error(cannotOpen);
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(m_fd);
        throw Error(cannotOpen);
    }
    m_id = {info.st_dev, info.st_ino};
    RegisterOpenFile(m_id);

    // Read into a buffer of the file's size; grow it if the file turns out longer.
    std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : kFirstReadSize;
    m_bytes = Allocate(capacity);
    for (;;) {
        // A plain file gets one byte more than its size: 100 bytes go into 101, so the read that
        // reports the end still has room and nothing grows. With no room left, a read of zero
        // bytes would look like the end.
        if (m_size == capacity) {
            auto larger = Allocate(capacity * 2);
            std::memcpy(larger.get(), m_bytes.get(), m_size);
            m_bytes = std::move(larger);
            capacity *= 2;
        }
        const ssize_t n = ::read(m_fd, m_bytes.get() + m_size, capacity - m_size);
        if (n == 0) {
            // A file cut shorter while it was read is not the whole list.
            struct stat now {};
            if (::fstat(m_fd, &now) == 0 && S_ISREG(now.st_mode) && static_cast<std::size_t>(now.st_size) < m_size) {
                ::close(m_fd);
                m_fd = -1;
                // A constructor that throws does not run the destructor of its object, so the
                // descriptor and the registration are given up by hand.
                UnregisterOpenFile(m_id);
                throw Error("Stream read error");
            }
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(m_fd);
            m_fd = -1;
            UnregisterOpenFile(m_id);
            throw Error("Stream read error");
        }
        m_size += static_cast<std::size_t>(n);
    }
    // The text ends at the first NUL. The cut comes last because the check for a shortened file
    // needs the full count of bytes read.
    m_size = CutAtNul(Text()).size();
}

// `size` is the size allocated, not the length of the text, and must be tested against the same
// limit as in `Allocate`: mapped pages cannot go to delete[], nor heap memory to munmap.
void LoadedFile::PagesRelease::operator()(char* bytes) const {
    if (size >= kHugeBufferSize) {
        ::munmap(bytes, size);
    } else {
        delete[] bytes;
    }
}

std::unique_ptr<char[], LoadedFile::PagesRelease> LoadedFile::Allocate(std::size_t size) {
    if (size >= kHugeBufferSize) {
        void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            throw std::bad_alloc();
        }
        ::madvise(pages, size, MADV_HUGEPAGE);  // only a hint; without huge pages it still works
#ifdef MADV_POPULATE_WRITE
        // Faulting every page in one go up front is much cheaper than one fault per page later.
        ::madvise(pages, size, MADV_POPULATE_WRITE);
#endif
        return {static_cast<char*>(pages), PagesRelease{size}};
    }
    return {new char[size], PagesRelease{size}};
}

LoadedFile::~LoadedFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
        UnregisterOpenFile(m_id);
    }
}

std::string_view CutAtNul(std::string_view text) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul == nullptr ? text
                          : text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

void ListLoadFile(std::vector<std::string>& list, const std::string& fileName) {
    const LoadedFile file(fileName);
    std::vector<std::string> lines;
    ForEachListLine(file.Text(), [&](std::string_view line) { lines.emplace_back(line); });
    // Replaced only after the whole file was read and split, so a failure leaves the caller's list
    // as it was.
    list = std::move(lines);
}

// Turns each CR, LF or CR LF into one CR LF: "a\rb\nc\r\nd" becomes "a\r\nb\r\nc\r\nd". An LF
// followed by a CR is two breaks, since only a CR looks ahead for its partner.
std::string MemoTextFromBytes(std::string_view bytes) {
    bytes = CutAtNul(bytes);
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            text += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            text += "\r\n";
        } else {
            text += c;
        }
    }
    return text;
}

std::vector<std::string> MemoEntries(std::string_view text) {
    std::vector<std::string> entries;
    // What a line has beyond `kMemoEntryLimit` bytes is dropped, not carried into another entry.
    ForEachListLine(text, [&](std::string_view line) { entries.emplace_back(line.substr(0, kMemoEntryLimit)); });
    return entries;
}

std::vector<std::string> LoadMemoList(const std::string& fileName) {
    const LoadedFile file(fileName);
    return MemoEntries(MemoTextFromBytes(file.Text()));
}

class ListFileWriter::Impl {
public:
    explicit Impl(const std::string& fileName) : writer(fileName) {}
    LineWriter writer;
};

ListFileWriter::ListFileWriter(const std::string& fileName) {
    try {
        m_impl = std::make_unique<Impl>(fileName);
    } catch (const IoError&) {
        throw Error("Cannot create file " + fileName);
    }
}

// Defined here because destroying the `unique_ptr` needs the complete `Impl`.
ListFileWriter::~ListFileWriter() = default;

void ListFileWriter::WriteEntry(std::string_view entry) {
    try {
        m_impl->writer.WriteLine(entry);
    } catch (const IoError&) {
        throw Error("Stream write error");
    }
}

void ListFileWriter::WriteText(std::string_view text) {
    try {
        m_impl->writer.WriteBytes(text);
    } catch (const IoError&) {
        throw Error("Stream write error");
    }
}

FileIdentity ListFileWriter::Identity() const {
    return m_impl->writer.Identity();
}

void ListFileWriter::Close() {
    try {
        m_impl->writer.Close();
    } catch (const IoError&) {
        throw Error("Stream write error");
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
