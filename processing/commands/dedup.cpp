#include "processing/commands/dedup.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "processing/commands/list_toolkit.h"
#include "processing/files/file_handle.h"
#include "processing/files/output_set.h"
#include "processing/platform/native_files.h"
#include "processing/platform/stop_request.h"

namespace quillmere {

namespace {

// The keys seen, in one block of bytes with an open-addressing table of their places: a few
// bytes a key beyond the key itself, no allocation per key, and a size that is known.
class KeySet {
public:
    KeySet() : m_slots(kFirstSlots, Slot{kEmpty, 0}) {}

    // True when `key` was not in the set (and is now).
    bool Insert(std::string_view key) {
        if ((m_count + 1) * 4 > m_slots.size() * 3) {
            Grow();
        }
        const std::uint64_t hash = std::hash<std::string_view>{}(key);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[i];
            if (slot.offset == kEmpty) {
                slot = {m_keys.size(), tag};
                const auto length = static_cast<std::uint32_t>(key.size());
                m_keys.append(reinterpret_cast<const char*>(&length), sizeof length).append(key);
                ++m_count;
                return true;
            }
            if (slot.tag == tag && KeyAt(slot.offset) == key) {
                return false;
            }
        }
    }
    // The most memory the set holds at once while a key of `size` bytes is added: growing the
    // block of keys or the table holds the old and the new one for a moment.
    std::uint64_t PeakWithKey(std::size_t size) const {
        const std::uint64_t need = m_keys.size() + sizeof(std::uint32_t) + size;
        const std::uint64_t keys =
            need <= m_keys.capacity() ? m_keys.capacity() : m_keys.capacity() + std::max(need, 2 * m_keys.capacity());
        const std::uint64_t table = m_slots.size() * sizeof(Slot);
        const bool grows = (m_count + 1) * 4 > m_slots.size() * 3;
        return std::max(keys + table, m_keys.capacity() + (grows ? 3 * table : table));
    }
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (std::size_t at = 0; at < m_keys.size();) {
            const std::string_view key = KeyAt(at);
            visit(key);
            at += sizeof(std::uint32_t) + key.size();
        }
    }

private:
    struct Slot {
        std::uint64_t offset;
        std::uint32_t tag;
    };
    static constexpr std::uint64_t kEmpty = ~0ULL;
    static constexpr std::size_t kFirstSlots = 1024;

    std::string_view KeyAt(std::uint64_t offset) const {
        std::uint32_t length = 0;
        std::memcpy(&length, m_keys.data() + offset, sizeof length);
        return {m_keys.data() + offset + sizeof length, length};
    }
    void Grow() {
        std::vector<Slot> slots(m_slots.size() * 2, Slot{kEmpty, 0});
        for (const Slot& slot : m_slots) {
            if (slot.offset == kEmpty) {
                continue;
            }
            const std::uint64_t hash = std::hash<std::string_view>{}(KeyAt(slot.offset));
            std::size_t i = hash & (slots.size() - 1);
            while (slots[i].offset != kEmpty) {
                i = (i + 1) & (slots.size() - 1);
            }
            slots[i] = slot;
        }
        m_slots = std::move(slots);
    }

