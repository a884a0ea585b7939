#include "address_correction.h"

#include <array>

#include "primitives.h"

namespace quillmere {

namespace {

// Separators next to the "@", replaced by "@" in this order, one pass each.
constexpr std::array<std::string_view, 8> kCollapsePatterns{"@@@", "@@", "@.", "@-", "@_", ".@", "-@", "_@"};

// Runs cut from the local part (it keeps what follows the run) and from the domain part (it
// keeps what precedes it), longest first, grouped by separator. Every run of a group holds the
// group's two-byte run, so a group whose two-byte run is absent cannot cut anything.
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

constexpr std::array<std::string_view, 5> kSecondLevelSuffixes{".com.cn", ".net.cn", ".org.cn", ".edu.cn", ".gov.cn"};
constexpr std::array<std::string_view, 8> kTwoLetterFirstCut{".cn", ".tv", ".gs", ".hk", ".tw", ".jp", ".cc", ".sg"};
constexpr std::array<std::string_view, 8> kTwoLetterSecondCut{".cn", ".tv", ".gs", ".hk", ".tw", ".cc", ".sg", ".jp"};
// Each suffix with the suffix-and-dot whose presence anywhere blocks its cut.
struct GuardedSuffix {
    std::string_view suffix;
    std::string_view withDot;
};
constexpr std::array<GuardedSuffix, 6> kThreeLetter{{{".com", ".com."},
                                                     {".net", ".net."},
                                                     {".org", ".org."},
                                                     {".edu", ".edu."},
                                                     {".gov", ".gov."},
                                                     {".biz", ".biz."}}};
constexpr std::array<GuardedSuffix, 2> kFourLetter{{{".info", ".info."}, {".name", ".name."}}};

constexpr TextPos kPartLimit = 255;

bool IsSeparator(char c) { return c == '.' || c == '-' || c == '_'; }

TextPos Length(std::string_view s) { return static_cast<TextPos>(s.size()); }

// Cuts after a known suffix when the domain part has none at its end.
std::string_view FirstSuffixCut(std::string_view d) {
    bool secondLevel = false;
    for (const auto s : kSecondLevelSuffixes) {
        const TextPos p = FindText(s, d);
        if (p >= 2) {
            d = SubText(d, 1, p + 6);
            secondLevel = true;
        }
    }
    if (secondLevel) {
        return d;
    }
    for (const auto s : kTwoLetterFirstCut) {
        const TextPos p = FindText(s, d);
        if (p >= 2) {
            d = SubText(d, 1, p + 2);
        }
    }
    for (const auto& [s, withDot] : kThreeLetter) {
        const TextPos p = FindText(s, d);
        if (p >= 2 && FindText(withDot, d) == 0) {
            d = SubText(d, 1, p + 3);
        }
    }
    for (const auto& [s, withDot] : kFourLetter) {
        const TextPos p = FindText(s, d);
        if (p >= 2 && FindText(withDot, d) == 0) {
            d = SubText(d, 1, p + 4);
        }
    }
    return d;
}

// Cuts what follows the first three- or two-letter suffix, even one that begins the domain part.
std::string_view SecondSuffixCut(std::string_view d) {
    for (const auto& [s, withDot] : kThreeLetter) {
        const TextPos p = FindText(s, d);
        if (p >= 1 && FindText(withDot, d) == 0 && p != Length(d) - 3) {
            d = SubText(d, 1, p + 3);
        }
    }
    for (const auto s : kTwoLetterSecondCut) {
        const TextPos p = FindText(s, d);
        if (p >= 1 && p != Length(d) - 2 && SubText(d, p + 3, 1) != ".") {
            d = SubText(d, 1, p + 2);
        }
    }
    return d;
}

}  // namespace

bool HasKnownSuffix(std::string_view domain, const SuffixTexts& suffixes) {
    const TextPos n = Length(domain);
    return FindText(SubText(domain, n - 2, 3), suffixes.two) != 0 ||
           FindText(SubText(domain, n - 3, 4), suffixes.three) != 0 ||
           FindText(SubText(domain, n - 4, 5), suffixes.four) != 0;
}

AddressCorrector::AddressCorrector(const std::vector<std::string>& commonDomains, const SuffixTexts& suffixes)
    : m_suffixes(suffixes) {
    for (const auto& entry : commonDomains) {
        if (entry.empty()) {
            continue;  // an empty entry never matches
        }
        m_byFirstByte[static_cast<unsigned char>(entry[0])].push_back(m_domains.size());
        m_domains.push_back({entry, entry + "."});
    }
}

Verdict AddressCorrector::Correct(std::string_view line, std::string& out) {
    // Trim, then lower-case.
    m_line.assign(TrimText(line));
    LowerAsciiInPlace(m_line);

    // Collapse the separators next to the "@"; every pattern holds an "@".
    if (m_line.find('@') != std::string::npos) {
        for (const auto pattern : kCollapsePatterns) {
            if (m_line.find(pattern) != std::string::npos) {
                ReplaceAllInto(m_line, pattern, "@", m_scratch);
                m_line.swap(m_scratch);
            }
        }
    }
    const std::string_view text = m_line;

    // Split at the first "@"; the domain part keeps at most 255 bytes.
    const TextPos at = FindText("@", text);
    std::string_view local = SubText(text, 1, at - 1);
    std::string_view domain = SubText(text, at + 1, kPartLimit);

    for (const auto& group : kLocalRuns) {
        if (FindText(group.pair, local) == 0) {
            continue;
        }
        for (std::size_t i = 0; i < group.count; ++i) {
            const TextPos q = FindText(group.runs[i], local);
            if (q >= 1) {
                local = SubText(local, q + Length(group.runs[i]), kPartLimit);
            }
        }
    }
    for (const auto& group : kDomainRuns) {
        if (FindText(group.pair, domain) == 0) {
            continue;
        }
        for (std::size_t i = 0; i < group.count; ++i) {
            const TextPos q = FindText(group.runs[i], domain);
            if (q >= 1) {
                domain = SubText(domain, 1, q - 1);
            }
        }
    }

    while (!domain.empty() && IsSeparator(domain.back())) {
        domain.remove_suffix(1);
    }
    if (!HasKnownSuffix(domain, m_suffixes)) {
        domain = FirstSuffixCut(domain);
    }
    while (!local.empty() && IsSeparator(local.front())) {
        local = SubText(local, 2, kPartLimit);
    }

    // The common-domain cut. A cut leaves the domain part equal to a prefix of itself, so its
    // first byte never changes and only the entries that begin with that byte can match.
    if (!domain.empty()) {
        for (const std::size_t index : m_byFirstByte[static_cast<unsigned char>(domain[0])]) {
            const auto& [entry, withDot] = m_domains[index];
            if (domain.starts_with(entry) && FindText(withDot, domain) == 0) {
                domain = SubText(domain, 1, Length(entry));
            }
        }
    }

    domain = SecondSuffixCut(domain);

    const bool accepted = HasKnownSuffix(domain, m_suffixes) && Length(local) <= 20 && Length(domain) <= 30;

    out.assign(local);
    out += '@';
    out.append(domain);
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
                             const SuffixTexts& suffixes, const std::function<void()>& afterOpen) {
    AddressCorrector corrector(commonDomains, suffixes);
    std::string written;
    return BatchPass(
        files,
        [&](std::string_view line) {
            const Verdict verdict = corrector.Correct(line, written);
            return StepResult{verdict, written};
        },
        LoopForm::ReadFirst, afterOpen);
}

}  // namespace quillmere
