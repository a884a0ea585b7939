#include "processing/commands/address_correction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "processing/files/line_file.h"
#include "processing/files/output_set.h"
#include "processing/text/byte_scan.h"
#include "processing/text/primitives.h"

namespace quillmere {

namespace {

// Separators next to the "@", replaced by "@" in this order, one pass each.
constexpr std::array<std::string_view, 8> kCollapsePatterns{"@@@", "@@", "@.", "@-", "@_", ".@", "-@", "_@"};

// Runs cut from the local part and from the domain part (see `CutRuns`), longest first, grouped
// by separator. Every run of a group holds the group's two-byte run, so a group whose two-byte
// run is absent cannot cut anything.
struct RunGroup {
    std::string_view pair;
    std::array<std::string_view, 5> runs;
    std::size_t count;
};
constexpr std::array<RunGroup, 3> kLocalRuns{{
    {"..", {"......", ".....", "....", "...", ".."}, 5},
    {"--", {"------", "-----", "----", "---", "--"}, 5},
    {"__", {"____", "___", "__"}, 3},
}};
constexpr std::array<RunGroup, 3> kDomainRuns{{
    {"..", {"......", ".....", "....", "...", ".."}, 5},
    {"--", {"----", "---", "--"}, 3},
    {"__", {"____", "___", "__"}, 3},
}};

// A suffix of at most eight bytes, also packed into one word so that a domain part can be
// compared with it in one step.
struct Suffix {
    std::string_view text;
    std::uint64_t word;
    std::uint64_t mask;
    std::uint64_t lead;  // the byte after the dot, as a bit of `LeadBit`
};

// A bit for the byte after a dot: a suffix whose bit no dot of a domain part has cannot occur in it.
constexpr std::uint64_t LeadBit(char c) {
    return 1ULL << (static_cast<unsigned char>(c) & 63);
}

constexpr Suffix MakeSuffix(std::string_view text) {
    return {text, PackBytes(text), text.size() >= 8 ? ~0ULL : (1ULL << (8 * text.size())) - 1, LeadBit(text[1])};
}

constexpr std::array<Suffix, 5> kSecondLevelSuffixes{
    MakeSuffix(".com.cn"), MakeSuffix(".net.cn"), MakeSuffix(".org.cn"), MakeSuffix(".edu.cn"), MakeSuffix(".gov.cn")};
constexpr std::array<Suffix, 8> kTwoLetterFirstCut{MakeSuffix(".cn"), MakeSuffix(".tv"), MakeSuffix(".gs"),
                                                   MakeSuffix(".hk"), MakeSuffix(".tw"), MakeSuffix(".jp"),
                                                   MakeSuffix(".cc"), MakeSuffix(".sg")};
// In the second cut's own order (".jp" last), as its rule has it; the cut keeps the earliest suffix either way.
constexpr std::array<Suffix, 8> kTwoLetterSecondCut{MakeSuffix(".cn"), MakeSuffix(".tv"), MakeSuffix(".gs"),
                                                    MakeSuffix(".hk"), MakeSuffix(".tw"), MakeSuffix(".cc"),
                                                    MakeSuffix(".sg"), MakeSuffix(".jp")};
// Each suffix with the suffix-and-dot whose presence anywhere blocks its cut.
struct GuardedSuffix {
    Suffix suffix;
    Suffix withDot;
};
constexpr GuardedSuffix Guarded(std::string_view text, std::string_view withDot) {
    return {MakeSuffix(text), MakeSuffix(withDot)};
}
constexpr std::array<GuardedSuffix, 6> kThreeLetter{Guarded(".com", ".com."), Guarded(".net", ".net."),
                                                    Guarded(".org", ".org."), Guarded(".edu", ".edu."),
                                                    Guarded(".gov", ".gov."), Guarded(".biz", ".biz.")};
constexpr std::array<GuardedSuffix, 2> kFourLetter{Guarded(".info", ".info."), Guarded(".name", ".name.")};

constexpr TextPos kPartLimit = 255;

bool IsSeparator(char c) {
    return c == '.' || c == '-' || c == '_';
}

TextPos Length(std::string_view s) {
    return static_cast<TextPos>(s.size());
}

// Where the dots of a domain part stand. Every suffix begins with ".", so it can only occur at a
// dot; and the cuts below only ever shorten the domain part from its end, so the positions found
// once stay valid for every later search (those past the current end are skipped).
class DotIndex {
public:
    explicit DotIndex(std::string_view domain) {
        for (std::size_t i = 0; i < domain.size(); ++i) {
            if (domain[i] == '.') {
                m_at[m_count] = static_cast<std::uint16_t>(i);
                m_word[m_count] = PackBytes(domain.substr(i));
                m_leads |= LeadBit(static_cast<char>(m_word[m_count] >> 8));
                ++m_count;
            }
        }
    }

