// The address correction: repairs the typing faults common in collected addresses
// (separators around the "@", runs of dots, dashes and underscores, stray separators at the
// ends, garbage after a known suffix or a common mailbox domain) and sorts the repaired
// addresses into acceptable ones and the rest.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "processing/commands/batch_pass.h"
#include "processing/commands/domain_table.h"
#include "processing/settings/suffix_texts.h"

namespace quillmere {

// True when the last three, four or five bytes of `domain` occur anywhere in the two-,
// three- or four-letter text respectively (case counts; an empty domain never has one).
bool HasKnownSuffix(std::string_view domain, const SuffixTexts& suffixes);

// `HasKnownSuffix` prepared once for a set of suffix texts: every piece of one to five bytes
// that occurs in a text is kept, so a test is a look-up instead of three searches.
class KnownSuffixes {
public:
    explicit KnownSuffixes(const SuffixTexts& suffixes);
    bool Has(std::string_view domain) const;

private:
    // A set of packed pieces: open addressing, 0 marks a free place (no piece packs to 0).
    struct PieceSet {
        std::vector<std::uint64_t> places;
        int shift = 64;
        void Build(const std::vector<std::uint64_t>& pieces);
        bool Contains(std::uint64_t piece) const;
    };
    std::array<PieceSet, 3> m_pieces;  // pieces of the two-, three- and four-letter text
};

// One repaired line and its verdict.
struct Correction {
    Verdict verdict;
    std::string line;  // local part, "@", domain part
};

// Whether a part of a line may hold a run of separators to cut: `No` when the whole line was
// seen to have no two equal separators side by side.
enum class RunsPossible { Maybe, No };

// The correction prepared once from its lists, with buffers that a pass reuses for every line.
class AddressCorrector {
public:
    AddressCorrector(const std::vector<std::string>& commonDomains, const SuffixTexts& suffixes);

    // Repairs `line` into `out` (local part, "@", domain part) and gives the verdict.
    Verdict Correct(std::string_view line, std::string& out);
    // The same for a line whose letters are lower-cased already.
    Verdict CorrectLowered(std::string_view line, std::string& out);
    // The same, giving the repaired line as a view: into `line` where the line as written is a
    // stretch of it, else into the corrector's own buffer; valid until the next call or until
    // `line` goes.
    Verdict RepairLowered(std::string_view line, std::string_view& written);

private:
    // What the repairs make of a domain part: how much of it stays, and whether that has a
    // known suffix.
    struct RepairedDomain {
        std::uint16_t length;
        bool known;
    };
    struct CacheSlot {
        std::string key;
        std::uint16_t length = 0;
        bool known = false;
        bool used = false;
    };
    RepairedDomain RepairDomain(std::string_view domain, RunsPossible runs) const;
    std::string_view CommonDomainCut(std::string_view domain) const;

    KnownSuffixes m_known;
    // The common-domain entries that can ever cut (non-empty, at most 255 bytes), each distinct
    // text once with a number, and the places in the list where entry i stands (ascending, in
    // `places`): a cut can only leave a prefix of the domain part, so the cut looks up the
    // part's prefixes instead of walking the list, and costs the same however long the list is.
    struct EntryIndex {
        explicit EntryIndex(std::size_t entries) : ids(entries) {}
        DomainTable ids;
        std::vector<std::uint32_t> placesFrom;  // entry i's places: places[placesFrom[i], placesFrom[i + 1])
        std::vector<std::uint32_t> places;
        // For each first byte, the lengths (bit k: k bytes) of the entries that begin with it: a
        // prefix of another length is never looked up.
        std::array<std::array<std::uint64_t, 4>, 256> lengths{};
    };
    // It never changes once built, so the copies that threads work with share it.
    std::shared_ptr<const EntryIndex> m_index;
    std::vector<CacheSlot> m_cache = std::vector<CacheSlot>(4096);  // by hash of the domain part
    std::string m_lowered;
    std::string m_line;
    std::string m_scratch;
    std::string m_written;
};

// Repairs one line as read. No failure: every line gives exactly one written line.
Correction CorrectAddress(std::string_view line, const std::vector<std::string>& commonDomains,
                          const SuffixTexts& suffixes);

// Runs the correction over `files` with the read-first loop, so an empty input gives one
// line "@", on `threads` threads (0: every core). `afterOpen` runs once the three files are
// open (the window empties its count panels there).
PassCounts AddressCorrection(const PassFiles& files, const std::vector<std::string>& commonDomains,
                             const SuffixTexts& suffixes, const std::function<void()>& afterOpen = {},
                             unsigned threads = 0);

}  // namespace quillmere

namespace quillmere {

// The correction as `AddressCorrection` runs it (same files, bytes and counts), which also
// writes `audit`: a CSV file with a row "line,before,after,changed," for every line whose
// written text differs from the line as read. The audit is one more output of the run.
PassCounts AuditedAddressCorrection(const PassFiles& files, const std::vector<std::string>& commonDomains,
                                    const SuffixTexts& suffixes, const std::string& audit,
                                    const std::function<void()>& afterOpen = {});

}  // namespace quillmere
