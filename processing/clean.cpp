/*
 * Takes one address out of each input line, repairs it and sorts the lines into clean and
 * rejected, with an optional audit. Clean drives the loop and hands each line to
 * AddressCleaner::CleanLine, which finds the address, checks the local part, normalises the
 * domain, drops a doubled suffix, mends a typo and last tests the suffix and the total length. The
 * lists, typo index, answer caches and scratch buffers live in one Lists object that every call
 * reuses, so a result lasts only until the next line is cleaned.
 */
#include "clean.h"

#include <idn2.h>
#include <libpsl.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "line_file.h"
#include "list_toolkit.h"
#include "mailbox_domains.h"
#include "output_set.h"
#include "primitives.h"

namespace quillmere {

namespace {

// The limits mail servers enforce (RFC 5321): local part, domain, one label, the whole path.
constexpr std::size_t kMaxLocal = 64;
constexpr std::size_t kMaxDomain = 253;
constexpr std::size_t kMaxLabel = 63;
// Needs its own test: both parts at their limits would make 64 + 1 + 253 = 318 bytes.
constexpr std::size_t kMaxAddress = 254;

// The transparent hash, with std::equal_to<>, lets the sets and caches be searched by a
// string_view without building a std::string for each look-up.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// True when `a` and `b` are exactly one edit apart: one byte added, dropped or changed, or
// two neighbouring bytes swapped.
bool OneEditApart(std::string_view a, std::string_view b) {
    // From here on `a` is the longer text, so an added and a dropped byte are the same case.
    if (a.size() < b.size()) {
        std::swap(a, b);
    }
    if (a.size() - b.size() > 1) {
        return false;
    }
    // `i` stops at the first difference, or at the end of `b` when `b` is a prefix of `a`; all the
    // tests below compare only what follows it.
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
    // Neighbours swapped: for "gmial.com" and "gmail.com" `i` is 2, "ia" faces "ai", and "l.com"
    // is equal in both. The bound on i + 1 keeps the indexing and substr(i + 2) inside the text.
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
}

std::uint64_t HashOf(std::string_view s) {
    // FNV-1a: the index keeps hashes only, every hit is checked against the domain itself.
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : s) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return h;
}

// The common domains by the texts one edit can meet them at: each domain and each of its
// one-byte-shorter forms. Two texts one edit apart always share one of these (a swap of
// neighbours too: dropping either byte of the pair gives the same text), so a query looks up
// its own such forms only, in time that does not depend on the list's length.
class TypoIndex {
public:
    explicit TypoIndex(const std::vector<std::string>& domains) : m_domains(domains) {
        std::string shorter;
        for (std::uint32_t id = 0; id < m_domains.size(); ++id) {
            const std::string& d = m_domains[id];
            m_entries.push_back({HashOf(d), id});
            // A domain of n bytes adds up to n + 1 entries. Dropping either of two equal
            // neighbours gives the same text, and those repeats are erased after the sort.
            for (std::size_t i = 0; i < d.size(); ++i) {
                shorter.assign(d, 0, i).append(d, i + 1);
                m_entries.push_back({HashOf(shorter), id});
            }
        }
        // Entries order by hash, then by id, as their fields are declared; Probe's binary search
        // and the removal of repeats both depend on this order.
        std::sort(m_entries.begin(), m_entries.end());
        m_entries.erase(std::unique(m_entries.begin(), m_entries.end()), m_entries.end());
    }

    // The index of the only domain one edit from `domain`; -1 for none or several.
    int Target(std::string_view domain) {
        m_found.clear();
        // The domain as it stands meets the shortened forms of the list, which finds a typo that
        // lost a byte. The loop then covers an added, changed or swapped byte.
        Probe(domain, domain);
        // Two different hits already make the target ambiguous, so the search stops there.
        for (std::size_t i = 0; i < domain.size() && m_found.size() < 2; ++i) {
            m_shorter.assign(domain.substr(0, i)).append(domain.substr(i + 1));
            Probe(m_shorter, domain);
        }
        return m_found.size() == 1 ? static_cast<int>(m_found.front()) : -1;
    }

private:
    struct Entry {
        std::uint64_t hash;
        std::uint32_t id;
        friend auto operator<=>(const Entry&, const Entry&) = default;
    };
    void Probe(std::string_view form, std::string_view domain) {
        const std::uint64_t h = HashOf(form);
        // Ids start at 0, so this key sorts no later than any entry with the same hash, and the
        // scan begins at the first of them.
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{h, 0});
        for (; it != m_entries.end() && it->hash == h; ++it) {
            // One domain can be met through several forms: "gmial.com" and "gmail.com" share both
            // "gmal.com" and "gmil.com". Without the id test it would count twice and look like
            // two candidates. OneEditApart also drops hash collisions and the domain itself.
            if (std::find(m_found.begin(), m_found.end(), it->id) == m_found.end() &&
                OneEditApart(domain, m_domains[it->id])) {
                m_found.push_back(it->id);
            }
        }
    }