    // FindText(suffix, d) for a suffix that begins with "." and a prefix d of the indexed text.
    TextPos Find(const Suffix& suffix, std::string_view d) const {
        if ((m_leads & suffix.lead) == 0) {
            return 0;
        }
        for (std::size_t k = 0; k < m_count; ++k) {
            const std::size_t at = m_at[k];
            if (at + suffix.text.size() > d.size()) {
                break;
            }
            if ((m_word[k] & suffix.mask) == suffix.word) {
                return static_cast<TextPos>(at) + 1;
            }
        }
        return 0;
    }

private:
    std::array<std::uint16_t, 256> m_at;    // a domain part holds at most 255 bytes
    std::array<std::uint64_t, 256> m_word;  // the eight bytes from each dot on, zero past the end
    std::size_t m_count = 0;
    std::uint64_t m_leads = 0;  // the `LeadBit`s of the bytes after the dots
};

// Cuts after a known suffix when the domain part has none at its end.
std::string_view FirstSuffixCut(std::string_view d, const DotIndex& dots) {
    bool secondLevel = false;
    for (const auto s : kSecondLevelSuffixes) {
        const TextPos p = dots.Find(s, d);
        if (p >= 2) {
            d = SubText(d, 1, p + 6);
            secondLevel = true;
        }
    }
    if (secondLevel) {
        return d;
    }
    for (const auto s : kTwoLetterFirstCut) {
        const TextPos p = dots.Find(s, d);
        if (p >= 2) {
            d = SubText(d, 1, p + 2);
        }
    }
    for (const auto& [s, withDot] : kThreeLetter) {
        const TextPos p = dots.Find(s, d);
        if (p >= 2 && dots.Find(withDot, d) == 0) {
            d = SubText(d, 1, p + 3);
        }
    }
    for (const auto& [s, withDot] : kFourLetter) {
        const TextPos p = dots.Find(s, d);
        if (p >= 2 && dots.Find(withDot, d) == 0) {
            d = SubText(d, 1, p + 4);
        }
    }
    return d;
}

// Cuts what follows the first three- or two-letter suffix, even one that begins the domain part.
std::string_view SecondSuffixCut(std::string_view d, const DotIndex& dots) {
    for (const auto& [s, withDot] : kThreeLetter) {
        const TextPos p = dots.Find(s, d);
        if (p >= 1 && dots.Find(withDot, d) == 0 && p != Length(d) - 3) {
            d = SubText(d, 1, p + 3);
        }
    }
    for (const auto s : kTwoLetterSecondCut) {
        const TextPos p = dots.Find(s, d);
        if (p >= 1 && p != Length(d) - 2 && SubText(d, p + 3, 1) != ".") {
            d = SubText(d, 1, p + 2);
        }
    }
    return d;
}

// What one look at every two neighbouring bytes of a line tells: whether some "@" has "@", ".",
// "-" or "_" beside it (exactly when one of the collapse patterns occurs), and whether two equal
// separators stand side by side anywhere (without that, no part of the line has a run to cut).
struct PairScan {
    bool collapse = false;
    bool doubled = false;
};

PairScan ScanPairs(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i atPattern = _mm_set1_epi8('@');
    const __m128i dotPattern = _mm_set1_epi8('.');
    const __m128i dashPattern = _mm_set1_epi8('-');
    const __m128i underscorePattern = _mm_set1_epi8('_');
    const auto separators = [&](__m128i bytes) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, dotPattern), _mm_cmpeq_epi8(bytes, dashPattern)),
                            _mm_cmpeq_epi8(bytes, underscorePattern));
    };
    int collapse = 0;
    int doubled = 0;
    // The pairs whose second byte is one of the sixteen at `q`: bit i of each mask stands for
    // the pair q[i - 1], q[i].
    const auto scanSixteen = [&](const char* q) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 1));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i firstAt = _mm_cmpeq_epi8(first, atPattern);
        const __m128i secondAt = _mm_cmpeq_epi8(second, atPattern);
        const __m128i secondSeparator = separators(second);
        collapse |= _mm_movemask_epi8(_mm_or_si128(_mm_and_si128(firstAt, _mm_or_si128(secondAt, secondSeparator)),
                                                   _mm_and_si128(secondAt, separators(first))));
        doubled |= _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, second), secondSeparator));
    };
    if (n >= 17) {
        std::size_t j = 1;  // the second byte of the first pair of the step
        for (; j + 16 <= n; j += 16) {
            scanSixteen(p + j);
        }
        if (j < n) {
            scanSixteen(p + n - 16);  // again over some pairs: no harm
        }
    } else if (n >= 2) {
        // Padded with zeros, which make no pair of either kind.
        std::array<char, 32> padded{};
        std::memcpy(padded.data(), p, n);
        scanSixteen(padded.data() + 1);
    }
    return {collapse != 0, doubled != 0};
