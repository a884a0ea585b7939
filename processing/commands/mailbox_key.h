// The key two addresses are compared by when one person's several spellings count as one:
// the providers' own rules of which spellings reach one mailbox ("Zhang.San+news@gmail.com"
// is "zhangsan@gmail.com"), kept as a small table, one row per provider.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// How lines are compared: by their address as written (trimmed, A-Z lower-cased), or by the
// mailbox the address reaches.
enum class KeyKind { Address, Mailbox };

// What a provider's mailboxes ignore in the local part, and the domain their domains stand for.
struct MailboxRule {
    // Where a sub-address starts ('+' for "name+tag"): it and what follows it are dropped.
    // 0: the provider has none.
    char tagSeparator = 0;
    // Keep the separator in the key: where the part before it is not itself an address (Yahoo's
    // "base-keyword" addresses), so that the key never names someone else's mailbox.
    bool keepSeparator = false;
    // Bytes the provider takes no notice of in a local part ("." for Gmail).
    std::string_view ignored;
    // Yandex delivers "ivan.petrov" and "ivan-petrov" to one login.
    bool dotIsHyphen = false;
    // The one domain that all the row's domains reach; empty when each is a mailbox of its own.
    std::string_view canonicalDomain;
};

// One row of the table: a provider, its domains (lower case) and its rule.
struct MailboxProvider {
    std::string_view name;
    std::vector<std::string_view> domains;
    MailboxRule rule;
};

// The table, one row per provider, each rule as the provider documents it.
const std::vector<MailboxProvider>& MailboxProviders();

// The provider's rule for `domain` (lower case); nullptr for a domain of no known provider.
const MailboxRule* MailboxRuleOf(std::string_view domain);

// Writes the mailbox key of `line` into `key` (reused, so that a loop allocates nothing once
// it has grown): the address key (trimmed, A-Z lower-cased), with the rule of its domain's
// provider applied. A line of no known provider, without "@", or whose local part the rule
// would leave empty keeps its address key.
void MailboxKey(std::string_view line, std::string& key);

// The key of `kind`: AddressKey's for `KeyKind::Address`, MailboxKey's for `KeyKind::Mailbox`.
void KeyOf(KeyKind kind, std::string_view line, std::string& key);

}  // namespace quillmere