    // Only a reference is kept, so the list must outlive the index and stay unchanged, since the
    // ids are positions in it.
    const std::vector<std::string>& m_domains;
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_found;
    std::string m_shorter;
};

bool IsBlank(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // as blanks, cutting into UTF-8 text.
    return static_cast<unsigned char>(c) <= 32;
}

bool IsAsciiOnly(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool StartsWithAce(std::string_view label) {
    // The prefix alone does not count: at least one byte must follow "xn--".
    return label.size() > 4 && EqualIgnoringAsciiCase(label.substr(0, 4), "xn--");
}

// Replaces every `from` in `text` by `to`; true when there was one.
bool ReplaceIn(std::string& text, std::string_view from, std::string_view to) {
    bool any = false;
    // The search goes on after the inserted text, so a `to` that contains `from` cannot loop for
    // ever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        any = true;
    }
    return any;
}

void AddReason(std::string& reasons, std::string_view reason) {
    if (!reasons.empty()) {
        reasons += "; ";
    }
    reasons += reason;
}

// What stood around an address in its line, in the audit's words.
std::string_view SurroundingReason(std::string_view before, std::string_view after) {
    // The first test that fits names the reason, so the order below goes from the special cases to
    // the general one.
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
    // An empty side passes too, so a quote on one side only is enough.
    const auto quotesOnly = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c == '"' || c == '\'' || IsBlank(c); });
    };
    // Must come before the punctuation test, whose set also holds both quote characters.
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

}  // namespace

std::string AuditFileBeside(const std::string& cleanFile) {
    const std::size_t slash = cleanFile.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = cleanFile.rfind('.');
    // The dot must lie after the first character of the file name. "out/clean.txt" gives
    // "out/clean.audit.csv", while "lists.d/clean" and ".clean" have no extension to drop and keep
    // their whole text before ".audit.csv".
    const std::size_t stemEnd = dot != std::string::npos && dot > nameStart ? dot : cleanFile.size();
    return cleanFile.substr(0, stemEnd) + ".audit.csv";
}

// All that a cleaner keeps between lines. The order of the members matters: `typos` refers to
// `common`, which must therefore be constructed first and never changed afterwards.
struct AddressCleaner::Lists {
    std::vector<std::string> common;  // lower case, without duplicates
    StringSet commonSet;
    StringSet known;
    bool fixTypos;
    TypoIndex typos;
    psl_ctx_t* psl;
    // Answers already given: whether a top-level label is a real public suffix, and the typo
    // target of a domain (-1 for none). Lists hold few distinct domains; the cache is bounded.
    std::unordered_map<std::string, bool, StringHash, std::equal_to<>> suffixAnswers;
    // Holds positions in `common`, as TypoIndex gives them.
    std::unordered_map<std::string, int, StringHash, std::equal_to<>> typoAnswers;
    // Views into the line being cleaned, or into `work` when the repairs around the "@" were
    // needed; they are stale once the call returns.
    std::vector<std::string_view> found;  // the addresses of the line
    std::string work, domainText, domainAce;

    Lists(std::vector<std::string> domains, bool fix)
        : common(std::move(domains)), fixTypos(fix), typos(common), psl(psl_latest(nullptr)) {
        // Falls back to the data compiled into libpsl when psl_latest gives nothing.
        if (psl == nullptr) {
            psl = const_cast<psl_ctx_t*>(psl_builtin());
        }
        commonSet.insert(common.begin(), common.end());
        for (const std::string_view d : KnownMailboxDomains()) {
            known.emplace(d);
        }
    }
    ~Lists() {
        // The built-in data is static and not ours to free; psl_latest may have returned it as
        // well.
        if (psl != psl_builtin()) {
            psl_free(psl);
        }
    }

    static std::vector<std::string> Prepared(const std::vector<std::string>& domains) {
        std::vector<std::string> lowered;
        StringSet seen;
        for (const std::string& d : domains) {
            std::string l = LowerAscii(TrimText(d));
            // Duplicates must go: two equal entries would both be one edit from a typo, and
            // TypoIndex::Target would then call it ambiguous. The first of them keeps its place in
            // the order.
            if (!l.empty() && seen.insert(l).second) {
                lowered.push_back(std::move(l));
            }
        }
        return lowered;
    }