#else
    PairScan scan;
    for (std::size_t j = 1; j < n; ++j) {
        const char first = p[j - 1];
        const char second = p[j];
        scan.collapse = scan.collapse || (first == '@' && (second == '@' || IsSeparator(second))) ||
                        (second == '@' && IsSeparator(first));
        scan.doubled = scan.doubled || (first == second && IsSeparator(second));
    }
    return scan;
#endif
}

// True when `text` holds two equal separators in a row: only then can a run be cut.
bool HasDoubledSeparator(std::string_view text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == text[i - 1] && IsSeparator(text[i])) {
            return true;
        }
    }
    return false;
}

// Which side of a cut run a part keeps.
enum class KeepSide {
    AfterRun,   // the local part: what follows the run
    BeforeRun,  // the domain part: what precedes it
};

// Cuts each run of `groups` found in `part`, in order, keeping the side `keep` says, then the
// separators left at the end the cuts moved from (the front of the local part, the back of the
// domain part). The local part is also cut to its first 255 bytes wherever it is cut.
std::string_view CutRuns(std::string_view part, const std::array<RunGroup, 3>& groups, KeepSide keep,
                         RunsPossible runs) {
    if (runs == RunsPossible::Maybe && HasDoubledSeparator(part)) {
        for (const auto& group : groups) {
            if (FindText(group.pair, part) == 0) {
                continue;
            }
            for (std::size_t i = 0; i < group.count; ++i) {
                const TextPos q = FindText(group.runs[i], part);
                if (q >= 1) {
                    part = keep == KeepSide::AfterRun ? SubText(part, q + Length(group.runs[i]), kPartLimit)
                                                      : SubText(part, 1, q - 1);
                }
            }
        }
    }
    if (keep == KeepSide::AfterRun) {
        while (!part.empty() && IsSeparator(part.front())) {
            part = SubText(part, 2, kPartLimit);
        }
    } else {
        while (!part.empty() && IsSeparator(part.back())) {
            part.remove_suffix(1);
        }
    }
    return part;
}

// The least length in [from, below) that `lengths` holds (bit k % 64 of word k / 64 stands for
// length k), or `below` when it holds none.
std::size_t NextLength(const std::array<std::uint64_t, 4>& lengths, std::size_t from, std::size_t below) {
    for (std::size_t word = from / 64; word < lengths.size() && word * 64 < below; ++word) {
        std::uint64_t bits = lengths[word];
        if (word == from / 64) {
            bits &= ~0ULL << (from % 64);
        }
        if (bits != 0) {
            return std::min(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)), below);
        }
    }
    return below;
}

}  // namespace

