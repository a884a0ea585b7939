#include "processing/commands/clean.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "processing/commands/address_kinds.h"
#include "processing/commands/list_toolkit.h"
#include "processing/commands/mailbox_domains.h"
#include "processing/commands/suffix_list.h"
#include "processing/files/line_file.h"
#include "processing/files/output_set.h"
#include "processing/text/byte_scan.h"
#include "processing/text/primitives.h"

namespace quillmere {

namespace {

// The limits mail servers enforce (RFC 5321): local part, domain, one label, the whole path.
constexpr std::size_t kMaxLocal = 64;
constexpr std::size_t kMaxDomain = 253;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxAddress = 254;

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// True when `a` and `b` are exactly one edit apart: one byte added, dropped or changed, or
// two neighbouring bytes swapped.
bool OneEditApart(std::string_view a, std::string_view b) {
    if (a.size() < b.size()) {
        std::swap(a, b);
    }
    if (a.size() - b.size() > 1) {
        return false;
    }
    std::size_t i = 0;
    while (i < b.size() && a[i] == b[i]) {
        ++i;
    }
    if (a.size() != b.size()) {
        return a.substr(i + 1) == b.substr(i);  // one byte of `a` dropped
    }
    if (i == a.size()) {
        return false;  // equal
    }
    if (a.substr(i + 1) == b.substr(i + 1)) {
        return true;  // one byte changed
    }
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
}

// The common domains by the bytes a domain one edit away must share with them. For a domain
// of length L, let h = (L - 3) / 2 (0 when L < 3). If it is one edit from an entry, both share
// their first h bytes or their last h bytes: an edit at position i >= h leaves the first h
// alone; one at i < h leaves the last min(L, entry length) - i - 2 >= h bytes alone (a swap of
// neighbours touches two). An entry is kept under the first and last h bytes of every L one
// edit can give it (its length and one either side), so a query looks at two short lists in
// time that does not depend on the list's length; every candidate is then checked in full.
class TypoIndex {
public:
    explicit TypoIndex(const std::vector<std::string>& domains) : m_domains(domains) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
        for (std::uint32_t id = 0; id < m_domains.size(); ++id) {
            const std::string_view d = m_domains[id];
            for (std::size_t length = d.empty() ? 0 : d.size() - 1; length <= d.size() + 1; ++length) {
                const std::size_t h = Shared(length);
                if (h <= d.size()) {
                    keyed.emplace_back(Key(false, h, d.substr(0, h)), id);
                    keyed.emplace_back(Key(true, h, d.substr(d.size() - h)), id);
                }
            }
        }
        std::sort(keyed.begin(), keyed.end());
        keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
        std::size_t size = 16;
        while (size < 2 * keyed.size()) {
            size *= 2;
        }
        m_shift = 64 - std::countr_zero(size);
        m_places.assign(size, Place{});
        for (std::size_t k = 0; k < keyed.size();) {
            Place place{keyed[k].first, static_cast<std::uint32_t>(m_ids.size()), 0};
            for (; k < keyed.size() && keyed[k].first == place.key; ++k) {
                m_ids.push_back(keyed[k].second);
                ++place.count;
            }
            std::size_t at = place.key >> m_shift;
            while (m_places[at].count != 0) {
                at = (at + 1) & (size - 1);
            }
            m_places[at] = place;
        }
    }

    // The index of the only domain one edit from `domain`; -1 for none or several.
    int Target(std::string_view domain) {
        m_found.clear();
        const std::size_t h = Shared(domain.size());
        for (const std::uint64_t key :
             {Key(false, h, domain.substr(0, h)), Key(true, h, domain.substr(domain.size() - h))}) {
            for (std::size_t at = key >> m_shift; m_places[at].count != 0; at = (at + 1) & (m_places.size() - 1)) {
                if (m_places[at].key != key) {
                    continue;
                }
                for (std::uint32_t k = m_places[at].first; k < m_places[at].first + m_places[at].count; ++k) {
                    const std::uint32_t id = m_ids[k];
                    if (std::find(m_found.begin(), m_found.end(), id) == m_found.end() &&
                        OneEditApart(domain, m_domains[id])) {
                        if (!m_found.empty()) {
                            return -1;
                        }
                        m_found.push_back(id);
                    }
                }
            }
        }
        return m_found.size() == 1 ? static_cast<int>(m_found.front()) : -1;
    }

private:
    struct Place {
        std::uint64_t key = 0;
        std::uint32_t first = 0;  // where its entries begin in m_ids
        std::uint32_t count = 0;  // 0 marks a free place
    };
    static std::size_t Shared(std::size_t length) { return length < 3 ? 0 : (length - 3) / 2; }
    static std::uint64_t Key(bool last, std::size_t h, std::string_view bytes) {
        std::uint64_t key = std::hash<std::string_view>{}(bytes) ^ (h * 0x9E3779B97F4A7C15ULL) ^ (last ? 0x5555 : 0);
        key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ULL;  // spread into the high bits the table uses
        return key ^ (key >> 27);
    }
    const std::vector<std::string>& m_domains;
    std::vector<Place> m_places;
    std::vector<std::uint32_t> m_ids;
    int m_shift = 60;
    std::vector<std::uint32_t> m_found;
};

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

bool IsAsciiOnly(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool StartsWithAce(std::string_view label) {
    return label.size() > 4 && EqualIgnoringAsciiCase(label.substr(0, 4), "xn--");
}

void AddReason(std::string& reasons, std::string_view reason) {
    if (!reasons.empty()) {
        reasons += "; ";
    }
    reasons += reason;
}

// What stood around an address in its line, in the audit's words.
std::string_view SurroundingReason(std::string_view before, std::string_view after) {
    const std::string_view head = TrimText(before);
    const std::string_view tail = TrimText(after);
    if (head.empty() && tail.empty()) {
        return "blanks removed";
    }
    if (head.empty() && !tail.empty() && std::all_of(tail.begin(), tail.end(), [](char c) { return c == '.'; })) {
        return "trailing dot removed";
    }
    if (!head.empty() && head.back() == '<' && !tail.empty() && tail.front() == '>') {
        return TrimText(head.substr(0, head.size() - 1)).empty() ? "angle brackets removed" : "display name removed";
    }
    if (head.size() >= 7 && EqualIgnoringAsciiCase(head.substr(head.size() - 7), "mailto:")) {
        return "mailto: removed";
    }
    const auto quotesOnly = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c == '"' || c == '\'' || IsBlank(c); });
    };
    if (quotesOnly(head) && quotesOnly(tail)) {
        return "quotes removed";
    }
    if (head.empty() && std::all_of(tail.begin(), tail.end(), [](char c) {
            return std::string_view(".,;:!?)]}>'\"").find(c) != std::string_view::npos || IsBlank(c);
        })) {
        return "trailing punctuation removed";
    }
    return "text around the address removed";
}

struct DomainVerdict {
    int typoTarget = -1;  // the index of the common domain it is a typo of; -1 for none
    int endingFix = -1;   // the index of the common ending its unknown ending is a slip of; -1 for none
    bool realSuffix = false;
    bool flagged = false;  // the judge's word on the domain as the address will hold it
};

// The endings a slip of an unknown ending is taken for, on any domain.
constexpr std::string_view kCommonEndings[] = {"com", "net", "org"};

// The endings that name no place on the public Internet (RFC 6761, 6762, 7686, the .arpa
// infrastructure and the name many systems give themselves): no mailbox lives there.
constexpr std::string_view kSpecialUseEndings[] = {"arpa", "onion",   "local",   "localhost",
                                                   "test", "example", "invalid", "localdomain"};

