#include "domain_split.h"

#include <algorithm>
#include <limits>

#include "domain_table.h"
#include "output_set.h"
#include "primitives.h"
#include "progress.h"
#include "stop_request.h"

namespace quillmere {

namespace {

// Lines classified between two looks at a stop request.
constexpr std::uint64_t kStopCheckInterval = 64 * 1024;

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
    const char* end = FindLineBreak(text.data() + start, text.data() + text.size());
    return text.substr(start, static_cast<std::size_t>(end - text.data()) - start);
}

template <class Offset>
SplitCounts RunSplit(const SplitFiles& files, const Buckets& buckets, WorkList& workList, BucketList& bucketList,
                     const SplitHooks& hooks) {
    const std::string_view text = workList.input->Text();
    auto& moved = workList.moved;
    auto& starts = bucketList.starts.emplace<std::vector<ChunkedList<Offset>>>(buckets.entries.size());

    // One pass: each line goes to the bucket of its domain part's exact bytes, in input order.
    // Lines break as `ForEachListLine` breaks them; one scan finds both the first "@" and the
    // end of the line.
    const char* const base = text.data();
    const char* const end = base + text.size();
    const char* cursor = base;
    auto& progress = CurrentProgress();
    progress.bytesTotal.store(text.size(), std::memory_order_relaxed);
    for (std::uint64_t lines = 0; cursor < end; ++lines) {
        if (lines % kStopCheckInterval == 0) {
            // Loading read the input; sorting its lines into buckets is the long part after it.
            ThrowIfStopRequested();
            progress.lines.store(static_cast<std::int64_t>(lines), std::memory_order_relaxed);
            progress.bytesDone.store(static_cast<std::uint64_t>(cursor - base), std::memory_order_relaxed);
        }
        const char* stop = FindLineBreakOrAt(cursor, end);
        const char* domain = cursor;
        if (stop < end && *stop == '@') {
            domain = stop + 1;
            stop = FindLineBreak(domain, end);
        }
        const auto length = std::min<std::size_t>(static_cast<std::size_t>(stop - domain), 255);
        const std::uint32_t bucket = buckets.table.Find({domain, length});
        moved.push_back(bucket != DomainTable::kNone);
        if (bucket != DomainTable::kNone) {
            starts[bucket].push_back(static_cast<Offset>(cursor - base));
        }
        cursor = (stop + 1 < end && stop[0] == '\r' && stop[1] == '\n') ? stop + 2 : stop + 1;
    }
    SplitCounts result;
    result.loaded = static_cast<std::int64_t>(moved.size());
    CurrentProgress().lines.store(result.loaded, std::memory_order_relaxed);
    if (hooks.afterLoad) {
        hooks.afterLoad(result.loaded);
    }

    OutputSet outputs;
    for (std::size_t b = 0; b < starts.size(); ++b) {
        const auto& lines = starts[b];
        if (lines.size() == 0) {
            continue;
        }
        const std::string& entry = *buckets.entries[b];
        const std::string name = BucketFileName(files.nameFile, entry, static_cast<std::int64_t>(lines.size()));
        if (entry.find_first_of("/\\") != std::string::npos) {
            // The name would lead out of the chosen folder.
            throw Error("Cannot create file " + name, FileRole::Output, name);
        }
        ListFileWriter bucket(outputs, name);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            bucket.WriteEntry(LineAt(text, static_cast<std::size_t>(lines[i])));
        }
        bucket.Close();
        result.moved += static_cast<std::int64_t>(lines.size());
    }
    result.left = result.loaded - result.moved;
    if (hooks.afterBuckets) {
        hooks.afterBuckets(result);
    }

    ListFileWriter remainder(outputs, files.reject);
    std::size_t lineIndex = 0;
    ForEachListLine(text, [&](std::string_view line) {
        if (!moved[lineIndex++]) {
            remainder.WriteEntry(line);
        }
    });
    remainder.Close();
    outputs.Commit();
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
    moved = {};
}

void BucketList::Clear() {
    starts.emplace<std::vector<ChunkedList<std::uint32_t>>>();
}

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
    return smallFile ? RunSplit<std::uint32_t>(files, buckets, workList, bucketList, hooks)
                     : RunSplit<std::uint64_t>(files, buckets, workList, bucketList, hooks);
}

SplitCounts DomainSplit(const SplitFiles& files, const std::vector<std::string>& commonDomains,
                        const SplitHooks& hooks) {
    WorkList workList;
    BucketList bucketList;
    return DomainSplit(files, commonDomains, workList, bucketList, hooks);
}

}  // namespace quillmere
