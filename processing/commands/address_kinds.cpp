#include "processing/commands/address_kinds.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "processing/commands/mailbox_domains.h"
#include "processing/commands/mailbox_key.h"
#include "processing/platform/errors.h"
#include "processing/text/byte_scan.h"
#include "processing/text/primitives.h"

#ifdef QUILLMERE_HAS_CLEANING
#include "processing/commands/suffix_list.h"
#endif

namespace quillmere {

namespace {

[[noreturn]] void BadEntry(std::string_view what, int line, std::string_view entry) {
    throw Error("Line " + std::to_string(line) + " of the " + std::string(what) + " is no " +
                (what == "role list" ? "local part" : "domain") + ": '" + std::string(entry) + "'.");
}

bool IsDomainByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsDomain(std::string_view d) {
    if (d.empty() || d.front() == '.' || d.back() == '.' || d.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : d) {
        if (!IsDomainByte(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void ForEachListEntry(std::string_view text, const std::function<void(std::string_view, int)>& entry) {
    std::string lowered;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // (one scan for either break: a search for a set of bytes looks at each byte once per member)
        const auto end =
            static_cast<std::size_t>(FindLineBreak(text.data() + start, text.data() + text.size()) - text.data());
        ++number;
        const std::string_view trimmed = TrimText(text.substr(start, end - start));
        if (!trimmed.empty() && trimmed.front() != '#') {
            lowered.assign(trimmed);
            LowerAsciiInPlace(lowered);
            entry(lowered, number);
        }
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

RoleList::RoleList(std::string_view text) {
    ForEachListEntry(text, [&](std::string_view role, int line) {
        if (role.find_first_of("@ \t") != std::string_view::npos) {
            BadEntry("role list", line, role);
        }
        m_longest = std::max(m_longest, role.size());
        m_roles.emplace(role);
        m_lengthsByFirst[static_cast<unsigned char>(role.front())] |= std::uint64_t{1}
                                                                      << std::min(role.size(), kLongestTold);
    });
    std::size_t words = 1;  // at least 32 bits for each role, a power of two
    while (words * 64 < 32 * m_roles.size()) {
        words *= 2;
    }
    m_filter.assign(words, 0);
    for (const std::string& role : m_roles) {
        const std::size_t bit = ShortTextHash(role.data(), role.size()) & (words * 64 - 1);
        m_filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

bool RoleList::IsLowerCaseRole(std::string_view local) const {
    local = local.substr(0, local.find('+'));
    if (local.empty() || local.size() > m_longest ||
        (m_lengthsByFirst[static_cast<unsigned char>(local.front())] >> std::min(local.size(), kLongestTold) & 1) ==
            0) {
        return false;
    }
    return MayBeRole(local) && m_roles.find(local) != m_roles.end();
}

bool RoleList::IsRole(std::string_view address) const {
    address = TrimText(address);
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos) {
        return false;
    }
    std::string_view local = address.substr(0, at);
    local = local.substr(0, local.find('+'));
    // Longer than any role cannot be one; the bound also keeps the lower-cased copy on the stack.
    constexpr std::size_t kBuffer = 128;
    if (local.empty() || local.size() > m_longest || local.size() > kBuffer ||
        (m_lengthsByFirst[static_cast<unsigned char>(LowerAsciiByte(local.front()))] >>
             std::min(local.size(), kLongestTold) &
         1) == 0) {
        return false;
    }
    std::array<char, kBuffer> lowered{};
    for (std::size_t i = 0; i < local.size(); ++i) {
        lowered[i] = LowerAsciiByte(local[i]);
    }
    const std::string_view key(lowered.data(), local.size());
    return MayBeRole(key) && m_roles.find(key) != m_roles.end();
}

KnownDomains DefaultKnownDomains(std::vector<std::string> common) {
    KnownDomains known{.common = std::move(common), .providers = {}};
    for (const MailboxProvider& provider : MailboxProviders()) {
        known.providers.insert(known.providers.end(), provider.domains.begin(), provider.domains.end());
    }
    return known;
}

#ifdef QUILLMERE_HAS_CLEANING
struct DisposableDomains::Suffixes {
    // The list as the cleaning pass reads it.
    SuffixList list;
    const psl_ctx_t* psl = list.get();
};
#else
// Without the Public Suffix List, a listed domain of two labels or more is taken as registrable.
struct DisposableDomains::Suffixes {};
#endif

DisposableDomains::DisposableDomains(std::string_view text, const KnownDomains& known)
    : m_suffixes(std::make_unique<Suffixes>()) {
    m_domains.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + known.common.size() +
                      known.providers.size());
    ForEachListEntry(text, [&](std::string_view domain, int line) {
        if (domain.front() == '@') {
            domain.remove_prefix(1);
        }
        if (!domain.empty() && domain.back() == '.') {
            domain.remove_suffix(1);
        }
        if (!IsDomain(domain)) {
            BadEntry("disposable list", line, domain);
        }
        m_domains.emplace(domain, Verdict::Listed);
    });
    // Known domains are kept as such, so that a subdomain of one is never matched by a listed
    // domain above it either.
    for (const std::string& d : known.common) {
        m_domains.insert_or_assign(LowerAscii(TrimText(d)), Verdict::Known);
    }
    for (const std::string_view d : known.providers) {
        m_domains.insert_or_assign(LowerAscii(TrimText(d)), Verdict::Known);
    }
    std::size_t words = 64;  // at least eight bits for each domain, a power of two
    while (words * 64 < 8 * m_domains.size()) {
        words *= 2;
    }
    m_filter.assign(words, 0);
    for (const auto& [domain, verdict] : m_domains) {
        const std::uint64_t hash = ShortTextHash(domain.data(), domain.size());
        m_filter[hash & (words - 1)] |= FilterBits(hash);
    }
}

DisposableDomains::~DisposableDomains() = default;
DisposableDomains::DisposableDomains(DisposableDomains&&) noexcept = default;
DisposableDomains& DisposableDomains::operator=(DisposableDomains&&) noexcept = default;

std::size_t DisposableDomains::size() const {
    std::size_t listed = 0;
    for (const auto& [domain, verdict] : m_domains) {
        listed += verdict == Verdict::Listed ? 1 : 0;
    }
    return listed;
}

bool DisposableDomains::IsPublicSuffix(std::string_view domain) const {
#ifdef QUILLMERE_HAS_CLEANING
    const std::string text(domain);
    return psl_is_public_suffix(m_suffixes->psl, text.c_str()) != 0;
#else
    return domain.find('.') == std::string_view::npos;
#endif
}

bool DisposableDomains::IsDisposable(std::string_view domain) const {
    // The domain itself, then each domain it is a subdomain of, but never its last label alone.
    std::string_view listedLevel;
    for (std::string_view level = domain; level.find('.') != std::string_view::npos;) {
        const auto it = MayHold(level) ? m_domains.find(level) : m_domains.end();
        if (it != m_domains.end()) {
            if (it->second == Verdict::Known) {
                return false;
            }
            if (listedLevel.empty()) {
                listedLevel = level;
            }
        }
        level.remove_prefix(level.find('.') + 1);
    }
    if (listedLevel.empty()) {
        return false;
    }
    // A listed domain matches itself; a subdomain only when it sits at or below a registrable
    // domain. The Public Suffix List is asked only here, for the few lines that hit the list.
    return listedLevel.size() == domain.size() || !IsPublicSuffix(listedLevel);
}

std::string_view DomainKindText(DomainKind kind) {
    switch (kind) {
        case DomainKind::Common:
            return "common";
        case DomainKind::FreeProvider:
            return "free provider";
        case DomainKind::Disposable:
            return "disposable";
        case DomainKind::Other:
            break;
    }
    return "other";
}

DomainKinds::DomainKinds(const KnownDomains& known, const DisposableDomains* disposable)
    : m_disposable(disposable), m_mailboxDomains(KnownMailboxDomains().begin(), KnownMailboxDomains().end()) {
    for (const std::string_view d : known.providers) {
        m_known.insert_or_assign(LowerAscii(TrimText(d)), DomainKind::FreeProvider);
    }
    // The common-domain list names the domains that matter most to the user: its word wins.
    for (const std::string& d : known.common) {
        m_known.insert_or_assign(LowerAscii(TrimText(d)), DomainKind::Common);
    }
}

DomainKind DomainKinds::KindOf(std::string_view domain) const {
    const auto it = m_known.find(domain);
    if (it != m_known.end()) {
        return it->second;
    }
    if (m_disposable != nullptr && m_disposable->IsDisposable(domain)) {
        return DomainKind::Disposable;
    }
    return m_mailboxDomains.count(domain) != 0 ? DomainKind::FreeProvider : DomainKind::Other;
}

}  // namespace quillmere