// True when keys `a` and `b` touch on a QWERTY keyboard, the digits' row included: each row
// sits half a key right of the one above, so (row, column) touches its row's columns either
// side, columns c and c + 1 above and c - 1 and c below.
bool KeyboardNeighbours(char a, char b) {
    static constexpr std::string_view kRows[] = {"1234567890-", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const auto place = [](char c) -> std::pair<int, int> {
        for (int row = 0; row < 4; ++row) {
            if (const std::size_t column = kRows[row].find(c); column != std::string_view::npos) {
                return {row, static_cast<int>(column)};
            }
        }
        return {-9, -9};
    };
    const auto [ra, ca] = place(a);
    const auto [rb, cb] = place(b);
    if (ra < 0 || rb < 0) {
        return false;
    }
    if (ra == rb) {
        return ca - cb == 1 || cb - ca == 1;
    }
    const int up = ra < rb ? ca : cb;  // the column in the upper row
    const int down = ra < rb ? cb : ca;
    return (ra - rb == 1 || rb - ra == 1) && (up == down || up == down + 1);
}

// Where and how `typed` differs from `target`, one edit apart: `at` is the place in `target`.
struct Edit {
    enum Kind { Changed, Added, Dropped, Swapped } kind = Changed;
    std::size_t at = 0;
};
Edit EditBetween(std::string_view typed, std::string_view target) {
    std::size_t i = 0;
    while (i < typed.size() && i < target.size() && typed[i] == target[i]) {
        ++i;
    }
    if (typed.size() > target.size()) {
        return {Edit::Added, i};
    }
    if (typed.size() < target.size()) {
        return {Edit::Dropped, i};
    }
    return {typed.substr(i + 1) == target.substr(i + 1) ? Edit::Changed : Edit::Swapped, i};
}

// True when the edit that makes `typed` of `target` is a slip of the fingers: a key pressed
// for one beside it, a key pressed twice or beside the one meant, a key missed, two keys swapped.
bool IsKeyboardSlip(std::string_view typed, std::string_view target, const Edit& edit) {
    if (edit.kind == Edit::Changed) {
        return KeyboardNeighbours(typed[edit.at], target[edit.at]);
    }
    if (edit.kind == Edit::Added) {
        const char extra = typed[edit.at];
        const auto near = [&](std::size_t i) {
            return i < typed.size() && (typed[i] == extra || KeyboardNeighbours(typed[i], extra));
        };
        return near(edit.at + 1) || (edit.at > 0 && near(edit.at - 1));
    }
    return true;
}

// The common ending that `ending` is one slip from, if exactly one; -1 otherwise.
int EndingSlipTarget(std::string_view ending) {
    int found = -1;
    for (int i = 0; i < static_cast<int>(std::size(kCommonEndings)); ++i) {
        const std::string_view common = kCommonEndings[i];
        if (OneEditApart(ending, common) && IsKeyboardSlip(ending, common, EditBetween(ending, common))) {
            if (found >= 0) {
                return -1;
            }
            found = i;
        }
    }
    return found;
}

bool IsSpecialUseEnding(std::string_view ending) {
    return std::find(std::begin(kSpecialUseEndings), std::end(kSpecialUseEndings), ending) !=
           std::end(kSpecialUseEndings);
}

// Makes `r` the verdict that rejects its line for `why`; gives false, for a step to return.
bool Reject(CleanedLine& r, std::string_view why) {
    r.clean = false;
    r.address.clear();
    r.reason.assign(why);
    r.beyondCase = false;
    r.typo = false;
    return false;
}

// Copies `line` to `w` without the separators around its "@"s; true when that changed anything.
// `dropped` is the first ".", "-" or "_" dropped after an "@" (0 for none): those may begin a
// domain that was cut, so the result stands only when it is a mailbox domain known by name.
bool CopyWithoutSeparatorsAroundAt(std::string_view line, std::string& w, char& dropped) {
    dropped = 0;
    // Blanks and separators beside an "@", doubled "@" and the full-width "＠": never part of an
    // address. One pass that copies the line, so that a line of many "@" stays linear.
    w.clear();
    bool repaired = false;
    // Before an "@" only blanks and dots go: a comma, colon or semicolon more likely ends the
    // text before it ("mailto:@example.com" is no address of "mailto").
    const auto isBefore = [](char c) { return IsBlank(c) || c == '.'; };
    const auto isAfter = [](char c) {
        return IsBlank(c) || std::string_view("@.,;:_-").find(c) != std::string_view::npos;
    };
    constexpr std::string_view kWideAt = "\xEF\xBC\xA0";
    for (std::size_t i = 0; i < line.size();) {
        const bool wide = line.substr(i, kWideAt.size()) == kWideAt;
        if (line[i] != '@' && !wide) {
            w += line[i++];
            continue;
        }
        const std::size_t kept = w.size();
        while (!w.empty() && isBefore(w.back())) {
            w.pop_back();
        }
        w += '@';
        const std::size_t from = i + (wide ? kWideAt.size() : 1);
        i = from;
        while (i < line.size() && (isAfter(line[i]) || line.substr(i, kWideAt.size()) == kWideAt)) {
            if (dropped == 0 && (line[i] == '.' || line[i] == '-' || line[i] == '_')) {
                dropped = line[i];
            }
            i += line[i] == '@' || isAfter(line[i]) ? 1 : kWideAt.size();
        }
        repaired = repaired || wide || kept != w.size() - 1 || i != from;
    }
    return repaired;
}

// Rejects a local part that mail servers refuse: too long, or with an empty dot-separated part.
bool CheckLocalPart(std::string_view local, CleanedLine& r) {
    if (local.size() > kMaxLocal) {
        return Reject(r, "local part longer than 64");
    }
    if (local.find("..") != std::string_view::npos) {
        return Reject(r, "two dots in a row in the local part");
    }
    return true;
}

// Whether any byte of `text` is not ASCII, eight bytes at a time.
bool HasHighByte(std::string_view text) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        any |= word;
    }
    for (; i < text.size(); ++i) {
        any |= static_cast<unsigned char>(text[i]);
    }
    return (any & 0x8080808080808080ULL) != 0;
}

// The longest label of a domain that is its own ASCII form (ASCII, no "xn--" label); none otherwise.
std::optional<std::size_t> LongestPlainLabel(std::string_view domain) {
    // One pass over the bytes, without a call per label: domains are short.
    std::size_t longest = 0;
    unsigned char seen = 0;  // every byte or-ed: its top bit tells a byte past ASCII
    for (std::size_t i = 0, labelStart = 0; i <= domain.size(); ++i) {
        if (i == domain.size() || domain[i] == '.') {
            if (StartsWithAce(domain.substr(labelStart, i - labelStart))) {
                return std::nullopt;
            }
            longest = std::max(longest, i - labelStart);
            labelStart = i + 1;
        } else {
            seen |= static_cast<unsigned char>(domain[i]);
        }
    }
    if ((seen & 0x80) != 0) {
        return std::nullopt;
    }
    return longest;
}

// A text that libidn2 made, freed as libidn2 frees it.
struct Idn2Free {
    void operator()(char* text) const { idn2_free(text); }
};
using Idn2Text = std::unique_ptr<char, Idn2Free>;

// The ASCII form of one label by the IDNA rules; null when they refuse it.
Idn2Text IdnaAscii(const std::string& label) {
    char* converted = nullptr;
    const int rc = idn2_to_ascii_8z(label.c_str(), &converted, IDN2_NONTRANSITIONAL);
    Idn2Text owned(converted);
    if (rc != IDN2_OK) {
        owned.reset();
    }
    return owned;
}

