// Removing duplicate addresses: the first occurrence of each key is kept, in input order, and
// every later one goes to the duplicates. Lists bigger than memory are handled by spilling:
// once the keys seen take more than the memory budget, the rest of the input is partitioned
// by a hash of the key into temporary files beside the output, each partition is decided on
// its own, and the decisions are merged back in line order.
#pragma once

#include <cstdint>
#include <string>

#include "processing/commands/batch_pass.h"

namespace quillmere {

struct DedupOptions {
    std::uint64_t memoryBudget = 1ULL << 30;  // bytes the keys seen may take before spilling
};

// Reads the input (lines as the format screen reads them) and writes each line, as read, to
// the match file (its key seen for the first time) or to the reject file (a later occurrence,
// or an empty key). Counts: total, kept, removed. The temporary files of a spill are removed
// at the end, also on failure.
PassCounts Dedup(const PassFiles& files, const DedupOptions& options = {});

// "64M", "2G", "512K" or a number of bytes; throws `Error` for anything else.
std::uint64_t ParseMemorySize(std::string_view text);

}  // namespace quillmere
