// The cleaning pass: takes the address out of each line, checks it against what mail
// servers and the Public Suffix List accept, repairs only what is certain, fixes typos of
// common mailbox domains, and writes the lower-cased address to the clean file or the line
// as read to the rejected file. A valid address is never changed beyond letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch_pass.h"

namespace quillmere {

struct CleanOptions {
    // The common mailbox domains a typo may be fixed to (the window's common-domain list).
    std::vector<std::string> commonDomains;
    bool fixTypos = true;
    // The audit file (CSV: line,before,after,action,reason); empty for none.
    std::string audit;
};

struct CleanCounts {
    std::int64_t total = 0;     // lines read
    std::int64_t clean = 0;     // lines written to the clean file
    std::int64_t rejected = 0;  // lines written to the rejected file
    std::int64_t changed = 0;   // clean lines that differ from the line read beyond letter case
    std::int64_t typos = 0;     // of those, the lines whose domain was a typo fixed
    std::optional<CtrlZStop> endedAtCtrlZ;
    friend bool operator==(const CleanCounts&, const CleanCounts&) = default;
};

// Runs the pass: `files.match` is the clean file, `files.reject` the rejected one. The audit
// file, when named, is one more output of the same set: all are replaced only on success.
CleanCounts Clean(const PassFiles& files, const CleanOptions& options);

// The audit file the window writes beside a clean file: "clean.txt" gives "clean.audit.csv".
std::string AuditFileBeside(const std::string& cleanFile);

}  // namespace quillmere