// The Unicode form of one ASCII label by the IDNA rules; null when it has none.
Idn2Text IdnaUnicode(const std::string& asciiLabel) {
    char* back = nullptr;
    const int rc = idn2_to_unicode_8z8z(asciiLabel.c_str(), &back, 0);
    Idn2Text owned(back);
    if (rc != IDN2_OK) {
        owned.reset();
    }
    return owned;
}

// A label's ASCII form (for the limits) and its form as written; false when it is no valid IDNA label.
bool IdnaFormsOfLabel(std::string_view label, std::string& ascii, std::string& shown) {
    shown.assign(label);
    if (IsAsciiOnly(label) && !StartsWithAce(label)) {
        ascii.assign(label);
        return true;
    }
    const Idn2Text converted = IdnaAscii(std::string(label));
    if (converted == nullptr) {
        return false;
    }
    ascii = converted.get();
    // The mapping may make of a label what no host name holds ("；" gives ";"), or nothing.
    if (ascii.empty() || !std::all_of(ascii.begin(), ascii.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        })) {
        return false;
    }
    const Idn2Text unicode = IdnaUnicode(ascii);
    // An "xn--" label must be the ASCII form of what it stands for.
    if (unicode == nullptr || *unicode == '\0' || (StartsWithAce(label) && ascii != label)) {
        return false;
    }
    if (!StartsWithAce(label)) {
        shown = unicode.get();  // letter case and width as the IDNA rules map them
    }
    return true;
}

// Writes `domain` in the form the IDNA rules mapped it to, `mapped`, if the recogniser takes that for a domain.
void NormaliseDomain(std::string& domain, const std::string& mapped, CleanedLine& r) {
    // The mapping makes lower case and narrow letters of full-width ones, but also text the
    // recogniser would not take for a domain ("㊹" becomes "44" beside Japanese letters): then
    // the domain stays as given.
    bool recognised = false;
    const std::string probe = "x@" + mapped;
    ScanAddresses(probe, [&](const AddressSpan& span) {
        recognised = recognised || (span.fault == AddressFault::None && span.end - span.begin == probe.size());
    });
    if (mapped != domain && recognised) {
        if (r.reason.find("domain normalised") == std::string::npos) {
            AddReason(r.reason, "domain normalised");
        }
        domain = mapped;
        r.beyondCase = true;
    }
}

// Rejects a domain whose suffix is none the Public Suffix List names.
bool CheckSuffix(const std::string& domain, const DomainVerdict& verdict, CleanedLine& r) {
    if (!verdict.realSuffix) {
        return Reject(r, "unknown ending ." + domain.substr(domain.rfind('.') + 1));
    }
    return true;
}

// The reason a line is rejected for the fault of one of its "@"s.
std::string_view FaultReason(AddressFault fault) {
    switch (fault) {
        case AddressFault::NothingBefore:
            return "nothing before the @";
        case AddressFault::DotBeforeAt:
            return "local part ends with a dot";
        case AddressFault::DotAtStart:
            return "local part begins with a dot";
        case AddressFault::LocalNotAscii:
            return "local part not ASCII";
        case AddressFault::QuotedLocal:
            return "quoted local part";
        case AddressFault::Comment:
            return "comment in the address";
        case AddressFault::Truncated:
            return "truncated address";
        case AddressFault::DomainBroken:
            return "domain broken by a blank or comma";
        case AddressFault::None:
        case AddressFault::NoDomain:
            break;
    }
    return "no domain after the @";
}

// True for a fault that no repair around the "@" may take away: the text says the address is
// more than the recogniser may take, or less than it was; a dot at either end of a local part
// is no separator but a piece of a mailbox that cannot be ("test.@" is not "test@").
bool IsFinalFault(AddressFault fault) {
    return fault != AddressFault::None && fault != AddressFault::NothingBefore && fault != AddressFault::NoDomain;
}

// True when a dot and blanks stand right before `begin` ("test . test@", "john. doe@"): a
// local part folded over blanks, of which the recogniser saw the last piece only.
bool DotAndBlanksBefore(std::string_view text, std::size_t begin) {
    std::size_t at = begin;
    const auto skipBlanks = [&] {
        const std::size_t from = at;
        while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) {
            --at;
        }
        return at != from;
    };
    return skipBlanks() && at > 0 && text[at - 1] == '.';
}

bool IsHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// What follows an "@" at `at` that the recogniser took for no domain, in the audit's words.
std::string NoDomainReason(std::string_view text, std::size_t at) {
    const std::string_view after = text.substr(at + 1);
    if (after.empty() || IsBlank(after.front())) {
        return "nothing after the @";
    }
    if (after.front() == '[') {
        return "IP-literal domain";
    }
    std::size_t end = 0;
    while (end < after.size() && (IsHostByte(after[end]) || after[end] == '.')) {
        ++end;
    }
    const std::string_view host = after.substr(0, end);
    if (!host.empty() && host.find('.') == std::string_view::npos) {
        return "ending missing";
    }
    const std::size_t lastDot = host.rfind('.');
    if (lastDot != std::string_view::npos && lastDot > 0 && lastDot + 1 < host.size() &&
        host.find("..") == std::string_view::npos && host.front() != '.') {
        return "unknown ending ." + LowerAscii(host.substr(lastDot + 1));
    }
    return "invalid domain";
}

// Maps the full-width and ideographic full stops ("．", "。", "｡") between letters or digits to
// "." as IDNA's mapping does, into `w`; false when the line has none.
bool MapWideDots(std::string_view line, std::string& w) {
    static constexpr std::string_view kDots[] = {"\xEF\xBC\x8E", "\xE3\x80\x82", "\xEF\xBD\xA1"};
    // A full-width letter or digit: "０"-"９", "Ａ"-"Ｚ" (EF BC 90-99, A1-BA), "ａ"-"ｚ" (EF BD 81-9A).
    const auto wideAlnumAt = [&](std::size_t i) {
        if (i + 3 > line.size() || static_cast<unsigned char>(line[i]) != 0xEF) {
            return false;
        }
        const auto b = static_cast<unsigned char>(line[i + 1]), c = static_cast<unsigned char>(line[i + 2]);
        return (b == 0xBC && ((c >= 0x90 && c <= 0x99) || (c >= 0xA1 && c <= 0xBA))) ||
               (b == 0xBD && c >= 0x81 && c <= 0x9A);
    };
    const auto isAlnum = [](char c) { return IsHostByte(c) && c != '-'; };
    // Most lines hold none of these dots' lead bytes: they are not copied.
    if (!HasHighByte(line) ||
        std::none_of(line.begin(), line.end(), [](char c) { return c == '\xEF' || c == '\xE3'; })) {
        return false;
    }
    bool mapped = false;
    w.clear();
    for (std::size_t i = 0; i < line.size();) {
        const std::string_view here = line.substr(i, 3);
        const bool dot = std::find(std::begin(kDots), std::end(kDots), here) != std::end(kDots);
        if (dot && i > 0 && (isAlnum(line[i - 1]) || (i >= 3 && wideAlnumAt(i - 3))) &&
            ((i + 3 < line.size() && isAlnum(line[i + 3])) || wideAlnumAt(i + 3))) {
            w += '.';
            i += 3;
            mapped = true;
        } else {
            w += line[i++];
        }
    }
    return mapped;
}

}  // namespace

std::string AuditFileBeside(const std::string& cleanFile) {
    const std::size_t slash = cleanFile.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = cleanFile.rfind('.');
    const std::size_t stemEnd = dot != std::string::npos && dot > nameStart ? dot : cleanFile.size();
    return cleanFile.substr(0, stemEnd) + ".audit.csv";
}

