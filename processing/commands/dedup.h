// Removing duplicate addresses: the first occurrence of each key is kept, in input order, and
// every later one goes to the duplicates. Lists bigger than memory are handled by spilling:
// once the keys seen would take more than the memory budget, they and the rest of the input
// are partitioned by a hash of the key into scratch files beside the output, each partition
// (split again while it is too big for the budget) is decided on its own, and the decisions
// are merged back in line order, a few files at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "processing/commands/batch_pass.h"
#include "processing/commands/mailbox_key.h"

namespace quillmere {

// The smallest memory budget `ParseMemorySize` takes. A run holds at most its budget and a few
// MiB of buffers (and room for its longest line), whatever the size of its input.
inline constexpr std::uint64_t kSmallestMemoryBudget = 1ULL << 20;

struct DedupOptions {
    std::uint64_t memoryBudget = 1ULL << 30;  // bytes the keys seen may take before spilling
    // What makes two lines one: their address, or the mailbox their providers deliver it to.
    KeyKind key = KeyKind::Address;
    // 1: everything on the calling thread. Otherwise (0: where the system has two cores) the
    // lines are read and keyed on it while another thread decides them against the keys seen;
    // the bytes are the same.
    unsigned threads = 0;
    // How many bytes of lines that other thread is handed at a time (0: the usual); for tests of
    // the hand-over.
    std::size_t blockBytes = 0;
};

// Reads the input (lines as the format screen reads them) and writes each line, as read, to
// the match file (its key, of `options.key`, seen for the first time) or to the reject file (a later occurrence,
// or an empty key). Counts: total, kept, removed. The temporary files of a spill are removed
// at the end, also on failure.
PassCounts Dedup(const PassFiles& files, const DedupOptions& options = {});

// "64M", "2G", "2048K" or a number of bytes, at least `kSmallestMemoryBudget`; throws `Error`
// for anything else.
std::uint64_t ParseMemorySize(std::string_view text);

}  // namespace quillmere