    std::string m_keys;
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

std::atomic<std::uint64_t> g_scratchCounter{0};

// A scratch file beside the outputs, removed when this object goes.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& besides) {
        const std::string folder = FolderOfPath(besides);
        do {
            m_path = folder + "/.quillmere-dedup-" + std::to_string(ProcessId()) + "-" +
                     std::to_string(g_scratchCounter++) + ".quillmere-tmp";
            m_file = FileHandle(CreateScratchFile(m_path));
        } while (!m_file && LastFileError() == kFileExistsCode);
        if (!m_file) {
            throw IoErrorFromErrno(LastFileError(), besides, FileRole::Output);
        }
        m_name = besides;
    }
    ~ScratchFile() {
        m_file.Close();  // before its name is removed
        RemoveFile(m_path);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void Write(const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        m_buffer.append(bytes, size);
        if (m_buffer.size() >= kBuffer) {
            Flush();
        }
    }
    void Flush() {
        ThrowIfStopRequested();
        if (m_file.WriteAll(m_buffer.data(), m_buffer.size()) < m_buffer.size()) {
            throw IoErrorFromErrno(LastFileError(), m_name, FileRole::Output);
        }
        m_buffer.clear();
    }
    // Back to the start, for reading what was written.
    void Rewind() {
        Flush();
        SeekToStart(m_file.Descriptor());
        m_readAt = m_readEnd = 0;
    }
    // Reads exactly `size` bytes; false at the end of the file.
    bool Read(void* data, std::size_t size) {
        char* out = static_cast<char*>(data);
        while (size > 0) {
            if (m_readAt == m_readEnd) {
                m_buffer.resize(kBuffer);
                const std::ptrdiff_t n = m_file.Read(m_buffer.data(), kBuffer);
                if (n < 0) {
                    throw IoErrorFromErrno(LastFileError(), m_name, FileRole::Output);
                }
                if (n == 0) {
                    return false;
                }
                m_readAt = 0;
                m_readEnd = static_cast<std::size_t>(n);
            }
            const std::size_t take = std::min(size, m_readEnd - m_readAt);
            std::memcpy(out, m_buffer.data() + m_readAt, take);
            m_readAt += take;
            out += take;
            size -= take;
        }
        return true;
    }

private:
    static constexpr std::size_t kBuffer = 64 * 1024;
    FileHandle m_file;
    std::string m_path, m_name, m_buffer;
    std::size_t m_readAt = 0, m_readEnd = 0;
};

constexpr std::size_t kPartitions = 16;
constexpr std::size_t kMaxDepth = 4;

// A spilled line: its number, whether it is a duplicate (after deciding), its bytes and key.
struct Record {
    std::uint64_t line = 0;
    std::uint8_t duplicate = 0;
    std::string bytes;
    std::string key;
};

void WriteRecord(ScratchFile& file, const Record& record) {
    const auto bytes = static_cast<std::uint64_t>(record.bytes.size());
    const auto key = static_cast<std::uint64_t>(record.key.size());
    file.Write(&record.line, sizeof record.line);
    file.Write(&record.duplicate, 1);
    file.Write(&bytes, sizeof bytes);
    file.Write(record.bytes.data(), record.bytes.size());
    file.Write(&key, sizeof key);
    file.Write(record.key.data(), record.key.size());
}

bool ReadRecord(ScratchFile& file, Record& record) {
    std::uint64_t bytes = 0, key = 0;
    if (!file.Read(&record.line, sizeof record.line)) {
        return false;
    }
    file.Read(&record.duplicate, 1);
    file.Read(&bytes, sizeof bytes);
    record.bytes.resize(bytes);
    file.Read(record.bytes.data(), bytes);
    file.Read(&key, sizeof key);
    record.key.resize(key);
    file.Read(record.key.data(), key);
    return true;
}

}  // namespace

std::uint64_t ParseMemorySize(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    const std::string_view unit = text.substr(i);
    const std::uint64_t scale = unit.empty() || unit == "B"  ? 1
                                : unit == "K" || unit == "k" ? 1ULL << 10
                                : unit == "M" || unit == "m" ? 1ULL << 20
                                : unit == "G" || unit == "g" ? 1ULL << 30
                                                             : 0;
    if (i == 0 || scale == 0 || value == 0) {
        throw Error("'" + std::string(text) + "' is no memory size (such as 64M or 2G)");
    }
    return value * scale;
}