// The known real mailbox domains, made once: every cleaner of every thread reads them.
const StringSet& KnownMailboxDomainSet() {
    static const StringSet known = [] {
        StringSet domains;
        for (const std::string_view d : KnownMailboxDomains()) {
            domains.emplace(d);
        }
        return domains;
    }();
    return known;
}

struct AddressCleaner::Lists {
    std::vector<std::string> common;  // lower case, without duplicates
    StringSet commonSet;
    const StringSet& known = KnownMailboxDomainSet();
    bool fixTypos;
    TypoIndex typos;
    SuffixList suffixList;
    const psl_ctx_t* psl;
    // The verdicts on the domains met last, by the domain's hash: a list holds its domains
    // many times over, and a verdict costs a few look-ups.
    struct MemoPlace {
        std::string domain;
        DomainVerdict verdict;
        bool used = false;
    };
    static constexpr std::size_t kMemoPlaces = 1 << 12;
    std::vector<MemoPlace> memo{kMemoPlaces};

    // What becomes of `domain` (lower case): the common ending its unknown ending is a slip
    // of, the common domain it is then a typo of, and whether the domain written has a real suffix.
    DomainVerdict VerdictOn(std::string_view domain) {
        MemoPlace& place = memo[ShortTextHash(domain.data(), domain.size()) & (kMemoPlaces - 1)];
        if (place.used && place.domain == domain) {
            return place.verdict;
        }
        DomainVerdict verdict;
        std::string_view judged = domain;
        const bool typedSuffixIsReal = HasRealSuffix(domain);
        if (fixTypos && !typedSuffixIsReal) {
            const std::size_t lastDot = domain.rfind('.');
            verdict.endingFix = EndingSlipTarget(domain.substr(lastDot + 1));
            if (verdict.endingFix >= 0) {
                endingFixed.assign(domain.substr(0, lastDot + 1));
                endingFixed += kCommonEndings[verdict.endingFix];
                judged = endingFixed;
            }
        }
        // Most domains are one edit from no common domain: the index answers that before the
        // sets of common and known domains are asked.
        if (fixTypos) {
            verdict.typoTarget = typos.Target(judged);
            if (verdict.typoTarget >= 0 &&
                (commonSet.find(judged) != commonSet.end() || known.find(judged) != known.end() ||
                 !IsSlipOfCommon(judged, static_cast<std::size_t>(verdict.typoTarget)))) {
                verdict.typoTarget = -1;
            }
        }
        verdict.realSuffix =
            verdict.typoTarget < 0 && verdict.endingFix < 0
                ? typedSuffixIsReal
                : HasRealSuffix(verdict.typoTarget >= 0
                                    ? std::string_view(common[static_cast<std::size_t>(verdict.typoTarget)])
                                    : judged);
        if (judge) {
            // The address holds the common domain it was a typo of, or the domain with its
            // ending fixed, or the domain itself.
            verdict.flagged =
                judge(verdict.typoTarget >= 0 ? std::string_view(common[static_cast<std::size_t>(verdict.typoTarget)])
                                              : judged);
        }
        place.domain.assign(domain);
        place.verdict = verdict;
        place.used = true;
        return verdict;
    }

    // True when `typed`, one edit from the common domain `target`, is better explained by a
    // slip than by a real domain of its own. Real domains sit one edit from common ones by
    // chance as often as typos do, but not in the same places:
    // - a name of three characters or fewer is somebody's domain whatever one changes in it
    //   (ms.com, to.com, gol.com, qc.com, 3126.com): there only the ending is fixed, or a
    //   letter pressed twice (qqq.com, aoll.com);
    // - a name grown or changed at its end is another word (mailw.com, earthling.net), one
    //   grown at its start another brand (picloud.com, echina.com): there only a key pressed
    //   twice or beside the one meant is a slip;
    // - a label left of the registrable domain is another host (ms31.hinet.net).
    // A real country code is not taken for a typo of another one: a provider has domains in
    // many countries (yahoo.com.vn, live.cl); Cameroon's ".cm" excepted, one key from ".cn"
    // and one letter from ".com", where hardly a mailbox lives.
    bool IsSlipOfCommon(std::string_view typed, std::size_t target) {
        const std::string_view t = common[target];
        const Edit edit = EditBetween(typed, t);
        const Parts& parts = commonParts[target];
        const std::size_t nameStart = parts.registrable;
        const std::size_t dot = parts.suffix - 1;  // after the name
        if (edit.at < nameStart || parts.suffix == 0) {
            return false;
        }
        if (edit.at <= dot) {
            const bool doubled = edit.kind == Edit::Added && (typed[edit.at + 1] == typed[edit.at] ||
                                                              (edit.at > 0 && typed[edit.at - 1] == typed[edit.at]));
            if (dot - nameStart <= 3 || (edit.kind == Edit::Added && edit.at == nameStart)) {
                return doubled;
            }
            const bool atEnd =
                (edit.kind == Edit::Added && edit.at == dot) || (edit.kind == Edit::Changed && edit.at + 1 == dot);
            if (atEnd && !IsKeyboardSlip(typed, t, edit)) {
                return false;
            }
        }
        const std::string_view country = typed.substr(typed.rfind('.') + 1);
        const std::string_view targetCountry = t.substr(t.rfind('.') + 1);
        return !(country.size() == 2 && targetCountry.size() == 2 && country != targetCountry && country != "cm" &&
                 HasRealSuffix(country));
    }

    // Where the registrable domain and the public suffix of each common domain begin.
    struct Parts {
        std::size_t registrable = 0;
        std::size_t suffix = 0;
    };
    std::vector<Parts> commonParts;
    // The common domains whose registrable part is the whole, by their name ("qq" for qq.com)
    // and by their name and suffix without the dots ("qqcom"): -1 where two share it.
    std::unordered_map<std::string, int, StringHash, std::equal_to<>> byName, byNameWithoutDots;
    std::string endingFixed;

    void DivideCommonDomains() {
        for (std::size_t i = 0; i < common.size(); ++i) {
            const char* whole = common[i].c_str();
            const char* registrable = psl_registrable_domain(psl, whole);
            const char* suffix = psl_unregistrable_domain(psl, whole);
            Parts parts{registrable != nullptr ? static_cast<std::size_t>(registrable - whole) : 0,
                        suffix != nullptr ? static_cast<std::size_t>(suffix - whole) : 0};
            commonParts.push_back(parts);
            if (registrable != whole || parts.suffix < 2) {
                continue;
            }
            const std::string name = common[i].substr(0, parts.suffix - 1);
            std::string joined = name;
            for (const char c : std::string_view(common[i]).substr(parts.suffix)) {
                if (c != '.') {
                    joined += c;
                }
            }
            for (auto* map : {&byName, &byNameWithoutDots}) {
                const auto [it, added] = map->emplace(map == &byName ? name : joined, static_cast<int>(i));
                if (!added) {
                    it->second = -1;
                }
            }
        }
    }

    // Whether a top-level label is a suffix of the list itself.
    std::unordered_map<std::string, bool, StringHash, std::equal_to<>> tldListed;
    std::vector<AddressSpan> spans;       // the "@"s of the line
    std::vector<std::string_view> found;  // the addresses of the line
    std::string_view text;                // the line as the steps have made it
    std::string wide, work, completed, domainText, domainAce, typedDomain, one;
    char droppedAfterAt = 0;
    std::function<bool(std::string_view)> judge;  // see AddressCleaner::FlagDomains
    bool lastFlagged = false;                     // the judge's word on the address CleanAddress made last

