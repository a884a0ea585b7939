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

// A partition of a spill: records whose keys share a part of their hash.
struct Partition {
    std::unique_ptr<ScratchFile> file;
    std::uint64_t bytes = 0;
    std::size_t depth = 0;
};

// `kPartitions` empty partitions at `depth`, their files beside `besides`.
std::vector<Partition> NewPartitions(const std::string& besides, std::size_t depth) {
    std::vector<Partition> parts(kPartitions);
    for (auto& part : parts) {
        part.file = std::make_unique<ScratchFile>(besides);
        part.depth = depth;
    }
    return parts;
}

// Writes `record` to the partition of `parts` that its key's hash chooses.
void Place(std::vector<Partition>& parts, const Record& record) {
    // A different hash at every depth, so that a partition split again spreads out.
    const std::size_t depth = parts.front().depth;
    const std::size_t h = std::hash<std::string>{}(record.key) >> (depth * 4);
    Partition& part = parts[h % kPartitions];
    WriteRecord(*part.file, record);
    part.bytes += record.key.size() + record.bytes.size() + 24;
}

// The files and counts of one run: the input, the kept and the removed lines.
class DedupRun {
public:
    DedupRun(const PassFiles& files, std::uint64_t memoryBudget)
        : m_input(files.input, LineRule::AnyBreak),
          m_kept(m_outputs, files.match),
          m_removed(m_outputs, files.reject),
          m_besides(files.match),
          m_budget(memoryBudget) {}

    // Decides lines in memory while the keys seen fit the budget; false when the input ended so.
    bool InMemory(KeySet& seen, std::string& pending, std::string& key) {
        // Counted here and the budget copied, so that they stay in registers.
        std::int64_t total = 0, kept = 0;
        const std::uint64_t budget = m_budget;
        bool spill = false;
        while (!m_input.AtEnd()) {
            const std::string_view line = m_input.ReadLine();
            AddressKey(line, key);
            if (seen.PeakWithKey(key.size()) > budget) {
                spill = true;  // this line goes with the rest
                pending.assign(line);
                break;
            }
            ++total;
            if (!key.empty() && seen.Insert(key)) {
                m_kept.WriteLine(line);
                ++kept;
            } else {
                m_removed.WriteLine(line);
            }
        }
        m_counts.total += total;
        m_counts.matched += kept;
        m_counts.unmatched += total - kept;
        return spill;
    }

    // Partitions the keys seen, the line `pending` that did not fit (its key `key`) and the rest
    // of the input by key hash.
    std::vector<Partition> PartitionRest(std::unique_ptr<KeySet> seen, const std::string& pending,
                                         const std::string& key) {
        std::vector<Partition> parts = NewPartitions(m_besides, 0);
        Record record;
        seen->ForEach([&](std::string_view seenKey) {
            record.line = 0;  // seen before every spilled line
            record.key = seenKey;
            record.bytes.clear();
            Place(parts, record);
        });
        seen.reset();
        std::uint64_t lineNumber = 1;
        ++m_counts.total;
        record.line = lineNumber;
        record.bytes = pending;
        record.key = key;
        Place(parts, record);
        while (!m_input.AtEnd()) {
            const std::string_view line = m_input.ReadLine();
            ++m_counts.total;
            record.line = ++lineNumber;
            record.bytes.assign(line);
            AddressKey(line, record.key);
            Place(parts, record);
        }
        return parts;
    }

    // Decides each partition on its own: the first occurrence of a key is kept, in line order.
    // Gives the decided spilled lines, a file for each partition.
    std::vector<std::unique_ptr<ScratchFile>> Decide(std::vector<Partition> parts) const {
        std::vector<std::unique_ptr<ScratchFile>> decided;
        Record record;
        while (!parts.empty()) {
            Partition part = std::move(parts.back());
            parts.pop_back();
            part.file->Rewind();
            if (part.bytes > m_budget / 4 && part.depth + 1 < kMaxDepth) {
                // Too big for the budget: split again by another part of the hash.
                std::vector<Partition> smaller = NewPartitions(m_besides, part.depth + 1);
                while (ReadRecord(*part.file, record)) {
                    Place(smaller, record);
                }
                for (auto& piece : smaller) {
                    parts.push_back(std::move(piece));
                }
                continue;
            }
            decided.push_back(DecidePartition(*part.file, record));
        }
        return decided;
    }

    // Writes the decided spilled lines to the kept and the removed lines, merged back in line order.
    void Merge(const std::vector<std::unique_ptr<ScratchFile>>& decided) {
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
                m_removed.WriteLine(current[p].bytes);
                ++m_counts.unmatched;
            } else {
                m_kept.WriteLine(current[p].bytes);
                ++m_counts.matched;
            }
            if (ReadRecord(*decided[p], current[p])) {
                heads.emplace(current[p].line, p);
            }
        }
    }

    // Closes the input and the outputs and puts the outputs in place; gives the counts.
    PassCounts Close() {
        m_counts.endedAtCtrlZ = m_input.StoppedAtCtrlZ();
        m_input.Close();
        m_kept.Close();
        m_removed.Close();
        m_outputs.Commit();
        return m_counts;
    }

private:
    // The spilled lines of the rewound partition `part`, each marked a first occurrence or a
    // duplicate, in a scratch file of their own, rewound for reading.
    std::unique_ptr<ScratchFile> DecidePartition(ScratchFile& part, Record& record) const {
        auto out = std::make_unique<ScratchFile>(m_besides);
        KeySet partKeys;
        while (ReadRecord(part, record)) {
            const bool first = !record.key.empty() && partKeys.Insert(record.key);
            if (record.line == 0) {
                continue;
            }
            record.duplicate = first ? 0 : 1;
            record.key.clear();
            WriteRecord(*out, record);
        }
        out->Rewind();
        return out;
    }

    LineReader m_input;
    OutputSet m_outputs;
    LineWriter m_kept;
    LineWriter m_removed;
    const std::string& m_besides;  // the kept file, beside which the scratch files go
    std::uint64_t m_budget;
    PassCounts m_counts;
};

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
    DedupRun run(files, options.memoryBudget);
    auto seen = std::make_unique<KeySet>();
    std::string pending, key;
    if (run.InMemory(*seen, pending, key)) {
        // Spill: the keys seen so far and every further line go to partitions by key hash.
        std::vector<Partition> parts = run.PartitionRest(std::move(seen), pending, key);
        run.Merge(run.Decide(std::move(parts)));
    }
    return run.Close();
}

}  // namespace quillmere