PassCounts Dedup(const PassFiles& files, const DedupOptions& options) {
    LineReader input(files.input);
    OutputSet outputs;
    LineWriter kept(outputs, files.match);
    LineWriter removed(outputs, files.reject);
    PassCounts counts;

    // In memory, while the keys seen fit the budget.
    auto seen = std::make_unique<KeySet>();
    std::string key;
    bool spill = false;
    std::string pending;
    while (!input.AtEnd()) {
        const std::string_view line = input.ReadLine();
        AddressKey(line, key);
        if (seen->PeakWithKey(key.size()) > options.memoryBudget) {
            spill = true;  // this line goes with the rest
            pending.assign(line);
            break;
        }
        ++counts.total;
        if (!key.empty() && seen->Insert(key)) {
            kept.WriteLine(line);
            ++counts.matched;
        } else {
            removed.WriteLine(line);
            ++counts.unmatched;
        }
    }

    if (spill) {
        // Spill: the keys seen so far and every further line go to partitions by key hash.
        struct Partition {
            std::unique_ptr<ScratchFile> file;
            std::uint64_t bytes = 0;
            std::size_t depth = 0;
        };
        const auto split = [&](std::size_t depth) {
            std::vector<Partition> parts(kPartitions);
            for (auto& part : parts) {
                part.file = std::make_unique<ScratchFile>(files.match);
                part.depth = depth;
            }
            return parts;
        };
        const auto place = [](std::vector<Partition>& parts, const Record& record) {
            // A different hash at every depth, so that a partition split again spreads out.
            const std::size_t depth = parts.front().depth;
            const std::size_t h = std::hash<std::string>{}(record.key) >> (depth * 4);
            Partition& part = parts[h % kPartitions];
            WriteRecord(*part.file, record);
            part.bytes += record.key.size() + record.bytes.size() + 24;
        };
        std::vector<Partition> parts = split(0);
        Record record;
        seen->ForEach([&](std::string_view seenKey) {
            record.line = 0;  // seen before every spilled line
            record.key = seenKey;
            record.bytes.clear();
            place(parts, record);
        });
        seen.reset();
        // The line that did not fit first, then the rest.
        std::uint64_t lineNumber = 1;
        ++counts.total;
        record.line = lineNumber;
        record.bytes = pending;
        record.key = key;
        place(parts, record);
        while (!input.AtEnd()) {
            const std::string_view line = input.ReadLine();
            ++counts.total;
            record.line = ++lineNumber;
            record.bytes.assign(line);
            AddressKey(line, record.key);
            place(parts, record);
        }
        // Each partition on its own: the first occurrence of a key is kept, in line order. One
        // too big for the budget is split again by another part of the hash.
        std::vector<std::unique_ptr<ScratchFile>> decided;
        while (!parts.empty()) {
            Partition part = std::move(parts.back());
            parts.pop_back();
            part.file->Rewind();
            if (part.bytes > options.memoryBudget / 4 && part.depth + 1 < kMaxDepth) {
                std::vector<Partition> smaller = split(part.depth + 1);
                while (ReadRecord(*part.file, record)) {
                    place(smaller, record);
                }
                for (auto& piece : smaller) {
                    parts.push_back(std::move(piece));
                }
                continue;
            }
            auto out = std::make_unique<ScratchFile>(files.match);
            KeySet partKeys;
            while (ReadRecord(*part.file, record)) {
                const bool first = !record.key.empty() && partKeys.Insert(record.key);
                if (record.line == 0) {
                    continue;
                }
                record.duplicate = first ? 0 : 1;
                record.key.clear();
                WriteRecord(*out, record);
            }
            out->Rewind();
            decided.push_back(std::move(out));
        }
        // Merged back in line order.
        using Head = std::pair<std::uint64_t, std::size_t>;
        std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
        std::vector<Record> current(decided.size());
        for (std::size_t p = 0; p < decided.size(); ++p) {
            if (ReadRecord(*decided[p], current[p])) {
                heads.emplace(current[p].line, p);
            }
        }
        while (!heads.empty()) {
            const std::size_t p = heads.top().second;
            heads.pop();
            if (current[p].duplicate != 0) {
                removed.WriteLine(current[p].bytes);
                ++counts.unmatched;
            } else {
                kept.WriteLine(current[p].bytes);
                ++counts.matched;
            }
            if (ReadRecord(*decided[p], current[p])) {
                heads.emplace(current[p].line, p);
            }
        }
    }
    counts.endedAtCtrlZ = input.StoppedAtCtrlZ();
    input.Close();
    kept.Close();
    removed.Close();
    outputs.Commit();
    return counts;
}

}  // namespace quillmere