    Lists(std::vector<std::string> domains, bool fix)
        : common(std::move(domains)), fixTypos(fix), typos(common), psl(suffixList.get()) {
        commonSet.insert(common.begin(), common.end());
        DivideCommonDomains();
    }

    static std::vector<std::string> Prepared(const std::vector<std::string>& domains) {
        std::vector<std::string> lowered;
        StringSet seen;
        for (const std::string& d : domains) {
            std::string l = LowerAscii(TrimText(d));
            if (!l.empty() && seen.insert(l).second) {
                lowered.push_back(std::move(l));
            }
        }
        return lowered;
    }

    // True when some ending of `domain` ("com", "co.za", ...) is a suffix the Public Suffix
    // List names: some countries ("za") are listed only by their second-level suffixes. The
    // answer for the top-level label is kept, since a list holds few of them.
    bool HasRealSuffix(std::string_view domain) {
        const std::size_t lastDot = domain.rfind('.');
        const std::string_view tld = domain.substr(lastDot == std::string_view::npos ? 0 : lastDot + 1);
        auto it = tldListed.find(tld);
        if (it == tldListed.end()) {
            if (tldListed.size() > 100000) {
                tldListed.clear();
            }
            it = tldListed.emplace(std::string(tld), IsListed(tld)).first;
        }
        if (it->second) {
            return true;
        }
        for (std::size_t from = lastDot; from != std::string_view::npos && from > 0;) {
            const std::size_t dot = domain.rfind('.', from - 1);
            from = dot;
            if (IsListed(domain.substr(dot == std::string_view::npos ? 0 : dot + 1))) {
                return true;
            }
        }
        return false;
    }
    bool IsListed(std::string_view ending) const {
        const std::string asText(ending);
        return psl_is_public_suffix2(psl, asText.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
    }

    // Finds the addresses of `line` (in `found`, views of `text`) and notes what stood around
    // them; rejects a line with none, with an "@" beside one, or with a piece of an address.
    bool TakeAddresses(std::string_view line, CleanedLine& r) {
        text = line;
        if (MapWideDots(line, wide)) {
            text = wide;
            AddReason(r.reason, "domain normalised");
            r.beyondCase = true;
        }
        // The repairs are tried only when a line holds no address as it is, so that they can
        // never touch an address that stands.
        if (!Scan(r)) {
            return false;
        }
        if (found.empty() && !RepairAroundAt(r)) {
            return false;
        }
        if (found.empty() && !CompleteEnding(r)) {
            return false;
        }
        if (found.empty()) {
            if (spans.empty()) {
                return Reject(r, "no address");
            }
            const AddressSpan& first = spans.front();
            return Reject(r, first.fault == AddressFault::NoDomain ? NoDomainReason(text, first.at)
                                                                   : std::string(FaultReason(first.fault)));
        }
        const std::size_t start = static_cast<std::size_t>(found.front().data() - text.data());
        const std::size_t end = static_cast<std::size_t>(found.back().data() + found.back().size() - text.data());
        if (start != 0 || end != text.size()) {
            AddReason(r.reason, SurroundingReason(text.substr(0, start), text.substr(end)));
            r.beyondCase = true;
        }
        return true;
    }

    // Scans `text` into `spans` and `found`; rejects a line with a piece of an address, or
    // with an "@" that belongs to no address beside those that are ("a@x.com, b@").
    bool Scan(CleanedLine& r) {
        spans.clear();
        found.clear();
        ScanAddresses(text, [&](const AddressSpan& span) {
            spans.push_back(span);
            if (span.fault == AddressFault::None) {
                found.push_back(text.substr(span.begin, span.end - span.begin));
            }
        });
        for (const std::string_view address : found) {
            const std::size_t start = static_cast<std::size_t>(address.data() - text.data());
            if ((start > 0 && text[start - 1] == '@') || text.substr(start + address.size(), 1) == "@") {
                return Reject(r, "more than one @");  // "a@b@example.com": which part is the address is a guess
            }
        }
        for (const AddressSpan& span : spans) {
            if (IsFinalFault(span.fault)) {
                return Reject(r, FaultReason(span.fault));
            }
            if (span.fault == AddressFault::None && DotAndBlanksBefore(text, span.begin)) {
                return Reject(r, "blank inside the local part");
            }
            if (!found.empty() && span.fault == AddressFault::NoDomain && span.at > 0 && !IsBlank(text[span.at - 1])) {
                return Reject(r, NoDomainReason(text, span.at));
            }
        }
        return true;
    }

    // Scans the line again without the separators around its "@"s, if it has any.
    bool RepairAroundAt(CleanedLine& r) {
        if (!CopyWithoutSeparatorsAroundAt(text, work, droppedAfterAt)) {
            return true;
        }
        const std::string_view before = text;
        text = work;
        const std::size_t faults = spans.size();
        if (!Scan(r)) {
            return false;
        }
        if (found.empty()) {
            text = before;  // nothing gained: the faults of the line as read tell what is wrong
            spans.resize(faults);
            ScanAddresses(text, [&](const AddressSpan& span) { spans.push_back(span); });
            spans.erase(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(faults));
            return true;
        }
        AddReason(r.reason, "separators around @ removed");
        r.beyondCase = true;
        return true;
    }

    // Completes a domain of one label that is a common domain's name ("12345@qq") or a common
    // domain without the dot before its ending ("x@gmailcom"), when exactly one common domain
    // fits; scans the line again with it.
    bool CompleteEnding(CleanedLine& r) {
        for (const AddressSpan& span : spans) {
            if (span.fault != AddressFault::NoDomain) {
                continue;
            }
            std::size_t end = span.at + 1;
            while (end < text.size() && IsHostByte(text[end])) {
                ++end;
            }
            if (end == span.at + 1 || (end < text.size() && (text[end] == '.' || text[end] == '@'))) {
                continue;
            }
            const std::string label = LowerAscii(text.substr(span.at + 1, end - span.at - 1));
            const int named = Unique(byName, label);
            const int joined = Unique(byNameWithoutDots, label);
            if (named < 0 && joined < 0) {
                continue;
            }
            const std::string& domain = common[static_cast<std::size_t>(named >= 0 ? named : joined)];
            completed.assign(text.substr(0, span.at + 1));
            completed += domain;
            completed += text.substr(end);
            text = completed;
            if (!Scan(r)) {
                return false;
            }
            AddReason(r.reason, named >= 0 ? "ending ." + domain.substr(label.size() + 1) + " added"
                                           : "dot restored in " + domain);
            r.beyondCase = true;
            return true;
        }
        return true;
    }
    static int Unique(const std::unordered_map<std::string, int, StringHash, std::equal_to<>>& map,
                      std::string_view key) {
        const auto it = map.find(key);
        return it == map.end() ? -1 : it->second;
    }

    // Cleans one address of the line into `out` (lower case, its domain rebuilt); false, with
    // `r` the rejection, when it does not stand.
    bool CleanAddress(std::string_view address, std::string& out, CleanedLine& r) {
        const std::size_t at = address.rfind('@');
        if (!CheckLocalPart(address.substr(0, at), r)) {
            return false;
        }
        out.resize(at + 1);
        CopyLowerAscii(address.data(), at + 1, out.data());
        std::string& domain = domainText;
        domain.resize(address.size() - at - 1);
        CopyLowerAscii(address.data() + at + 1, domain.size(), domain.data());
        if (!CheckDomainLengths(domain, r)) {
            return false;
        }
        const bool plain = domainAce.empty();  // its own ASCII form, as the common domains are
        const std::string_view ending = std::string_view(domain).substr(domain.rfind('.') + 1);
        if (IsSpecialUseEnding(ending)) {
            return Reject(r, "special-use ending ." + std::string(ending));
        }
        if (droppedAfterAt != 0 && commonSet.find(domain) == commonSet.end() && known.find(domain) == known.end()) {
            return Reject(r, std::string("domain begins with ") + droppedAfterAt);
        }
        DropRepeatedTopLabel(domain, r);
        const DomainVerdict verdict = VerdictOn(domain);
        lastFlagged = verdict.flagged;
        typedDomain = domain;
        FixEnding(domain, verdict, r);
        FixTypo(domain, verdict, r);
        if (!CheckSuffix(domain, verdict, r)) {
            return false;
        }
        out += domain;
        // The limit holds for the address as written and in its ASCII form, whichever is longer.
        const std::size_t aceLength = plain || verdict.typoTarget >= 0 ? domain.size() : AceLength(domain);
        if (out.size() > kMaxAddress || out.size() - domain.size() + aceLength > kMaxAddress) {
            return Reject(r, "address longer than 254");
        }
        return true;
    }

    // The length of the ASCII form of a domain the steps above let through.
    std::size_t AceLength(const std::string& domain) {
        if (LongestPlainLabel(domain)) {
            return domain.size();
        }
        std::string asciiLabel, shownLabel;
        std::size_t length = 0;
        for (std::size_t from = 0;;) {
            const std::size_t dot = domain.find('.', from);
            const std::string_view label =
                std::string_view(domain).substr(from, dot == std::string::npos ? std::string::npos : dot - from);
            const bool converted = IdnaFormsOfLabel(label, asciiLabel, shownLabel);
            length += (from == 0 ? 0 : 1) + (converted ? asciiLabel.size() : label.size());
            if (dot == std::string::npos) {
                return length;
            }
            from = dot + 1;
        }
    }

    // Rejects a domain (lower case) whose labels or whole, in their ASCII form, are too long, or that IDNA refuses.
    bool CheckDomainLengths(std::string& domain, CleanedLine& r) {
        domainAce.clear();
        std::size_t aceLength = domain.size();
        if (const std::optional<std::size_t> longest = LongestPlainLabel(domain)) {
            if (*longest > kMaxLabel) {
                return Reject(r, "label longer than 63");
            }
        } else {
            if (!ApplyIdna(domain, r)) {
                return false;
            }
            aceLength = domainAce.size();
        }
        if (aceLength > kMaxDomain) {
            return Reject(r, "domain longer than 253");
        }
        return true;
    }

    // Makes `domainAce` the ASCII form of an internationalised `domain` and normalises it; rejects an invalid one.
    bool ApplyIdna(std::string& domain, CleanedLine& r) {
        domainAce.clear();
        std::string unicodeDomain, asciiLabel, shownLabel;
        for (std::size_t from = 0;;) {
            const std::size_t dot = domain.find('.', from);
            const std::string_view label =
                std::string_view(domain).substr(from, dot == std::string::npos ? std::string::npos : dot - from);
            if (!IdnaFormsOfLabel(label, asciiLabel, shownLabel)) {
                return Reject(r, "invalid internationalised domain");
            }
            if (asciiLabel.size() > kMaxLabel) {
                return Reject(r, "label longer than 63");
            }
            if (!domainAce.empty()) {
                domainAce += '.';
                unicodeDomain += '.';
            }
            domainAce += asciiLabel;
            unicodeDomain += shownLabel;
            if (dot == std::string::npos) {
                break;
            }
            from = dot + 1;
        }
        NormaliseDomain(domain, unicodeDomain, r);
        return true;
    }

    // Removes a top-level label said twice (".com.com", or ".comcom" where "comcom" is no suffix).
    void DropRepeatedTopLabel(std::string& domain, CleanedLine& r) {
        // As often as it was said, so that a cleaned address cleans to itself.
        for (bool repeated = true; repeated;) {
            const std::size_t lastDot = domain.rfind('.');
            const std::string_view last = std::string_view(domain).substr(lastDot + 1);
            const std::size_t prevDot = lastDot == 0 ? std::string::npos : domain.rfind('.', lastDot - 1);
            const std::string_view half = last.substr(0, last.size() / 2);
            if (prevDot != std::string::npos &&
                std::string_view(domain).substr(prevDot + 1, lastDot - prevDot - 1) == last && HasRealSuffix(last)) {
                AddReason(r.reason, "repeated ." + std::string(last) + " removed");
                domain.erase(lastDot);
            } else if (last.size() >= 4 && last.size() % 2 == 0 && half == last.substr(half.size()) &&
                       !HasRealSuffix(last) && HasRealSuffix(half)) {
                AddReason(r.reason, "repeated ." + std::string(half) + " removed");
                domain.erase(lastDot + 1 + half.size());
            } else {
                repeated = false;
            }
            r.beyondCase = r.beyondCase || repeated;
        }
    }

    // Replaces the unknown ending of `domain` by the common ending it is a slip of, if the verdict names one.
    void FixEnding(std::string& domain, const DomainVerdict& verdict, CleanedLine& r) const {
        if (verdict.endingFix < 0) {
            return;
        }
        const std::size_t lastDot = domain.rfind('.');
        const std::string fixed = domain.substr(0, lastDot + 1) + std::string(kCommonEndings[verdict.endingFix]);
        if (verdict.typoTarget < 0) {
            AddReason(r.reason, "typo " + domain + " -> " + fixed);
        }
        domain = fixed;
        r.beyondCase = true;
        r.typo = true;
    }

    // Replaces `domain` by the common domain it is a typo of, if the verdict names one.
    void FixTypo(std::string& domain, const DomainVerdict& verdict, CleanedLine& r) const {
        if (verdict.typoTarget < 0) {
            return;
        }
        const std::string& target = common[static_cast<std::size_t>(verdict.typoTarget)];
        AddReason(r.reason, "typo " + typedDomain + " -> " + target);
        domain = target;
        r.beyondCase = true;
        r.typo = true;
    }
};

AddressCleaner::AddressCleaner(const std::vector<std::string>& commonDomains, bool fixTypos)
    : m_lists(std::make_unique<Lists>(Lists::Prepared(commonDomains), fixTypos)) {}

AddressCleaner::~AddressCleaner() = default;

void AddressCleaner::FlagDomains(std::function<bool(std::string_view)> judge) {
    m_lists->judge = std::move(judge);
    m_lists->memo.assign(Lists::kMemoPlaces, {});  // verdicts made without the judge
}

const CleanedLine& AddressCleaner::CleanLine(std::string_view line) {
    Lists& lists = *m_lists;
    CleanedLine& r = m_result;
    r.clean = false;
    r.address.clear();
    r.reason.clear();
    r.addresses = 0;
    r.beyondCase = false;
    r.typo = false;
    r.flagged = 0;
    lists.droppedAfterAt = 0;
    if (!lists.TakeAddresses(line, r)) {
        return r;
    }
    const std::size_t count = lists.found.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!lists.CleanAddress(lists.found[i], lists.one, r)) {
            if (count > 1) {
                r.reason = "address " + DecimalText(static_cast<std::int64_t>(i + 1)) + " of " +
                           DecimalText(static_cast<std::int64_t>(count)) + ": " + r.reason;
            }
            return r;
        }
        if (i > 0) {
            r.address += "\r\n";
        }
        r.address += lists.one;
        if (lists.lastFlagged && i < 64) {
            r.flagged |= std::uint64_t{1} << i;
        }
    }
    r.addresses = static_cast<int>(count);
    if (count > 1) {
        AddReason(r.reason, DecimalText(static_cast<std::int64_t>(count)) + " addresses, each on a line of its own");
        r.beyondCase = true;
    }
    if (!r.beyondCase && r.address != line) {
        AddReason(r.reason, "letter case");
    }
    r.clean = true;
    return r;
}

