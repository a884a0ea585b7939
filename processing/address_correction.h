// The address correction: repairs the typing faults common in collected addresses
// (separators around the "@", runs of dots, dashes and underscores, stray separators at the
// ends, garbage after a known suffix or a common mailbox domain) and sorts the repaired
// addresses into acceptable ones and the rest.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_pass.h"
#include "builtin_lists.h"

namespace quillmere {

// The three "#"-joined suffix texts: two-, three- and four-letter suffixes.
struct SuffixTexts {
    std::string two{kBuiltinSuffixText2};
    std::string three{kBuiltinSuffixText3};
    std::string four{kBuiltinSuffixText4};
};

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
    static std::uint64_t Pack(std::string_view piece);
    std::array<PieceSet, 3> m_pieces;  // pieces of the two-, three- and four-letter text
};

// One repaired line and its verdict.
struct Correction {
    Verdict verdict;
    std::string line;  // local part, "@", domain part
};

// The correction prepared once from its lists, with buffers that a pass reuses for every line.
class AddressCorrector {
public:
    AddressCorrector(const std::vector<std::string>& commonDomains, const SuffixTexts& suffixes);

    // Repairs `line` into `out` (local part, "@", domain part) and gives the verdict.
    Verdict Correct(std::string_view line, std::string& out);
    // The same for a line whose letters are lower-cased already.
    Verdict CorrectLowered(std::string_view line, std::string& out);

private:
    struct Entry {
        std::string text;
        std::string withDot;  // the entry followed by ".", whose presence blocks the cut
    };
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
    RepairedDomain RepairDomain(std::string_view domain) const;

    KnownSuffixes m_known;
    std::vector<Entry> m_domains;                                   // non-empty entries, in list order
    std::array<std::vector<std::size_t>, 256> m_byFirstByte;        // entry indexes by first byte, in order
    std::vector<CacheSlot> m_cache = std::vector<CacheSlot>(4096);  // by hash of the domain part
    std::string m_lowered;
    std::string m_line;
    std::string m_scratch;
};

// Repairs one line as read. No failure: every line gives exactly one written line.
Correction CorrectAddress(std::string_view line, const std::vector<std::string>& commonDomains,
                          const SuffixTexts& suffixes);

// Runs the correction over `files` with the read-first loop, so an empty input gives one
// line "@". `afterOpen` runs once the three files are open (the window empties its count
// panels there).
PassCounts AddressCorrection(const PassFiles& files, const std::vector<std::string>& commonDomains,
                             const SuffixTexts& suffixes, const std::function<void()>& afterOpen = {});

}  // namespace quillmere

namespace quillmere {

// The correction as `AddressCorrection` runs it (same files, bytes and counts), which also
// writes `audit`: a CSV file with a row "line,before,after,changed," for every line whose
// written text differs from the line as read. The audit is one more output of the run.
PassCounts AuditedAddressCorrection(const PassFiles& files, const std::vector<std::string>& commonDomains,
                                    const SuffixTexts& suffixes, const std::string& audit,
                                    const std::function<void()>& afterOpen = {});

}  // namespace quillmere
