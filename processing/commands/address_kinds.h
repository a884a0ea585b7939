// Who an address belongs to, beyond its letters: a role (info@, sales@) that reaches a team, a
// throwaway domain that stops working in hours, and what kind of domain it is for the domain
// counts. The lists come from maintained public lists (processing/data/, refreshed by
// scripts/refresh_address_lists.sh); our own knowledge of real domains always wins over them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "processing/text/byte_scan.h"

namespace quillmere {

// A hash that looks texts up by view, without a string made for each look-up.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Calls `entry(text, lineNumber)` for each entry of a list file's text: one a line (LF, CR LF
// or CR), trimmed, A-Z lower-cased; blank lines and lines that begin with "#" are skipped.
void ForEachListEntry(std::string_view text, const std::function<void(std::string_view, int)>& entry);

// The lists the project ships, built in whole (processing/data/role_addresses.txt and
// disposable_domains.txt, with their source, date and licence): for a run that gives no list.
std::string_view BuiltinRoleListText();
std::string_view BuiltinDisposableListText();

// The local parts that name a role rather than a person.
class RoleList {
public:
    // From a list file's text, one local part a line. Throws Error for an entry holding "@" or a
    // space, naming its line.
    explicit RoleList(std::string_view text);

    // Whether the local part of `address` (what precedes its last "@", trimmed, in any case)
    // is a role. A "+tag" reaches the role's own mailbox, so "info+x@" is one; "info.team@" is
    // another local part and is one only when the list names it ("sales.team" is listed).
    // An address without "@" is none.
    bool IsRole(std::string_view address) const;
    // The same for a local part already in lower case and trimmed, as a cleaned address holds it.
    bool IsLowerCaseRole(std::string_view local) const;

    std::size_t size() const { return m_roles.size(); }

private:
    TextSet m_roles;
    std::size_t m_longest = 0;
    // For each first byte of a role, a bit for each length a role with it has: most local parts
    // are no role, and these bits tell so before the local part is lowered and looked up.
    std::array<std::uint64_t, 256> m_lengthsByFirst{};
    static constexpr std::size_t kLongestTold = 63;  // longer roles are told by the last bit
    // A bit for the hash of each role, about 32 a role: asked of a lower-case local part before
    // the set, which a local part of a role's first byte and length still rarely is in.
    std::vector<std::uint64_t> m_filter;
    bool MayBeRole(std::string_view lowerLocal) const {
        const std::size_t bit = ShortTextHash(lowerLocal.data(), lowerLocal.size()) & (m_filter.size() * 64 - 1);
        return (m_filter[bit / 64] >> (bit % 64) & 1) != 0;
    }
};

// Domains that our own lists know as real mailboxes of people: the common-domain list (as the
// settings or the window give it) and the domains of the mail providers whose mailbox rules we
// keep (MailboxProviders()). A domain here is never disposable.
struct KnownDomains {
    std::vector<std::string> common;
    std::vector<std::string_view> providers;
};

// The common domains given and the providers' domains. Not the wider list of real mailbox
// domains that the typo rule spares (KnownMailboxDomains()): it is gathered from lists of free
// mail services that also name thousands of throwaway ones (10-minute-mail.com, mailinator.com),
// which must stay throwaway.
KnownDomains DefaultKnownDomains(std::vector<std::string> common);

// A throwaway-domain list, checked on the registrable domain.
class DisposableDomains {
public:
    // From a list file's text, one domain a line (a leading "@" and a trailing "." are taken
    // off). Throws Error for an entry that is no domain, naming its line. The domains of `known`
    // are dropped from the list, and so are their subdomains' matches.
    DisposableDomains(std::string_view text, const KnownDomains& known);
    ~DisposableDomains();
    DisposableDomains(DisposableDomains&&) noexcept;
    DisposableDomains& operator=(DisposableDomains&&) noexcept;

    // Whether `domain` (lower case, as an address key holds it) is throwaway: it is listed, or
    // the domain it is a subdomain of is, down to its registrable domain ("x.mailinator.com"
    // when "mailinator.com" is listed, but not "x.github.io" when the list names the public
    // suffix "github.io"). Never for a known domain or a subdomain of one.
    bool IsDisposable(std::string_view domain) const;

    // The entries kept (listed and not known).
    std::size_t size() const;

private:
    enum class Verdict : std::uint8_t { Known, Listed };
    TextMap<Verdict> m_domains;
    // Two bits of one word for the hash of each domain of `m_domains`, about eight bits a domain:
    // most domains looked up are on no list, and one word of a table small enough for the
    // processor's caches tells so.
    std::vector<std::uint64_t> m_filter;
    static std::uint64_t FilterBits(std::uint64_t hash) {
        return std::uint64_t{1} << (hash >> 52 & 63) | std::uint64_t{1} << (hash >> 58);
    }
    bool MayHold(std::string_view domain) const {
        const std::uint64_t hash = ShortTextHash(domain.data(), domain.size());
        const std::uint64_t bits = FilterBits(hash);
        return (m_filter[hash & (m_filter.size() - 1)] & bits) == bits;
    }
    struct Suffixes;
    std::unique_ptr<Suffixes> m_suffixes;  // the Public Suffix List, where the build has it
    bool IsPublicSuffix(std::string_view domain) const;
};

// What kind of domain a domain is, for the domain counts.
enum class DomainKind : std::uint8_t { Common, FreeProvider, Disposable, Other };

// The column's words: "common", "free provider", "disposable", "other".
std::string_view DomainKindText(DomainKind kind);

// Tells the kind of a domain: one of the common-domain list is common; else one of the known
// providers a free provider; else one the throwaway list names disposable; else one of the wider
// list of real mailbox domains (KnownMailboxDomains()) a free provider; else other. That list
// comes after the throwaway one because its sources name thousands of throwaway services too.
class DomainKinds {
public:
    // `disposable` may be null: no domain is then disposable. It must outlive this object.
    DomainKinds(const KnownDomains& known, const DisposableDomains* disposable);
    DomainKind KindOf(std::string_view domain) const;

private:
    TextMap<DomainKind> m_known;
    const DisposableDomains* m_disposable;
    std::unordered_set<std::string_view> m_mailboxDomains;
};

}  // namespace quillmere