namespace {

constexpr std::string_view kAuditHeader = "line,before,after,action,reason";

// The lists that take role addresses and throwaway domains out of the clean file: read once per
// run, then only read, by every thread of it.
class Separation {
public:
    // Where an address goes: the clean file, or one of the pass's side outputs.
    static constexpr int kClean = -1;
    static constexpr int kRoles = 0;
    static constexpr int kDisposable = 1;

    explicit Separation(const CleanOptions& options) {
        if (!options.roles.empty()) {
            m_roles.emplace(BuiltinRoleListText());
        }
        if (!options.disposable.empty()) {
            m_disposable.emplace(BuiltinDisposableListText(), DefaultKnownDomains(options.commonDomains));
        }
    }

    bool Any() const { return m_roles || m_disposable; }

    // Where address `index` (from 0) of `result`, `address` as the cleaner writes it (lower case,
    // trimmed, its domain checked), goes. A cleaner prepared by `Prepare` has judged the domains
    // of the first 64 already, with its verdicts on recent domains.
    int OutputOf(std::string_view address, std::size_t index, const CleanedLine& result) const {
        const std::size_t at = address.rfind('@');
        if (m_roles && m_roles->IsLowerCaseRole(address.substr(0, at))) {
            return kRoles;
        }
        if (m_disposable && (index < 64 ? (result.flagged >> index & 1) != 0 : IsDisposable(address.substr(at + 1)))) {
            return kDisposable;
        }
        return kClean;
    }