bool HasKnownSuffix(std::string_view domain, const SuffixTexts& suffixes) {
    const TextPos n = Length(domain);
    return FindText(SubText(domain, n - 2, 3), suffixes.two) != 0 ||
           FindText(SubText(domain, n - 3, 4), suffixes.three) != 0 ||
           FindText(SubText(domain, n - 4, 5), suffixes.four) != 0;
}

void KnownSuffixes::PieceSet::Build(const std::vector<std::uint64_t>& pieces) {
    std::size_t capacity = 16;
    int bits = 4;
    while (capacity < pieces.size() * 2) {
        capacity *= 2;
        ++bits;
    }
    shift = 64 - bits;
    places.assign(capacity, 0);
    for (const std::uint64_t piece : pieces) {
        std::size_t i = (piece * 0x9e3779b97f4a7c15ULL) >> shift;
        while (places[i] != 0 && places[i] != piece) {
            i = (i + 1) & (capacity - 1);
        }
        places[i] = piece;
    }
}

bool KnownSuffixes::PieceSet::Contains(std::uint64_t piece) const {
    for (std::size_t i = (piece * 0x9e3779b97f4a7c15ULL) >> shift;; i = (i + 1) & (places.size() - 1)) {
        if (places[i] == piece) {
            return true;
        }
        if (places[i] == 0) {
            return false;
        }
    }
}

KnownSuffixes::KnownSuffixes(const SuffixTexts& suffixes) {
    const std::string_view texts[3] = {suffixes.two, suffixes.three, suffixes.four};
    for (std::size_t t = 0; t < 3; ++t) {
        const std::size_t longest = t + 3;
        std::vector<std::uint64_t> pieces;
        for (std::size_t begin = 0; begin < texts[t].size(); ++begin) {
            for (std::size_t length = 1; length <= longest && begin + length <= texts[t].size(); ++length) {
                pieces.push_back(PackShortText(texts[t].substr(begin, length)));
            }
        }
        m_pieces[t].Build(pieces);
    }
}

bool KnownSuffixes::Has(std::string_view domain) const {
    if (domain.size() >= 8) {
        // The last eight bytes in one load; the last k bytes are its top k.
        std::uint64_t last = 0;
        std::memcpy(&last, domain.data() + domain.size() - 8, 8);
        if constexpr (std::endian::native == std::endian::little) {
            for (std::size_t t = 0; t < 3; ++t) {
                const std::size_t width = t + 3;
                if (m_pieces[t].Contains(last >> (8 * (8 - width)) | static_cast<std::uint64_t>(width) << 56)) {
                    return true;
                }
            }
            return false;
        }
    }
    const TextPos n = Length(domain);
    for (std::size_t t = 0; t < 3; ++t) {
        const auto width = static_cast<TextPos>(t + 3);
        const std::string_view tail = SubText(domain, n - width + 1, width);
        if (!tail.empty() && m_pieces[t].Contains(PackShortText(tail))) {
            return true;
        }
    }
    return false;
}

AddressCorrector::AddressCorrector(const std::vector<std::string>& commonDomains, const SuffixTexts& suffixes)
    : m_known(suffixes) {
    auto index = std::make_shared<EntryIndex>(commonDomains.size());
    // Each distinct entry gets a number; its places are then laid out by number, in list order.
    std::vector<std::uint32_t> idAt(commonDomains.size(), DomainTable::kNone);
    std::vector<std::uint32_t> counts;
    for (std::size_t i = 0; i < commonDomains.size(); ++i) {
        const std::string& entry = commonDomains[i];
        if (entry.empty() || entry.size() > static_cast<std::size_t>(kPartLimit)) {
            continue;  // an empty entry never matches, nor one longer than any domain part
        }
        if (index->ids.Insert(entry, static_cast<std::uint32_t>(counts.size()))) {
            counts.push_back(0);
            index->lengths[static_cast<unsigned char>(entry[0])][entry.size() / 64] |= 1ULL << (entry.size() % 64);
        }
        idAt[i] = index->ids.Find(entry);
        ++counts[idAt[i]];
    }
    index->placesFrom.assign(counts.size() + 1, 0);
    for (std::size_t id = 0; id < counts.size(); ++id) {
        index->placesFrom[id + 1] = index->placesFrom[id] + counts[id];
    }
    index->places.resize(index->placesFrom.back());
    std::vector<std::uint32_t> filled(index->placesFrom.begin(), index->placesFrom.end() - 1);
    for (std::size_t i = 0; i < commonDomains.size(); ++i) {
        if (idAt[i] != DomainTable::kNone) {
            index->places[filled[idAt[i]]++] = static_cast<std::uint32_t>(i);
        }
    }
    m_index = std::move(index);
}