    bool IsRealSuffix(std::string_view label) {
        const auto it = suffixAnswers.find(label);
        if (it != suffixAnswers.end()) {
            return it->second;
        }
        const std::string key(label);
        // Without PSL_TYPE_NO_STAR_RULE the default "*" rule would make every unlisted single
        // label a public suffix, and no unknown ending would ever be rejected.
        const bool real = psl_is_public_suffix2(psl, key.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
        // Emptying the whole cache costs only repeated look-ups, as every answer can be worked out
        // again.
        if (suffixAnswers.size() > 100000) {
            suffixAnswers.clear();
        }
        suffixAnswers.emplace(key, real);
        return real;
    }

    // Misses are cached as -1 too, because looking up a domain hashes every one of its shortened
    // forms.
    int TypoTarget(std::string_view domain) {
        const auto it = typoAnswers.find(domain);
        if (it != typoAnswers.end()) {
            return it->second;
        }
        const int target = typos.Target(domain);
        if (typoAnswers.size() > 1000000) {
            typoAnswers.clear();
        }
        typoAnswers.emplace(std::string(domain), target);
        return target;
    }
};

AddressCleaner::AddressCleaner(const std::vector<std::string>& commonDomains, bool fixTypos)
    : m_lists(std::make_unique<Lists>(Lists::Prepared(commonDomains), fixTypos)) {}

// Defaulted here, where Lists is a complete type and can be destroyed.
AddressCleaner::~AddressCleaner() = default;

// Returns a reference to m_result, which the next call overwrites. Each repair adds its reason and
// sets beyondCase; any failed check leaves through `reject`.
const CleanedLine& AddressCleaner::CleanLine(std::string_view line) {
    Lists& lists = *m_lists;
    CleanedLine& r = m_result;
    r.clean = false;
    r.address.clear();
    r.reason.clear();
    r.beyondCase = false;
    r.typo = false;
    // Drops the reasons and flags gathered so far, so a rejected line reports only the cause of
    // its rejection.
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
        std::string& w = lists.work;
        w.assign(line);
        bool repaired = ReplaceIn(w, "\xEF\xBC\xA0", "@");  // the full-width "＠"
        // Blanks and separators beside an "@", and doubled "@": never part of an address.
        for (std::size_t at = w.find('@'); at != std::string::npos; at = w.find('@', at + 1)) {
            std::size_t left = at;
            while (left > 0 &&
                   (IsBlank(w[left - 1]) || std::string_view(".,;:").find(w[left - 1]) != std::string_view::npos)) {
                --left;
            }
            std::size_t right = at + 1;
            while (right < w.size() &&
                   (IsBlank(w[right]) || std::string_view("@.,;:_-").find(w[right]) != std::string_view::npos)) {
                ++right;
            }
            if (left != at || right != at + 1) {
                w.replace(left, right - left, "@");
                // The text has shifted; the next search must start just after the new "@".
                at = left;
                repaired = true;
            }
        }
        if (repaired) {
            FindAddresses(w, [&](std::string_view a) { lists.found.push_back(a); });
            // The addresses now view `work`, so `text` has to follow them, or the offset of the
            // address below would be taken between two unrelated buffers.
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
    // Anything on either side of the address counts as a change beyond letter case, even a single
    // blank.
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
    std::string& domain = lists.domainText;
    // A copy, because the domain is rewritten below while `address` views the caller's line or
    // `work`.
    domain.assign(address.substr(at + 1));
    LowerAsciiInPlace(domain);
    std::string& ace = lists.domainAce;
    ace.clear();
    // An "xn--" anywhere sends the domain to the slower path, which then decides label by label
    // whether it is a prefix.
    if (IsAsciiOnly(domain) && domain.find("xn--") == std::string::npos) {
        // The common case: an ASCII domain is its own ASCII form; only its labels' lengths count.
        std::size_t from = 0;
        // `from` moves past the old dot before the next one is sought. For "a.com" it is 0, then
        // 2, then npos after the last label, which ends the loop.
        for (std::size_t dot = domain.find('.'); from != std::string::npos;
             from = dot == std::string::npos ? dot : dot + 1, dot = domain.find('.', from)) {
            if ((dot == std::string::npos ? domain.size() : dot) - from > kMaxLabel) {
                return reject("label longer than 63");
            }
        }
        ace = domain;
    } else {
        // Builds two forms label by label: `ace` for the length limits and `unicodeDomain` for the
        // written address.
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
                // The non-transitional rules keep letters such as "ß" instead of turning them into
                // "ss", which would name another domain.
                if (idn2_to_ascii_8z(labelText.c_str(), &converted, IDN2_NONTRANSITIONAL) != IDN2_OK) {
                    std::free(converted);
                    return reject("invalid internationalised domain");
                }
                asciiLabel = converted;
                std::free(converted);
                char* back = nullptr;
                const int rc = idn2_to_unicode_8z8z(asciiLabel.c_str(), &back, 0);
                // The text is copied before `back` is freed; a failed conversion leaves it empty
                // and is rejected below.
                const std::string unicodeLabel = rc == IDN2_OK && back != nullptr ? back : "";
                std::free(back);
                // A label given in "xn--" form must come back from the conversion unchanged, and
                // it is kept in that form in the output.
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
        // Waits for the end of the loop, since `label` views `domain`. A difference can arise
        // where lower-casing touched ASCII only: "Äpfel.de" becomes "äpfel.de".
        if (unicodeDomain != domain) {
            AddReason(r.reason, "domain normalised");
            domain = unicodeDomain;
            r.beyondCase = true;
        }
    }
    if (ace.size() > kMaxDomain) {
        return reject("domain longer than 253");
    }

    // A top-level label said twice: ".com.com", or ".comcom" where "comcom" is no suffix.
    {
        const std::size_t lastDot = domain.rfind('.');
        const std::string_view last = std::string_view(domain).substr(lastDot + 1);
        // The test for 0 keeps lastDot - 1 from wrapping round to the end of the text.
        const std::size_t prevDot = lastDot == 0 ? std::string::npos : domain.rfind('.', lastDot - 1);
        if (prevDot != std::string::npos &&
            std::string_view(domain).substr(prevDot + 1, lastDot - prevDot - 1) == last && lists.IsRealSuffix(last)) {
            // The reason is built first, because `last` views the text that the next line cuts:
            // "a.com.com" loses everything from its second dot.
            AddReason(r.reason, "repeated ." + std::string(last) + " removed");
            domain.erase(lastDot);
            // Four bytes at least, so the repeated half has two or more. In "a.comcom" the last
            // dot is at 1, the half is 3 bytes long, and the cut at 1 + 1 + 3 = 5 leaves "a.com".
            r.beyondCase = true;
        } else if (last.size() >= 4 && last.size() % 2 == 0 &&
                   last.substr(0, last.size() / 2) == last.substr(last.size() / 2) && !lists.IsRealSuffix(last) &&
                   lists.IsRealSuffix(last.substr(0, last.size() / 2))) {
            AddReason(r.reason, "repeated ." + std::string(last.substr(0, last.size() / 2)) + " removed");
            domain.erase(lastDot + 1 + last.size() / 2);
            r.beyondCase = true;
        }
    }

    // A typo of a common mailbox domain, unless the domain is one of them or a known real one.
    if (lists.fixTypos && lists.commonSet.find(domain) == lists.commonSet.end() &&
        lists.known.find(domain) == lists.known.end()) {
        const int target = lists.TypoTarget(domain);
        if (target >= 0) {
            AddReason(r.reason, "typo " + domain + " -> " + lists.common[static_cast<std::size_t>(target)]);
            domain = lists.common[static_cast<std::size_t>(target)];
            r.beyondCase = true;
            r.typo = true;
        }
    }

    // Sought anew, since the repairs above may have shortened or replaced the domain.
    const std::size_t lastDot = domain.rfind('.');
    const std::string_view tld = std::string_view(domain).substr(lastDot + 1);
    if (!lists.IsRealSuffix(tld)) {
        return reject("unknown suffix ." + std::string(tld));
    }

    r.address.assign(local);
    LowerAsciiInPlace(r.address);
    r.address += '@';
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
    // The input is opened before any output is set up, so an input that cannot be opened ends the
    // run before the outputs are touched.
    LineReader input(files.input);
    OutputSet outputs;
    LineWriter clean(outputs, files.match);
    LineWriter rejected(outputs, files.reject);
    std::optional<LineWriter> audit;
    if (!options.audit.empty()) {
        audit.emplace(outputs, options.audit);
        audit->WriteLine("line,before,after,action,reason");
    }
    CleanCounts counts;
    std::string row;
    // The end is tested before each read, so an empty input gives no lines and, with an audit,
    // only the header row.
    while (!input.AtEnd()) {
        const std::string_view line = input.ReadLine();
        ++counts.total;
        const CleanedLine& result = cleaner.CleanLine(line);
        if (result.clean) {
            clean.WriteLine(result.address);
            ++counts.clean;
            // A change of letter case alone is not counted here, although it still gets a
            // "changed" row in the audit; the two numbers can differ.
            counts.changed += result.beyondCase ? 1 : 0;
            counts.typos += result.typo ? 1 : 0;
        } else {
            // The line is written as read, without any of the repairs tried on it.
            rejected.WriteLine(line);
            ++counts.rejected;
        }
        if (audit && (!result.clean || result.address != line)) {
            // The running total serves as the line number, counted from 1.
            row = DecimalText(counts.total);
            row += ',';
            row += CsvField(line);
            row += ',';
            row += CsvField(result.clean ? std::string_view(result.address) : line);
            row += result.clean ? ",changed," : ",rejected,";
            row += CsvField(result.reason);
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
    // Comes last, after every writer has closed: the outputs replace the old files only when the
    // whole run has succeeded.
    outputs.Commit();
    return counts;
}

}  // namespace quillmere
