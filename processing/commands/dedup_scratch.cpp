#include "processing/commands/dedup_scratch.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"
#include "processing/platform/stop_request.h"

namespace quillmere {

namespace {

constexpr std::string_view kPrefix = ".quillmere-dedup-";
constexpr std::string_view kSuffix = ".quillmere-tmp";

std::atomic<std::uint64_t> g_scratchCounter{0};

// Names are UTF-8 bytes on every system; the file system library takes them as such only
// through char8_t.
std::filesystem::path PathOfName(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
std::string NameOfPath(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// The process named by a scratch file's name ".quillmere-dedup-PID-N.quillmere-tmp"; 0 when
// the name is not one of them.
int ProcessOfScratchName(std::string_view name) {
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return 0;
    }
    const std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    int pid = 0;
    const auto [pidEnd, pidError] = std::from_chars(middle.data(), middle.data() + middle.size(), pid);
    if (pidError != std::errc() || pid <= 0 || pidEnd == middle.data() + middle.size() || *pidEnd != '-') {
        return 0;
    }
    std::uint64_t counter = 0;
    const auto [end, error] = std::from_chars(pidEnd + 1, middle.data() + middle.size(), counter);
    return error == std::errc() && end == middle.data() + middle.size() && end != pidEnd + 1 ? pid : 0;
}

}  // namespace

ScratchFile::ScratchFile(const std::string& besides) : m_name(besides) {
    const std::string folder = FolderOfPath(besides);
    do {
        m_path = folder + "/" + std::string(kPrefix) + std::to_string(ProcessId()) + "-" +
                 std::to_string(g_scratchCounter++) + std::string(kSuffix);
        m_file = FileHandle(CreateScratchFile(m_path));
    } while (!m_file && LastFileError() == kFileExistsCode);
    if (!m_file) {
        throw IoErrorFromErrno(LastFileError(), besides, FileRole::Output);
    }
}

ScratchFile::~ScratchFile() {
    m_file.Close();  // before its name is removed
    RemoveFile(m_path);
}

void ScratchFile::Write(const void* data, std::size_t size) {
    m_buffer.append(static_cast<const char*>(data), size);
    m_size += size;
    if (m_buffer.size() >= kBuffer) {
        Flush();
    }
}

void ScratchFile::Flush() {
    ThrowIfStopRequested();
    if (m_file.WriteAll(m_buffer.data(), m_buffer.size()) < m_buffer.size()) {
        throw IoErrorFromErrno(LastFileError(), m_name, FileRole::Output);
    }
    m_buffer.clear();
}

void ScratchFile::EndWriting() {
    Flush();
    if (!m_file.Close()) {
        throw IoErrorFromErrno(LastFileError(), m_name, FileRole::Output);
    }
    std::string().swap(m_buffer);
}

void ScratchFile::StartReading() {
    m_file = FileHandle(OpenToRead(m_path));
    if (!m_file) {
        throw IoErrorFromErrno(LastFileError(), m_name, FileRole::Output);
    }
    m_readAt = m_readEnd = 0;
}

void ScratchFile::Refill() {
    ThrowIfStopRequested();
    m_buffer.resize(kBuffer);
    const std::ptrdiff_t n = m_file.Read(m_buffer.data(), kBuffer);
    if (n < 0) {
        throw IoErrorFromErrno(LastFileError(), m_name, FileRole::Output);
    }
    m_readAt = 0;
    m_readEnd = static_cast<std::size_t>(n);
}

bool ScratchFile::Read(void* data, std::size_t size) {
    char* out = static_cast<char*>(data);
    bool first = true;
    while (size > 0) {
        if (m_readAt == m_readEnd) {
            Refill();
            if (m_readEnd == 0) {
                if (first) {
                    return false;
                }
                ThrowEndedEarly();
            }
        }
        const std::size_t take = std::min(size, m_readEnd - m_readAt);
        std::memcpy(out, m_buffer.data() + m_readAt, take);
        m_readAt += take;
        out += take;
        size -= take;
        first = false;
    }
    return true;
}

bool ScratchFile::ReadNumberSlowly(std::uint64_t& value) {
    value = 0;
    for (unsigned shift = 0;; shift += 7) {
        unsigned char byte = 0;
        if (!Read(&byte, 1)) {
            if (shift == 0) {
                return false;
            }
            ThrowEndedEarly();
        }
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80 || shift >= 63) {
            return true;
        }
    }
}

void ScratchFile::ThrowEndedEarly() const {
    // Only another program that shortened the file under us makes a record end early.
    throw IoErrorFromErrno(kInputShrankCode, m_name, FileRole::Output);
}

void ScratchFile::EndReading() {
    m_file.Close();
    std::string().swap(m_buffer);
}

std::size_t RemoveStaleScratchFiles(const std::string& besides) {
    std::error_code error;
    std::filesystem::directory_iterator entries(PathOfName(FolderOfPath(besides)), error);
    std::size_t removed = 0;
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::string name = NameOfPath(entries->path().filename());
        const int pid = ProcessOfScratchName(name);
        if (pid != 0 && pid != ProcessId() && ProcessIsGone(pid) && RemoveFile(NameOfPath(entries->path()))) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace quillmere