// The list's entries are tried in list order, and each one that begins the domain part, and
// is not followed by "." anywhere in it, cuts the part to itself. The part only ever becomes a
// prefix of itself, so the entries that can act are the prefixes of the part as it came; and
// while the part stays the same, the next one to act is the one of those that stands first in
// the list after the last cut. An entry equal to the whole part changes nothing.
std::string_view AddressCorrector::CommonDomainCut(std::string_view domain) const {
    if (domain.empty()) {
        return domain;
    }
    const EntryIndex& index = *m_index;
    const auto& lengths = index.lengths[static_cast<unsigned char>(domain[0])];
    std::int64_t after = -1;  // the list place of the last cut
    for (;;) {
        std::uint32_t nextPlace = UINT32_MAX;
        std::size_t nextLength = 0;
        for (std::size_t length = NextLength(lengths, 1, domain.size()); length < domain.size();
             length = NextLength(lengths, length + 1, domain.size())) {
            const std::string_view prefix = domain.substr(0, length);
            const std::uint32_t id = index.ids.Find(prefix);
            if (id == DomainTable::kNone) {
                continue;
            }
            // The entry followed by "." anywhere in the part blocks its cut.
            bool blocked = false;
            for (std::size_t at = 0; at + length < domain.size() && !blocked; ++at) {
                blocked = domain[at + length] == '.' && domain.compare(at, length, prefix) == 0;
            }
            if (blocked) {
                continue;
            }
            const auto first = index.places.begin() + index.placesFrom[id];
            const auto last = index.places.begin() + index.placesFrom[id + 1];
            const auto place = std::upper_bound(first, last, after, [](std::int64_t value, std::uint32_t p) {
                return value < static_cast<std::int64_t>(p);
            });
            if (place != last && *place < nextPlace) {
                nextPlace = *place;
                nextLength = length;
            }
        }
        if (nextLength == 0) {
            return domain;
        }
        domain = domain.substr(0, nextLength);
        after = nextPlace;
    }
}

Verdict AddressCorrector::Correct(std::string_view line, std::string& out) {
    m_lowered.assign(line);
    LowerAsciiInPlace(m_lowered);
    return CorrectLowered(m_lowered, out);
}

AddressCorrector::RepairedDomain AddressCorrector::RepairDomain(std::string_view domain, RunsPossible runs) const {
    domain = CutRuns(domain, kDomainRuns, KeepSide::BeforeRun, runs);
    const DotIndex dots(domain);
    if (!m_known.Has(domain)) {
        domain = FirstSuffixCut(domain, dots);
    }

    domain = CommonDomainCut(domain);

    domain = SecondSuffixCut(domain, dots);
    // Every step above only shortens the part from its end.
    return {static_cast<std::uint16_t>(domain.size()), m_known.Has(domain)};
}

Verdict AddressCorrector::CorrectLowered(std::string_view line, std::string& out) {
    std::string_view written;
    const Verdict verdict = RepairLowered(line, written);
    out.assign(written);
    return verdict;
}