    // Makes `cleaner` flag the throwaway domains of the addresses it writes, if this run takes them out.
    void Prepare(AddressCleaner& cleaner) const {
        if (m_disposable) {
            cleaner.FlagDomains([this](std::string_view domain) { return IsDisposable(domain); });
        }
    }

private:
    // The list names some domains in Unicode and some in their "xn--" form, and an address may
    // give either: an internationalised domain is looked up in both.
    bool IsDisposable(std::string_view domain) const {
        if (!HasHighByte(domain) && domain.find("--") == std::string_view::npos) {
            return m_disposable->IsDisposable(domain);  // surely its own ASCII form: no "xn--" label
        }
        std::string ascii, unicode;
        for (std::size_t from = 0;;) {
            const std::size_t dot = domain.find('.', from);
            const std::string label(domain.substr(from, dot == std::string_view::npos ? dot : dot - from));
            const Idn2Text asciiLabel = IsAsciiOnly(label) && !StartsWithAce(label) ? nullptr : IdnaAscii(label);
            const Idn2Text shownLabel = asciiLabel == nullptr ? nullptr : IdnaUnicode(asciiLabel.get());
            ascii += asciiLabel == nullptr ? label : std::string(asciiLabel.get());
            unicode += shownLabel == nullptr ? label : std::string(shownLabel.get());
            if (dot == std::string_view::npos) {
                break;
            }
            ascii += '.';
            unicode += '.';
            from = dot + 1;
        }
        return m_disposable->IsDisposable(domain) || m_disposable->IsDisposable(ascii) ||
               m_disposable->IsDisposable(unicode);
    }

    std::optional<RoleList> m_roles;
    std::optional<DisposableDomains> m_disposable;
};

// Calls `visit(address)` for each address of an accepted line, as the cleaner writes them.
template <class Visit>
void ForEachAddress(std::string_view addresses, Visit&& visit) {
    for (std::size_t from = 0;;) {
        const std::size_t crlf = addresses.find("\r\n", from);
        visit(addresses.substr(from, crlf == std::string_view::npos ? crlf : crlf - from));
        if (crlf == std::string_view::npos) {
            return;
        }
        from = crlf + 2;
    }
}

// Sorts the addresses of an accepted line among the clean file and the side outputs by
// `output(side, address)` (side: Separation::kClean or a side output); gives the audit's words
// for the addresses taken out of the clean file ("role address"; "address 2 of 2: ..." for a
// line of several), empty when none was.
template <class Output>
std::string SeparateAddresses(const Separation& separation, const CleanedLine& result, Output&& output) {
    static constexpr std::string_view kWhy[] = {"role address", "disposable domain"};
    std::string reasons;
    int index = 0;
    ForEachAddress(result.address, [&](std::string_view address) {
        ++index;
        const int side = separation.OutputOf(address, static_cast<std::size_t>(index - 1), result);
        output(side, address);
        if (side != Separation::kClean) {
            if (result.addresses > 1) {
                AddReason(reasons, "address " + DecimalText(index) + " of " + DecimalText(result.addresses) + ": ");
                reasons += kWhy[side];
            } else {
                AddReason(reasons, kWhy[side]);
            }
        }
    });
    return reasons;
}

// Whether the audit has a row for `line`: every line changed beyond what was read, or rejected,
// or with an address taken out of the clean file.
bool Audited(std::string_view line, const CleanedLine& result, std::string_view separated) {
    return !result.clean || result.address != line || !separated.empty();
}

// Appends the audit row of `line` after its number and its comma; `separated` tells what was
// taken out of the clean file (`SeparateAddresses`).
void AppendAuditRow(std::string_view line, const CleanedLine& result, std::string_view separated, std::string& row) {
    row += CsvField(line);
    row += ',';
    if (result.clean && result.addresses > 1) {
        std::string written = result.address;  // the addresses on one row, a blank between them
        for (std::size_t crlf = written.find("\r\n"); crlf != std::string::npos; crlf = written.find("\r\n", crlf)) {
            written.replace(crlf, 2, " ");
        }
        row += CsvField(written);
    } else {
        row += CsvField(result.clean ? std::string_view(result.address) : line);
    }
    if (separated.empty()) {
        row += result.clean ? ",changed," : ",rejected,";
        row += CsvField(result.reason);
        return;
    }
    row += ",separated,";
    std::string reasons = result.reason;
    AddReason(reasons, separated);
    row += CsvField(reasons);
}

// The cleaning step of one thread of the pass on several: a cleaner of its own, since its
// memos are not for sharing. The Public Suffix List it reads is its own too; libidn2 keeps no
// state between calls.
class CleanBlockWorker : public BlockWorker {
public:
    CleanBlockWorker(const CleanOptions& options, const Separation& separation)
        : m_cleaner(options.commonDomains, options.fixTypos),
          m_audit(!options.audit.empty()),
          m_separation(separation) {
        separation.Prepare(m_cleaner);
    }

    void Work(PassBlock& block) override {
        block.ForEachLine([&](std::string_view line) { Take(block, line); });
    }
    void WorkEmptyLine(PassBlock& block) override {
        ++block.lines;
        Take(block, {});
    }

    // Where the block's tallies keep the clean lines changed and those with a typo fixed.
    static constexpr std::size_t kChanged = 0;
    static constexpr std::size_t kTypos = 1;

private:
    void Take(PassBlock& block, std::string_view line) {
        const CleanedLine& result = m_cleaner.CleanLine(line);
        m_separated.clear();
        if (result.clean) {
            if (m_separation.Any()) {
                m_separated = SeparateAddresses(m_separation, result, [&](int side, std::string_view address) {
                    (side == Separation::kClean ? block.match : block.side[static_cast<std::size_t>(side)])
                        .AppendLine(address);
                });
            } else {
                block.match.AppendLine(result.address);
            }
            ++block.matched;  // the pass takes the lines not matched for those rejected
            block.tallies[kChanged] += result.beyondCase ? 1 : 0;
            block.tallies[kTypos] += result.typo ? 1 : 0;
        } else {
            block.reject.AppendLine(line);
        }
        if (m_audit && Audited(line, result, m_separated)) {
            m_row.clear();
            AppendAuditRow(line, result, m_separated, m_row);
            block.numbered.Append(block.lines, m_row);
        }
    }

