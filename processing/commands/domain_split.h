// The domain split: the lines of each common mailbox domain go into a file of their own,
// named after the domain and the number of its lines; all other lines go, in input order,
// to one remainder file. Lines are written exactly as they were read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "processing/files/list_file.h"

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

// Runs the split in one pass over the input, in memory that does not grow with the input: each
// bucket keeps a few of its lines in memory and writes the rest ahead into a temporary file
// beside its output. On `threads` threads (0: every core) one thread reads and writes and the
// others find the buckets of whole blocks of lines. The input's lines keep every byte (a NUL
// included). Errors: `Error` "Cannot
// open file %s" when the input cannot be read; "Cannot create file %s" when a bucket file or
// the remainder cannot be made (also a name this run writes already); "Stream write error".
// A bucket whose entry holds "/" or "\" fails in the same way, so nothing is ever written
// outside the folder of the name file. A file written ahead that cannot be made or written ends
// the run at once. On any failure no file is replaced or left behind: the bucket files and the
// remainder are put in place together at the end. The input and the remainder may be "-"
// (standard input and output); the name file may not (`UsageError`).
SplitCounts DomainSplit(const SplitFiles& files, const std::vector<std::string>& commonDomains,
                        const SplitHooks& hooks = {}, unsigned threads = 0);

// The memory a split works in. The defaults keep a run within a few tens of MiB; tests make
// them small, so that every way of writing ahead is taken on small inputs.
struct SplitLimits {
    std::size_t readBlock = 1024 * 1024;        // input bytes read at a time
    std::size_t longLine = 4 * 1024 * 1024;     // a line longer than about this goes on in pieces
    std::size_t lineBudget = 32 * 1024 * 1024;  // bytes all outputs may hold in memory together
    std::size_t bucketWrite = 256 * 1024;       // an output holding this much writes it ahead
    std::size_t openFiles = 256;                // files written ahead that stay open between writes
};
SplitCounts DomainSplit(const SplitFiles& files, const std::vector<std::string>& commonDomains, const SplitHooks& hooks,
                        unsigned threads, const SplitLimits& limits);

}  // namespace quillmere
