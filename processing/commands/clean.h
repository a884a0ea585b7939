// The cleaning pass: takes every address out of each line, whole or not at all, checks it
// against what mail servers and the Public Suffix List accept, repairs only what is certain,
// fixes typing slips of common mailbox domains and endings, and writes the lower-cased
// addresses to the clean file, each on a line of its own, or the line as read to the rejected
// file. A valid address is never changed beyond letter case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processing/commands/batch_pass.h"

namespace quillmere {

struct CleanOptions {
    // The common mailbox domains a typo may be fixed to (the window's common-domain list).
    std::vector<std::string> commonDomains;
    bool fixTypos = true;
    // The audit file (CSV: line,before,after,action,reason); empty for none.
    std::string audit;
    // The threads the pass works with (0: every core; 1: line by line on the calling thread).
    unsigned threads = 0;
    // Where role addresses (info@, sales@) and then addresses of throwaway domains go instead of
    // the clean file, one a line as the clean file holds them; empty: they stay in the clean file.
    // More outputs of the same set, replaced only on success.
    std::string roles = {};
    std::string disposable = {};
};

struct CleanCounts {
    std::int64_t total = 0;     // lines read
    std::int64_t clean = 0;     // lines written to the clean file: addresses, several from some lines
    std::int64_t rejected = 0;  // lines written to the rejected file
    std::int64_t changed = 0;   // clean lines that differ from the line read beyond letter case
    std::int64_t typos = 0;     // of those, the lines whose domain was a typo fixed
    std::optional<CtrlZStop> endedAtCtrlZ;
    std::int64_t roles = 0;       // lines written to the roles file (addresses, as the clean file counts them)
    std::int64_t disposable = 0;  // lines written to the throwaway-domain file
    friend bool operator==(const CleanCounts&, const CleanCounts&) = default;
};

// Runs the pass: `files.match` is the clean file, `files.reject` the rejected one. The audit
// file, when named, is one more output of the same set: all are replaced only on success.
CleanCounts Clean(const PassFiles& files, const CleanOptions& options);

// The audit file the window writes beside a clean file: "clean.txt" gives "clean.audit.csv".
std::string AuditFileBeside(const std::string& cleanFile);

// What the pass makes of one line.
struct CleanedLine {
    bool clean = false;       // true: `address` goes to the clean file; false: the line is rejected
    std::string address;      // the addresses as written, lower-cased, CR LF between them
    int addresses = 0;        // how many: every address of a line is kept, each on a line of its own
    std::string reason;       // what was done or why the line was rejected ("; " between steps)
    bool beyondCase = false;  // the address differs from the line read beyond letter case
    bool typo = false;        // the domain was a typo of a common domain, now fixed
    // Bit i: the domain of address i (from 0, of the first 64) is one the judge given to
    // `AddressCleaner::FlagDomains` flags; 0 without a judge.
    std::uint64_t flagged = 0;
};

// The per-line step of the pass, prepared once from its lists (the Public Suffix List is the
// system's, read once per process). Not for use from several threads at once.
class AddressCleaner {
public:
    AddressCleaner(const std::vector<std::string>& commonDomains, bool fixTypos);
    ~AddressCleaner();
    AddressCleaner(const AddressCleaner&) = delete;
    AddressCleaner& operator=(const AddressCleaner&) = delete;

    // The verdict on `line`; the result stays valid until the next call.
    const CleanedLine& CleanLine(std::string_view line);

    // Asks `judge(domain)` of the domain of every address the cleaner writes (lower case, as the
    // address holds it) and tells the answer in `CleanedLine::flagged`. The answer is kept with
    // the cleaner's verdicts on recent domains, so that a domain met again is not judged again:
    // it must depend on the domain alone.
    void FlagDomains(std::function<bool(std::string_view)> judge);

private:
    struct Lists;
    std::unique_ptr<Lists> m_lists;
    CleanedLine m_result;
};

// Appends the audit row of `text` after its number and its comma: the text, what was written,
// the action and the reason, as the audit file of a pass without separation holds them.
void AppendCleanAuditRow(std::string_view text, const CleanedLine& result, std::string& row);

// The cleaning of one text at a time with the run's separation of role addresses and throwaway
// domains, as the table form of clean works each row's address field. Not for use from several
// threads at once.
class SeparatingCleaner {
public:
    // Where an address goes: the clean file, the roles file, the throwaway-domain file.
    enum class Output { Clean, Roles, Disposable };

    explicit SeparatingCleaner(const CleanOptions& options);
    ~SeparatingCleaner();
    SeparatingCleaner(const SeparatingCleaner&) = delete;
    SeparatingCleaner& operator=(const SeparatingCleaner&) = delete;

    // Cleans `text` and calls `output(where, address)` for each address of an accepted text, in
    // order. Gives the verdict, valid until the next call, and in `audit` the audit row's fields
    // after the row's number and its comma, as the plain clean writes a line's (empty when the
    // text is not audited: kept as read and nothing taken out).
    const CleanedLine& Clean(std::string_view text, const std::function<void(Output, std::string_view)>& output,
                             std::string& audit);

private:
    struct Lists;
    std::unique_ptr<Lists> m_lists;
    AddressCleaner m_cleaner;
};

}  // namespace quillmere