Verdict AddressCorrector::RepairLowered(std::string_view line, std::string_view& written) {
    // Trimming after lower-casing is the same as before: the bytes trimmed are no letters. Most
    // lines have nothing to trim, which their two ends show.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::string_view text = line.empty() || blank(line.front()) || blank(line.back()) ? TrimText(line) : line;
    const PairScan pairs = ScanPairs(text);
    RunsPossible runs = pairs.doubled ? RunsPossible::Maybe : RunsPossible::No;

    // Collapse the separators next to the "@", one single pass per pattern, in order.
    if (pairs.collapse) {
        m_line.assign(text);
        for (const auto pattern : kCollapsePatterns) {
            if (m_line.find(pattern) != std::string::npos) {
                ReplaceAllInto(m_line, pattern, "@", m_scratch);
                m_line.swap(m_scratch);
            }
        }
        text = m_line;
        runs = RunsPossible::Maybe;  // the collapse may have brought separators together
    }

    // Split at the first "@"; the domain part keeps at most 255 bytes.
    const char* end = text.data() + text.size();
    const char* atByte = FindByte(text.data(), end, '@');
    const TextPos at = atByte == end ? 0 : static_cast<TextPos>(atByte - text.data()) + 1;
    std::string_view local = SubText(text, 1, at - 1);
    std::string_view domain = SubText(text, at + 1, kPartLimit);

    local = CutRuns(local, kLocalRuns, KeepSide::AfterRun, runs);

    // Everything done to the domain part depends on that part alone, and a list repeats its
    // domains again and again: the repairs of recent domain parts are remembered.
    CacheSlot& slot = m_cache[ShortTextHash(domain.data(), domain.size()) & (m_cache.size() - 1)];
    if (!slot.used || slot.key != domain) {
        const RepairedDomain repaired = RepairDomain(domain, runs);
        slot.key.assign(domain);
        slot.length = repaired.length;
        slot.known = repaired.known;
        slot.used = true;
    }
    domain = domain.substr(0, slot.length);

    const bool accepted = slot.known && Length(local) <= 20 && Length(domain) <= 30;

    // Where the two parts still stand on either side of the "@" they were split at, the line
    // to write is that stretch of the text as it is; otherwise it is put together.
    if (at >= 1 && local.data() + local.size() == atByte && domain.data() == atByte + 1) {
        written = std::string_view(local.data(), local.size() + 1 + domain.size());
    } else {
        m_written.assign(local);
        m_written += '@';
        m_written.append(domain);
        written = m_written;
    }
    return accepted ? Verdict::Accepted : Verdict::Rejected;
}

Correction CorrectAddress(std::string_view line, const std::vector<std::string>& commonDomains,
                          const SuffixTexts& suffixes) {
    AddressCorrector corrector(commonDomains, suffixes);
    Correction result{Verdict::Rejected, {}};
    result.verdict = corrector.Correct(line, result.line);
    return result;
}

PassCounts AddressCorrection(const PassFiles& files, const std::vector<std::string>& commonDomains,
                             const SuffixTexts& suffixes, const std::function<void()>& afterOpen, unsigned threads) {
    // One corrector for each thread: it remembers the repairs of recent domain parts.
    const AddressCorrector prepared(commonDomains, suffixes);
    return ParallelBatchPass(
        files,
        [&] {
            return [corrector = prepared](std::string_view lowered) mutable {
                std::string_view written;
                const Verdict verdict = corrector.RepairLowered(lowered, written);
                return StepResult{verdict, written};
            };
        },
        LoopForm::ReadFirst, afterOpen, LineRule::DosText, ReadCase::LowerAscii, threads);
}

}  // namespace quillmere

namespace quillmere {

PassCounts AuditedAddressCorrection(const PassFiles& files, const std::vector<std::string>& commonDomains,
                                    const SuffixTexts& suffixes, const std::string& audit,
                                    const std::function<void()>& afterOpen) {
    AddressCorrector corrector(commonDomains, suffixes);
    // On one thread, so that the audit's rows come in input order.
    LinePass pass(files, LineRule::DosText, ReadCase::AsIs);
    LineWriter auditFile(pass.Outputs(), audit);
    auditFile.WriteLine("line,before,after,action,reason");
    if (afterOpen) {
        afterOpen();
    }
    std::string written, row;
    pass.Run(
        [&](std::string_view line) {
            const Verdict verdict = corrector.Correct(line, written);
            if (written != line) {
                row = DecimalText(pass.Counts().total);
                row += ',';
                row += CsvField(line);
                row += ',';
                row += CsvField(written);
                row += ",changed,";
                auditFile.WriteLine(row);
            }
            return StepResult{verdict, written};
        },
        LoopForm::ReadFirst);  // as the correction runs: an empty input gives one line
    pass.Close();
    auditFile.Close();
    return pass.Commit();
}

}  // namespace quillmere
