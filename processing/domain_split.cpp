#include "domain_split.h"

#include <limits>

#include "domain_table.h"
#include "open_files.h"
#include "primitives.h"

namespace quillmere {

namespace {

// The entries that can receive lines: the first occurrence of each distinct entry, in list
// order. A later duplicate finds its lines taken already and writes no file.
struct Buckets {
    std::vector<const std::string*> entries;
    DomainTable table;
    explicit Buckets(const std::vector<std::string>& commonDomains) : table(commonDomains.size()) {
        for (const auto& entry : commonDomains) {
            if (table.Insert(entry, static_cast<std::uint32_t>(entries.size()))) {
                entries.push_back(&entry);
            }
        }
    }
};

// The line that starts at `start`: up to the next CR or LF, or the end of the text.
std::string_view LineAt(std::string_view text, std::size_t start) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
        ++end;
    }
    return text.substr(start, end - start);
}

// Keeps the files written by a run registered as open until the run ends, so that a later
// file of the same run (the remainder, say) can never overwrite one of them.
class WrittenFiles {
public:
    ~WrittenFiles() {
        for (const auto& id : m_ids) {
            UnregisterOpenFile(id);
        }
    }
    void Add(FileIdentity id) {
        RegisterOpenFile(id);
        m_ids.push_back(id);
    }

private:
    std::vector<FileIdentity> m_ids;
};

template <class Slot, class Offset>
SplitCounts RunSplit(const SplitFiles& files, const Buckets& buckets, WorkList& workList, BucketList& bucketList,
                     const SplitHooks& hooks) {
    constexpr Slot kNoBucket = std::numeric_limits<Slot>::max();
    const std::string_view text = workList.input->Text();
    auto& slots = workList.slots.emplace<std::vector<Slot>>();
    std::vector<std::int64_t> counts(buckets.entries.size(), 0);

    // One pass: the bucket of every line, by the exact bytes of its domain part.
    ForEachListLine(text, [&](std::string_view line) {
        const std::uint32_t bucket = buckets.table.Find(SplitDomainPart(line));
        if (bucket == DomainTable::kNone) {
            slots.push_back(kNoBucket);
        } else {
            slots.push_back(static_cast<Slot>(bucket));
            ++counts[bucket];
        }
    });
    SplitCounts result;
    result.loaded = static_cast<std::int64_t>(slots.size());
    if (hooks.afterLoad) {
        hooks.afterLoad(result.loaded);
    }

    // Group the moved lines by bucket, keeping input order within each (a counting sort).
    std::vector<std::int64_t> next(counts.size(), 0);
    std::int64_t moved = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        next[b] = moved;
        moved += counts[b];
    }
    auto& starts = bucketList.starts.emplace<std::vector<Offset>>(static_cast<std::size_t>(moved));
    std::size_t lineIndex = 0;
    ForEachListLine(text, [&](std::string_view line) {
        const Slot slot = slots[lineIndex++];
        if (slot != kNoBucket) {
            starts[static_cast<std::size_t>(next[slot]++)] = static_cast<Offset>(line.data() - text.data());
        }
    });

    WrittenFiles written;
    std::size_t first = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (counts[b] == 0) {
            continue;
        }
        const std::string& entry = *buckets.entries[b];
        const std::string name = BucketFileName(files.nameFile, entry, counts[b]);
        if (entry.find_first_of("/\\") != std::string::npos) {
            // The name would lead out of the chosen folder.
            throw Error("Cannot create file " + name);
        }
        ListFileWriter bucket(name);
        for (std::size_t i = first; i < first + static_cast<std::size_t>(counts[b]); ++i) {
            bucket.WriteEntry(LineAt(text, static_cast<std::size_t>(starts[i])));
        }
        written.Add(bucket.Identity());
        bucket.Close();
        first += static_cast<std::size_t>(counts[b]);
    }
    result.moved = moved;
    result.left = result.loaded - moved;
    if (hooks.afterBuckets) {
        hooks.afterBuckets(result);
    }

    ListFileWriter remainder(files.reject);
    lineIndex = 0;
    ForEachListLine(text, [&](std::string_view line) {
        if (slots[lineIndex++] == kNoBucket) {
            remainder.WriteEntry(line);
        }
    });
    remainder.Close();
    return result;
}

// Clears both lists on every way out of a run.
struct ReleaseAtEnd {
    WorkList& workList;
    BucketList& bucketList;
    ~ReleaseAtEnd() {
        workList.Clear();
        bucketList.Clear();
    }
};

}  // namespace

void WorkList::Clear() {
    input.reset();
    slots.emplace<std::vector<std::uint8_t>>();
}

void BucketList::Clear() { starts.emplace<std::vector<std::uint32_t>>(); }

std::string BucketFileName(std::string_view nameFile, std::string_view entry, std::int64_t count) {
    const auto n = static_cast<TextPos>(nameFile.size());
    std::string name(SubText(nameFile, 1, n - 4));
    name += '_';
    name += entry;
    name += '_';
    name += DecimalText(count);
    name += '.';
    name += SubText(nameFile, n - 2, 3);
    return name;
}

std::string_view SplitDomainPart(std::string_view line) {
    return SubText(line, FindText("@", line) + 1, 255);
}

SplitCounts DomainSplit(const SplitFiles& files, const std::vector<std::string>& commonDomains, WorkList& workList,
                        BucketList& bucketList, const SplitHooks& hooks) {
    const ReleaseAtEnd release{workList, bucketList};
    const Buckets buckets(commonDomains);
    workList.input = std::make_unique<LoadedFile>(files.input);
    const bool smallFile = workList.input->Text().size() <= std::numeric_limits<std::uint32_t>::max();
    const std::size_t count = buckets.entries.size();
    if (count < 255) {
        return smallFile ? RunSplit<std::uint8_t, std::uint32_t>(files, buckets, workList, bucketList, hooks)
                         : RunSplit<std::uint8_t, std::uint64_t>(files, buckets, workList, bucketList, hooks);
    }
    if (count < 65535) {
        return smallFile ? RunSplit<std::uint16_t, std::uint32_t>(files, buckets, workList, bucketList, hooks)
                         : RunSplit<std::uint16_t, std::uint64_t>(files, buckets, workList, bucketList, hooks);
    }
    return smallFile ? RunSplit<std::uint32_t, std::uint32_t>(files, buckets, workList, bucketList, hooks)
                     : RunSplit<std::uint32_t, std::uint64_t>(files, buckets, workList, bucketList, hooks);
}

SplitCounts DomainSplit(const SplitFiles& files, const std::vector<std::string>& commonDomains,
                        const SplitHooks& hooks) {
    WorkList workList;
    BucketList bucketList;
    return DomainSplit(files, commonDomains, workList, bucketList, hooks);
}

}  // namespace quillmere