    AddressCleaner m_cleaner;
    bool m_audit;
    const Separation& m_separation;
    std::string m_separated;
    std::string m_row;
};

std::int64_t LinesIn(std::string_view bytes) {
    return std::count(bytes.begin(), bytes.end(), '\n');
}

// The pass on `threads` threads; nothing, having touched no file, when the system starts none.
std::optional<CleanCounts> CleanOnThreads(const PassFiles& files, const CleanOptions& options,
                                          const Separation& separation, unsigned threads) {
    CleanCounts counts;
    BlockPassExtras extras;
    if (!options.audit.empty()) {
        extras.numberedFile = options.audit;
        extras.numberedHeader = kAuditHeader;
    }
    extras.sideFiles = {options.roles, options.disposable};
    extras.written = [&](const PassBlock& block) {
        counts.changed += block.tallies[CleanBlockWorker::kChanged];
        counts.typos += block.tallies[CleanBlockWorker::kTypos];
        // A line of several addresses writes a line for each: the clean file's lines are counted.
        counts.clean += LinesIn(block.match.View()) - block.matched;
        counts.roles += LinesIn(block.side[Separation::kRoles].View());
        counts.disposable += LinesIn(block.side[Separation::kDisposable].View());
    };
    const std::optional<PassCounts> passed = RunBlockPass(
        files, LoopForm::TestFirst, {}, LineRule::AnyBreak, ReadCase::AsIs, threads,
        [&] { return std::make_unique<CleanBlockWorker>(options, separation); }, extras);
    if (!passed) {
        return std::nullopt;
    }
    counts.total = passed->total;
    counts.clean += passed->matched;
    counts.rejected = passed->unmatched;
    counts.endedAtCtrlZ = passed->endedAtCtrlZ;
    return counts;
}

// The pass line by line that separates role addresses and throwaway domains: a line may then
// write nothing to the clean file, which a pass of one written line a step cannot do. The files
// are opened, closed and replaced in the order of the pass on several threads.
CleanCounts SeparatingCleanLineByLine(const PassFiles& files, const CleanOptions& options,
                                      const Separation& separation) {
    AddressCleaner cleaner(options.commonDomains, options.fixTypos);
    separation.Prepare(cleaner);
    LineReader input(files.input, LineRule::AnyBreak, ReadCase::AsIs);
    OutputSet outputs;
    LineWriter clean(outputs, files.match);
    LineWriter rejected(outputs, files.reject);
    std::optional<LineWriter> audit;
    if (!options.audit.empty()) {
        audit.emplace(outputs, options.audit);
        audit->WriteLine(kAuditHeader);
    }
    std::array<std::optional<LineWriter>, 2> sides;
    const std::string* sideFiles[] = {&options.roles, &options.disposable};
    for (std::size_t i = 0; i < sides.size(); ++i) {
        if (!sideFiles[i]->empty()) {
            sides[i].emplace(outputs, *sideFiles[i]);
        }
    }
    CleanCounts counts;
    std::string separated, row;
    while (!input.AtEnd()) {
        const std::string_view line = input.ReadLine();
        ++counts.total;
        const CleanedLine& result = cleaner.CleanLine(line);
        separated.clear();
        if (result.clean) {
            counts.changed += result.beyondCase ? 1 : 0;
            counts.typos += result.typo ? 1 : 0;
            separated = SeparateAddresses(separation, result, [&](int side, std::string_view address) {
                if (side == Separation::kClean) {
                    clean.WriteLine(address);
                    ++counts.clean;
                } else {
                    sides[static_cast<std::size_t>(side)]->WriteLine(address);
                    ++(side == Separation::kRoles ? counts.roles : counts.disposable);
                }
            });
        } else {
            rejected.WriteLine(line);
            ++counts.rejected;
        }
        if (audit && Audited(line, result, separated)) {
            row = DecimalText(counts.total);
            row += ',';
            AppendAuditRow(line, result, separated, row);
            audit->WriteLine(row);
        }
    }
    counts.endedAtCtrlZ = input.StoppedAtCtrlZ();
    input.Close();
    clean.Close();
    rejected.Close();
    if (audit) {
        audit->Close();
    }
    for (std::optional<LineWriter>& side : sides) {
        if (side) {
            side->Close();
        }
    }
    outputs.Commit();
    return counts;
}

}  // namespace

CleanCounts Clean(const PassFiles& files, const CleanOptions& options) {
    const Separation separation(options);
    if (const unsigned threads = PassThreads(options.threads); threads > 1) {
        if (std::optional<CleanCounts> counts = CleanOnThreads(files, options, separation, threads)) {
            return *counts;
        }
    }
    if (separation.Any()) {
        return SeparatingCleanLineByLine(files, options, separation);
    }
    AddressCleaner cleaner(options.commonDomains, options.fixTypos);
    LinePass pass(files, LineRule::AnyBreak, ReadCase::AsIs);
    std::optional<LineWriter> audit;
    if (!options.audit.empty()) {
        audit.emplace(pass.Outputs(), options.audit);
        audit->WriteLine(kAuditHeader);
    }
    CleanCounts counts;
    std::string row;
    std::int64_t extraAddresses = 0;
    pass.Run(
        [&](std::string_view line) {
            const CleanedLine& result = cleaner.CleanLine(line);
            if (result.clean) {
                counts.changed += result.beyondCase ? 1 : 0;
                counts.typos += result.typo ? 1 : 0;
                extraAddresses += result.addresses - 1;  // the pass counts one written line a step
            }
            if (audit && Audited(line, result, {})) {
                row = DecimalText(pass.Counts().total);
                row += ',';
                AppendAuditRow(line, result, {}, row);
                audit->WriteLine(row);
            }
            return result.clean ? StepResult{Verdict::Accepted, result.address} : StepResult{Verdict::Rejected, line};
        },
        LoopForm::TestFirst);
    pass.Close();
    if (audit) {
        audit->Close();
    }
    const PassCounts passed = pass.Commit();
    counts.total = passed.total;
    counts.clean = passed.matched + extraAddresses;
    counts.rejected = passed.unmatched;
    counts.endedAtCtrlZ = passed.endedAtCtrlZ;
    return counts;
}

void AppendCleanAuditRow(std::string_view text, const CleanedLine& result, std::string& row) {
    AppendAuditRow(text, result, {}, row);
}

struct SeparatingCleaner::Lists {
    explicit Lists(const CleanOptions& options) : separation(options) {}
    Separation separation;
};

SeparatingCleaner::SeparatingCleaner(const CleanOptions& options)
    : m_lists(std::make_unique<Lists>(options)), m_cleaner(options.commonDomains, options.fixTypos) {
    m_lists->separation.Prepare(m_cleaner);
}

SeparatingCleaner::~SeparatingCleaner() = default;

const CleanedLine& SeparatingCleaner::Clean(std::string_view text,
                                            const std::function<void(Output, std::string_view)>& output,
                                            std::string& audit) {
    const CleanedLine& result = m_cleaner.CleanLine(text);
    std::string separated;
    if (result.clean) {
        separated = SeparateAddresses(m_lists->separation, result, [&](int side, std::string_view address) {
            output(side == Separation::kClean   ? Output::Clean
                   : side == Separation::kRoles ? Output::Roles
                                                : Output::Disposable,
                   address);
        });
    }
    audit.clear();
    if (Audited(text, result, separated)) {
        AppendAuditRow(text, result, separated, audit);
    }
    return result;
}

}  // namespace quillmere
