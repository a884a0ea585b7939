#include "processing/commands/clean.h"

#include <idn2.h>
#include <libpsl.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "processing/commands/list_toolkit.h"
#include "processing/commands/mailbox_domains.h"
#include "processing/files/line_file.h"
#include "processing/files/output_set.h"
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
    bool realSuffix = false;
};

}  // namespace

std::string AuditFileBeside(const std::string& cleanFile) {
    const std::size_t slash = cleanFile.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = cleanFile.rfind('.');
    const std::size_t stemEnd = dot != std::string::npos && dot > nameStart ? dot : cleanFile.size();
    return cleanFile.substr(0, stemEnd) + ".audit.csv";
}

struct AddressCleaner::Lists {
    std::vector<std::string> common;  // lower case, without duplicates
    StringSet commonSet;
    StringSet known;
    bool fixTypos;
    TypoIndex typos;
    psl_ctx_t* psl;
    // The verdicts on the domains met last, by the domain's hash: a list holds its domains
    // many times over, and a verdict costs a few look-ups.
    struct MemoPlace {
        std::string domain;
        DomainVerdict verdict;
        bool used = false;
    };
    static constexpr std::size_t kMemoPlaces = 1 << 16;
    std::vector<MemoPlace> memo{kMemoPlaces};

    // What becomes of `domain` (lower case): its typo target, and whether the domain written
    // has a real suffix.
    DomainVerdict VerdictOn(std::string_view domain) {
        MemoPlace& place = memo[std::hash<std::string_view>{}(domain) & (kMemoPlaces - 1)];
        if (place.used && place.domain == domain) {
            return place.verdict;
        }
        DomainVerdict verdict;
        // A typo of a common mailbox domain, unless the domain is one of them or a known real one.
        if (fixTypos && commonSet.find(domain) == commonSet.end() && known.find(domain) == known.end()) {
            verdict.typoTarget = typos.Target(domain);
        }
        // A provider has a domain in many countries (yahoo.com.vn, live.cl): a real two-letter
        // country code is not taken for a typo of another one. Cameroon's ".cm" is the
        // exception: hardly a mailbox lives there, and it is one key from ".cn" and one letter
        // from ".com", so in a list it is a typo.
        if (verdict.typoTarget >= 0) {
            const std::string_view target = common[static_cast<std::size_t>(verdict.typoTarget)];
            const std::string_view country = domain.substr(domain.rfind('.') + 1);
            const std::string_view targetCountry = target.substr(target.rfind('.') + 1);
            if (country.size() == 2 && targetCountry.size() == 2 && country != targetCountry && country != "cm" &&
                HasRealSuffix(country)) {
                verdict.typoTarget = -1;
            }
        }
        verdict.realSuffix = HasRealSuffix(
            verdict.typoTarget >= 0 ? std::string_view(common[static_cast<std::size_t>(verdict.typoTarget)]) : domain);
        place.domain.assign(domain);
        place.verdict = verdict;
        place.used = true;
        return verdict;
    }

    // Whether a top-level label is a suffix of the list itself.
    std::unordered_map<std::string, bool, StringHash, std::equal_to<>> tldListed;
    std::vector<std::string_view> found;  // the addresses of the line
    std::string work, domainText, domainAce;

