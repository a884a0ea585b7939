// The domain split: the lines of each common mailbox domain go into a file of their own,
// named after the domain and the number of its lines; all other lines go, in input order,
// to one remainder file. Lines are written exactly as they were read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "list_file.h"

namespace quillmere {

struct SplitFiles {
    std::string input;     // InputList
    std::string nameFile;  // the name the bucket file names are built from; never written itself
    std::string reject;    // the remainder
};

struct SplitCounts {
    std::int64_t loaded = 0;  // lines of the input
    std::int64_t moved = 0;   // lines written to bucket files
    std::int64_t left = 0;    // lines written to the remainder
    friend bool operator==(const SplitCounts&, const SplitCounts&) = default;
};

// A list that grows in fixed chunks, so that it never holds much more memory than its items.
template <class T>
class ChunkedList {
public:
    void push_back(T item) {
        if (m_size % kChunk == 0) {
            m_chunks.emplace_back(new T[kChunk]);
        }
        m_chunks.back()[m_size % kChunk] = item;
        ++m_size;
    }
    std::size_t size() const { return m_size; }
    T operator[](std::size_t i) const { return m_chunks[i / kChunk][i % kChunk]; }

private:
    static constexpr std::size_t kChunk = 4096;
    std::vector<std::unique_ptr<T[]>> m_chunks;
    std::size_t m_size = 0;
};

// The memory a split runs in, kept by the window for its lifetime: `WorkList` holds the loaded
// input and, for every line, whether it was moved into a bucket; `BucketList` where the lines of
// each bucket start in the input (four bytes a line for inputs under 4 GiB). A run fills both
// and releases their memory at its end, so a large input does not stay in memory between runs.
struct WorkList {
    std::unique_ptr<LoadedFile> input;
    std::vector<std::uint8_t> moved;
    void Clear();
};
struct BucketList {
    std::variant<std::vector<ChunkedList<std::uint32_t>>, std::vector<ChunkedList<std::uint64_t>>> starts;
    void Clear();
};

// Steps a window reports: the loaded count once the input is in memory, and the counts once
// every bucket file is written (before the remainder is saved).
struct SplitHooks {
    std::function<void(std::int64_t loaded)> afterLoad;
    std::function<void(const SplitCounts&)> afterBuckets;
};

// The name of one bucket file: the name file without its last four bytes, "_", the entry,
// "_", the line count, ".", the name file's last three bytes.
std::string BucketFileName(std::string_view nameFile, std::string_view entry, std::int64_t count);

// The domain part the split compares: what follows the first "@" (the whole line when there
// is none), at most 255 bytes.
std::string_view SplitDomainPart(std::string_view line);

// Runs the split. The input's lines keep every byte (a NUL included). Errors: `Error` "Cannot
// open file %s" when the input cannot be read; "Cannot create file %s" when a bucket file or
// the remainder cannot be made (also a name this run writes already); "Stream write error".
// A bucket whose entry holds "/" or "\" fails in the same way, so nothing is ever written
// outside the folder of the name file. On any failure no file is replaced or left behind:
// the bucket files and the remainder are put in place together at the end.
SplitCounts DomainSplit(const SplitFiles& files, const std::vector<std::string>& commonDomains, WorkList& workList,
                        BucketList& bucketList, const SplitHooks& hooks = {});
// The same with lists of its own.
SplitCounts DomainSplit(const SplitFiles& files, const std::vector<std::string>& commonDomains,
                        const SplitHooks& hooks = {});

}  // namespace quillmere
