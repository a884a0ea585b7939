#include "processing/commands/mailbox_key.h"

#include <unordered_map>

#include "processing/commands/list_toolkit.h"

namespace quillmere {

namespace {

// A rule of a sub-address separator, the bytes ignored and the one domain of the row.
MailboxRule Rule(char separator, std::string_view ignored = {}, std::string_view canonicalDomain = {}) {
    MailboxRule rule;
    rule.tagSeparator = separator;
    rule.ignored = ignored;
    rule.canonicalDomain = canonicalDomain;
    return rule;
}

// Gmail: "Dots don't matter in Gmail addresses", "+anything" reaches the same inbox, and
// googlemail.com is the same mailbox as gmail.com.
MailboxProvider Google() {
    return {"Google", {"gmail.com", "googlemail.com"}, Rule('+', ".", "gmail.com")};
}

// Outlook.com: "+" sub-addresses; dots count, and hotmail, live, msn and outlook addresses of one
// name are separate accounts, so each domain stays.
MailboxProvider Microsoft() {
    return {"Microsoft",
            {"hotmail.com",    "hotmail.at",     "hotmail.be",     "hotmail.ca",     "hotmail.cl",     "hotmail.co.il",
             "hotmail.co.nz",  "hotmail.co.th",  "hotmail.co.uk",  "hotmail.com.ar", "hotmail.com.au", "hotmail.com.br",
             "hotmail.com.gr", "hotmail.com.mx", "hotmail.com.pe", "hotmail.com.tr", "hotmail.com.vn", "hotmail.cz",
             "hotmail.de",     "hotmail.dk",     "hotmail.es",     "hotmail.fr",     "hotmail.hu",     "hotmail.id",
             "hotmail.ie",     "hotmail.in",     "hotmail.it",     "hotmail.jp",     "hotmail.kr",     "hotmail.lv",
             "hotmail.my",     "hotmail.ph",     "hotmail.pt",     "hotmail.sa",     "hotmail.sg",     "hotmail.sk",
             "live.com",       "live.be",        "live.ca",        "live.cl",        "live.co.uk",     "live.com.ar",
             "live.com.au",    "live.com.mx",    "live.de",        "live.dk",        "live.es",        "live.eu",
             "live.fr",        "live.ie",        "live.in",        "live.it",        "live.jp",        "live.nl",
             "live.no",        "live.se",        "msn.com",        "outlook.com",    "outlook.at",     "outlook.be",
             "outlook.cl",     "outlook.co.il",  "outlook.co.nz",  "outlook.co.th",  "outlook.com.ar", "outlook.com.au",
             "outlook.com.br", "outlook.com.gr", "outlook.com.pe", "outlook.com.tr", "outlook.com.vn", "outlook.cz",
             "outlook.de",     "outlook.dk",     "outlook.es",     "outlook.fr",     "outlook.hu",     "outlook.id",
             "outlook.ie",     "outlook.in",     "outlook.it",     "outlook.jp",     "outlook.kr",     "outlook.lv",
             "outlook.my",     "outlook.ph",     "outlook.pt",     "outlook.sa",     "outlook.sg",     "outlook.sk",
             "passport.com"},
            Rule('+')};
}

// Yahoo: disposable addresses are "basename-keyword"; the base name alone is no address, and a
// Yahoo ID holds no "-", so the key keeps the "-" and never names an ID's own mailbox. Dots count;
// "+" is no separator there.
MailboxRule YahooRule() {
    MailboxRule rule = Rule('-');
    rule.keepSeparator = true;
    return rule;
}
MailboxProvider Yahoo() {
    return {"Yahoo",
            {"yahoo.com",    "yahoo.ae",     "yahoo.at",     "yahoo.be",     "yahoo.ca",      "yahoo.ch",
             "yahoo.co.id",  "yahoo.co.il",  "yahoo.co.in",  "yahoo.co.jp",  "yahoo.co.nz",   "yahoo.co.th",
             "yahoo.co.uk",  "yahoo.co.za",  "yahoo.com.ar", "yahoo.com.au", "yahoo.com.br",  "yahoo.com.co",
             "yahoo.com.hk", "yahoo.com.hr", "yahoo.com.mx", "yahoo.com.my", "yahoo.com.ph",  "yahoo.com.sg",
             "yahoo.com.tr", "yahoo.com.tw", "yahoo.com.vn", "yahoo.cz",     "yahoo.de",      "yahoo.dk",
             "yahoo.es",     "yahoo.fi",     "yahoo.fr",     "yahoo.gr",     "yahoo.hu",      "yahoo.ie",
             "yahoo.in",     "yahoo.it",     "yahoo.nl",     "yahoo.no",     "yahoo.pl",      "yahoo.pt",
             "yahoo.ro",     "yahoo.ru",     "yahoo.se",     "ymail.com",    "rocketmail.com"},
            YahooRule()};
}

// iCloud: "+" sub-addresses; an @me.com or @mac.com address is the same mailbox as the
// @icloud.com address of that name.
MailboxProvider Apple() {
    return {"Apple", {"icloud.com", "me.com", "mac.com"}, Rule('+', "", "icloud.com")};
}

// Yandex: "+" sub-addresses; a login is reached under every Yandex domain, and a dot and a
// hyphen in it are the same.
MailboxRule YandexRule() {
    MailboxRule rule = Rule('+', "", "yandex.ru");
    rule.dotIsHyphen = true;
    return rule;
}
MailboxProvider Yandex() {
    return {"Yandex",
            {"yandex.ru", "ya.ru",         "yandex.com",    "yandex.by",    "yandex.kz", "yandex.ua", "yandex.com.tr",
             "yandex.az", "yandex.com.am", "yandex.com.ge", "yandex.co.il", "yandex.kg", "yandex.lt", "yandex.lv",
             "yandex.md", "yandex.tj",     "yandex.tm",     "yandex.uz",    "yandex.ee", "yandex.fr", "narod.ru"},
            YandexRule()};
}

// Proton: "+" aliases; ".", "_" and "-" in a username are transparent, and a username is one
// mailbox under all of Proton's personal domains.
MailboxProvider Proton() {
    return {"Proton", {"proton.me", "protonmail.com", "protonmail.ch", "pm.me"}, Rule('+', "._-", "proton.me")};
}

// Fastmail: "+" sub-addresses on each of its domains, each a namespace of its own.
MailboxProvider Fastmail() {
    return {"Fastmail",
            {"fastmail.com", "fastmail.fm", "fastmail.cn", "fastmail.co.uk", "fastmail.com.au", "fastmail.de",
             "fastmail.es", "fastmail.fr", "fastmail.in", "fastmail.jp", "fastmail.mx", "fastmail.net", "fastmail.nl",
             "fastmail.org", "fastmail.se", "fastmail.to", "fastmail.tw", "fastmail.us", "messagingengine.com"},
            Rule('+')};
}

// Zoho Mail and HEY: "+" sub-addresses.
MailboxProvider Zoho() {
    return {"Zoho", {"zoho.com", "zohomail.com"}, Rule('+')};
}
MailboxProvider Hey() {
    return {"HEY", {"hey.com"}, Rule('+')};
}

using RuleIndex = std::unordered_map<std::string_view, const MailboxRule*>;

const RuleIndex& Rules() {
    static const RuleIndex index = [] {
        RuleIndex built;
        for (const MailboxProvider& provider : MailboxProviders()) {
            for (const std::string_view domain : provider.domains) {
                built.emplace(domain, &provider.rule);
            }
        }
        return built;
    }();
    return index;
}

// Rewrites key[0, at) in place by `rule`; returns the local part's new length, or 0 when the rule
// would leave nothing of it.
std::size_t ApplyToLocalPart(const MailboxRule& rule, std::string& key, std::size_t at) {
    std::size_t end = at;
    if (rule.tagSeparator != 0) {
        const std::size_t tag = std::string_view(key.data(), at).find(rule.tagSeparator);
        if (tag != std::string_view::npos) {
            end = rule.keepSeparator ? tag + 1 : tag;
        }
    }
    std::size_t out = 0;
    for (std::size_t in = 0; in < end; ++in) {
        char c = key[in];
        if (rule.ignored.find(c) != std::string_view::npos) {
            continue;
        }
        if (rule.dotIsHyphen && c == '.') {
            c = '-';
        }
        key[out++] = c;
    }
    // "+news@gmail.com" or "...@gmail.com" would key as "@gmail.com", a whole domain's entry.
    const bool nothingLeft = out == 0 || (rule.keepSeparator && out == 1 && end == 1);
    return nothingLeft ? 0 : out;
}

}  // namespace

const std::vector<MailboxProvider>& MailboxProviders() {
    static const std::vector<MailboxProvider> providers{Google(), Microsoft(), Yahoo(), Apple(), Yandex(),
                                                        Proton(), Fastmail(),  Zoho(),  Hey()};
    return providers;
}

const MailboxRule* MailboxRuleOf(std::string_view domain) {
    const RuleIndex& rules = Rules();
    const auto it = rules.find(domain);
    return it == rules.end() ? nullptr : it->second;
}

void MailboxKey(std::string_view line, std::string& key) {
    AddressKey(line, key);
    const std::size_t at = key.rfind('@');
    if (at == std::string::npos || at == 0) {
        return;
    }
    const MailboxRule* rule = MailboxRuleOf(std::string_view(key).substr(at + 1));
    if (rule == nullptr) {
        return;
    }
    const std::size_t localEnd = ApplyToLocalPart(*rule, key, at);
    if (localEnd == 0) {
        // The rewrite in place cannot be undone; a local part of nothing but a tag or dots is
        // rare enough to key again.
        AddressKey(line, key);
        return;
    }
    if (rule->canonicalDomain.empty()) {
        key.erase(localEnd, at - localEnd);
        return;
    }
    key.resize(localEnd);
    key += '@';
    key += rule->canonicalDomain;
}

void KeyOf(KeyKind kind, std::string_view line, std::string& key) {
    if (kind == KeyKind::Mailbox) {
        MailboxKey(line, key);
    } else {
        AddressKey(line, key);
    }
}

}  // namespace quillmere