    Lists(std::vector<std::string> domains, bool fix)
        : common(std::move(domains)), fixTypos(fix), typos(common), psl(psl_latest(nullptr)) {
        if (psl == nullptr) {
            psl = const_cast<psl_ctx_t*>(psl_builtin());
        }
        commonSet.insert(common.begin(), common.end());
        for (const std::string_view d : KnownMailboxDomains()) {
            known.emplace(d);
        }
    }
    ~Lists() {
        if (psl != psl_builtin()) {
            psl_free(psl);
        }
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
        const std::string text(ending);
        return psl_is_public_suffix2(psl, text.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
    }
};

AddressCleaner::AddressCleaner(const std::vector<std::string>& commonDomains, bool fixTypos)
    : m_lists(std::make_unique<Lists>(Lists::Prepared(commonDomains), fixTypos)) {}

AddressCleaner::~AddressCleaner() = default;

const CleanedLine& AddressCleaner::CleanLine(std::string_view line) {
    Lists& lists = *m_lists;
    CleanedLine& r = m_result;
    r.clean = false;
    r.address.clear();
    r.reason.clear();
    r.beyondCase = false;
    r.typo = false;
    const auto reject = [&](std::string_view why) -> const CleanedLine& {
        r.clean = false;
        r.address.clear();
        r.reason.assign(why);
        r.beyondCase = false;
        r.typo = false;
        return r;
    };

    // The address, taken out of what surrounds it. Only when a line holds none are the
    // repairs around the "@" tried, so that they can never touch an address that stands.
    lists.found.clear();
    FindAddresses(line, [&](std::string_view a) { lists.found.push_back(a); });
    std::string_view text = line;
    if (lists.found.empty()) {
        // Blanks and separators beside an "@", doubled "@" and the full-width "＠": never part
        // of an address. One pass that copies the line, so that a line of many "@" stays linear.
        std::string& w = lists.work;
        w.clear();
        bool repaired = false;
        // Before an "@" only blanks and dots go: a comma, colon or semicolon more likely ends
        // the text before it ("mailto:@example.com" is no address of "mailto").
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
                i += line[i] == '@' || isAfter(line[i]) ? 1 : kWideAt.size();
            }
            repaired = repaired || wide || kept != w.size() - 1 || i != from;
        }
        if (repaired) {
            FindAddresses(w, [&](std::string_view a) { lists.found.push_back(a); });
            text = w;
            if (!lists.found.empty()) {
                AddReason(r.reason, "separators around @ removed");
                r.beyondCase = true;
            }
        }
    }
    if (lists.found.empty()) {
        return reject("no address");
    }
    const std::string_view address = lists.found.front();
    const std::size_t start = static_cast<std::size_t>(address.data() - text.data());
    if ((start > 0 && text[start - 1] == '@') || text.substr(start + address.size(), 1) == "@") {
        return reject("more than one @");  // "a@b@example.com": which part is the address is a guess
    }
    if (start != 0 || address.size() != text.size()) {
        AddReason(r.reason, SurroundingReason(text.substr(0, start), text.substr(start + address.size())));
        r.beyondCase = true;
    }
    if (lists.found.size() > 1) {
        AddReason(r.reason, DecimalText(static_cast<std::int64_t>(lists.found.size())) + " addresses, the first kept");
    }

    const std::size_t at = address.rfind('@');
    const std::string_view local = address.substr(0, at);
    if (local.size() > kMaxLocal) {
        return reject("local part longer than 64");
    }
    if (local.find("..") != std::string_view::npos) {
        return reject("two dots in a row in the local part");
    }

    // The domain, lower-cased; internationalised labels in the form given, checked by IDNA
    // rules; the ASCII form of the whole is what the length limits apply to.
    r.address.assign(address);  // lower-cased once; the local part stays, the domain is rebuilt
    LowerAsciiInPlace(r.address);
    std::string& domain = lists.domainText;
    domain.assign(std::string_view(r.address).substr(at + 1));
    std::string& ace = lists.domainAce;
    ace.clear();
    std::size_t aceLength = domain.size();
    // The common case: an ASCII domain without "xn--" labels is its own ASCII form; only its
    // labels' lengths count. One pass tells.
    bool plainAscii = true;
    std::size_t longestLabel = 0;
    for (std::size_t i = 0, labelStart = 0; i <= domain.size() && plainAscii; ++i) {
        if (i == domain.size() || domain[i] == '.') {
            longestLabel = std::max(longestLabel, i - labelStart);
            plainAscii = !StartsWithAce(std::string_view(domain).substr(labelStart, i - labelStart));
            labelStart = i + 1;
        } else {
            plainAscii = static_cast<unsigned char>(domain[i]) < 0x80;
        }
    }
    if (plainAscii) {
        if (longestLabel > kMaxLabel) {
            return reject("label longer than 63");
        }
    } else {
        std::string unicodeDomain;
        std::size_t from = 0;
        for (;;) {
            const std::size_t dot = domain.find('.', from);
            const std::string_view label =
                std::string_view(domain).substr(from, dot == std::string::npos ? std::string::npos : dot - from);
            std::string asciiLabel;
            std::string shownLabel(label);
            if (!IsAsciiOnly(label) || StartsWithAce(label)) {
                const std::string labelText(label);
                char* converted = nullptr;
                if (idn2_to_ascii_8z(labelText.c_str(), &converted, IDN2_NONTRANSITIONAL) != IDN2_OK) {
                    std::free(converted);
                    return reject("invalid internationalised domain");
                }
                asciiLabel = converted;
                std::free(converted);
                char* back = nullptr;
                const int rc = idn2_to_unicode_8z8z(asciiLabel.c_str(), &back, 0);
                const std::string unicodeLabel = rc == IDN2_OK && back != nullptr ? back : "";
                std::free(back);
                if (unicodeLabel.empty() || (StartsWithAce(label) && asciiLabel != label)) {
                    return reject("invalid internationalised domain");
                }
                if (!StartsWithAce(label)) {
                    shownLabel = unicodeLabel;  // letter case and width as the IDNA rules map them
                }
            } else {
                asciiLabel.assign(label);
            }
            if (asciiLabel.size() > kMaxLabel) {
                return reject("label longer than 63");
            }
            if (!ace.empty()) {
                ace += '.';
                unicodeDomain += '.';
            }
            ace += asciiLabel;
            unicodeDomain += shownLabel;
            if (dot == std::string::npos) {
                break;
            }
            from = dot + 1;
        }
        aceLength = ace.size();
        // The form the IDNA rules map the domain to (lower case, full-width letters made
        // narrow), unless the mapping makes text the recogniser would not take for a domain
        // ("㊹" becomes "44" beside Japanese letters): then the domain stays as given.
        bool recognised = false;
        const std::string probe = "x@" + unicodeDomain;
        FindAddresses(probe, [&](std::string_view a) { recognised = recognised || a.size() == probe.size(); });
        if (unicodeDomain != domain && recognised) {
            AddReason(r.reason, "domain normalised");
            domain = unicodeDomain;
            r.beyondCase = true;
        }
    }
    if (aceLength > kMaxDomain) {
        return reject("domain longer than 253");
    }

    // A top-level label said twice: ".com.com", or ".comcom" where "comcom" is no suffix; as
    // often as it was said, so that a cleaned address cleans to itself.
    for (bool repeated = true; repeated;) {
        const std::size_t lastDot = domain.rfind('.');
        const std::string_view last = std::string_view(domain).substr(lastDot + 1);
        const std::size_t prevDot = lastDot == 0 ? std::string::npos : domain.rfind('.', lastDot - 1);
        const std::string_view half = last.substr(0, last.size() / 2);
        if (prevDot != std::string::npos &&
            std::string_view(domain).substr(prevDot + 1, lastDot - prevDot - 1) == last && lists.HasRealSuffix(last)) {
            AddReason(r.reason, "repeated ." + std::string(last) + " removed");
            domain.erase(lastDot);
        } else if (last.size() >= 4 && last.size() % 2 == 0 && half == last.substr(half.size()) &&
                   !lists.HasRealSuffix(last) && lists.HasRealSuffix(half)) {
            AddReason(r.reason, "repeated ." + std::string(half) + " removed");
            domain.erase(lastDot + 1 + half.size());
        } else {
            repeated = false;
        }
        r.beyondCase = r.beyondCase || repeated;
    }

    const DomainVerdict verdict = lists.VerdictOn(domain);
    if (verdict.typoTarget >= 0) {
        AddReason(r.reason, "typo " + domain + " -> " + lists.common[static_cast<std::size_t>(verdict.typoTarget)]);
        domain = lists.common[static_cast<std::size_t>(verdict.typoTarget)];
        r.beyondCase = true;
        r.typo = true;
    }
    if (!verdict.realSuffix) {
        return reject("unknown suffix ." + domain.substr(domain.rfind('.') + 1));
    }

    r.address.resize(at + 1);
    r.address += domain;
    if (r.address.size() > kMaxAddress) {
        return reject("address longer than 254");
    }
    if (!r.beyondCase && r.address != line) {
        AddReason(r.reason, "letter case");
    }
    r.clean = true;
    return r;
}

CleanCounts Clean(const PassFiles& files, const CleanOptions& options) {
    AddressCleaner cleaner(options.commonDomains, options.fixTypos);
    LinePass pass(files, ReadCase::AsIs);
    std::optional<LineWriter> audit;
    if (!options.audit.empty()) {
        audit.emplace(pass.Outputs(), options.audit);
        audit->WriteLine("line,before,after,action,reason");
    }
    CleanCounts counts;
    std::string row;
    pass.Run(
        [&](std::string_view line) {
            const CleanedLine& result = cleaner.CleanLine(line);
            if (result.clean) {
                counts.changed += result.beyondCase ? 1 : 0;
                counts.typos += result.typo ? 1 : 0;
            }
            if (audit && (!result.clean || result.address != line)) {
                row = DecimalText(pass.Counts().total);
                row += ',';
                row += CsvField(line);
                row += ',';
                row += CsvField(result.clean ? std::string_view(result.address) : line);
                row += result.clean ? ",changed," : ",rejected,";
                row += CsvField(result.reason);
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
    counts.clean = passed.matched;
    counts.rejected = passed.unmatched;
    counts.endedAtCtrlZ = passed.endedAtCtrlZ;
    return counts;
}

}  // namespace quillmere
