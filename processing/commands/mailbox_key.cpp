#include "processing/commands/mailbox_key.h"

#include <algorithm>
#include <array>
#include <cstdint>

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

// A rule made ready for the loop: what each byte of a local part becomes (-1: dropped).
struct ReadyRule {
    const MailboxRule* rule = nullptr;
    std::array<std::int16_t, 256> byteTo{};
};

// The rows by domain. dedup keys every line, and most lines are of no row: a domain is placed by
// a cheap mix of its length and two of its bytes, and an empty place turns it away at once; the
// few domains of one place are compared whole.
class RuleIndex {
public:
    RuleIndex() {
        const std::vector<MailboxProvider>& providers = MailboxProviders();
        m_rules.resize(providers.size());
        std::vector<std::pair<std::size_t, Entry>> placed;
        for (std::size_t p = 0; p < providers.size(); ++p) {
            ReadyRule& ready = m_rules[p];
            ready.rule = &providers[p].rule;
            for (std::size_t b = 0; b < ready.byteTo.size(); ++b) {
                const char c = static_cast<char>(b);
                const bool ignored = ready.rule->ignored.find(c) != std::string_view::npos;
                ready.byteTo[b] = ignored ? std::int16_t{-1}
                                          : static_cast<std::int16_t>(ready.rule->dotIsHyphen && c == '.' ? '-' : b);
            }
            for (const std::string_view domain : providers[p].domains) {
                placed.emplace_back(Place(domain), Entry{domain, &ready});
            }
        }
        std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [place, entry] : placed) {
            ++m_starts[place + 1];
            m_entries.push_back(entry);
        }
        for (std::size_t i = 1; i < m_starts.size(); ++i) {
            m_starts[i] += m_starts[i - 1];
        }
    }

    const ReadyRule* Find(std::string_view domain) const {
        if (domain.empty()) {
            return nullptr;
        }
        const std::size_t place = Place(domain);
        for (std::uint16_t i = m_starts[place]; i < m_starts[place + 1]; ++i) {
            if (m_entries[i].domain == domain) {
                return m_entries[i].rule;
            }
        }
        return nullptr;
    }

private:
    static constexpr std::size_t kPlaces = 4096;
    struct Entry {
        std::string_view domain;
        const ReadyRule* rule;
    };
    static std::size_t Place(std::string_view domain) {
        const auto byte = [&](std::size_t i) { return std::size_t{static_cast<unsigned char>(domain[i])}; };
        return (domain.size() * 131 + byte(0) * 31 + byte(domain.size() - 1)) % kPlaces;
    }
    std::vector<ReadyRule> m_rules;
    std::vector<Entry> m_entries;
    std::array<std::uint16_t, kPlaces + 1> m_starts{};
};

const RuleIndex& Rules() {
    static const RuleIndex index;
    return index;
}

// Rewrites key[0, at) in place by `ready`; returns the local part's new length, or 0 when the
// rule would leave nothing of it.
std::size_t ApplyToLocalPart(const ReadyRule& ready, std::string& key, std::size_t at) {
    const MailboxRule& rule = *ready.rule;
    std::size_t end = at;
    if (rule.tagSeparator != 0) {
        const std::size_t tag = std::string_view(key.data(), at).find(rule.tagSeparator);
        if (tag != std::string_view::npos) {
            end = rule.keepSeparator ? tag + 1 : tag;
        }
    }
    std::size_t out = 0;
    for (std::size_t in = 0; in < end; ++in) {
        const std::int16_t to = ready.byteTo[static_cast<unsigned char>(key[in])];
        if (to >= 0) {
            key[out++] = static_cast<char>(to);
        }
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
    const ReadyRule* ready = Rules().Find(domain);
    return ready == nullptr ? nullptr : ready->rule;
}

void MailboxKey(std::string_view line, std::string& key) {
    AddressKey(line, key);
    const std::size_t at = key.rfind('@');
    if (at == std::string::npos || at == 0) {
        return;
    }
    const ReadyRule* ready = Rules().Find(std::string_view(key).substr(at + 1));
    if (ready == nullptr) {
        return;
    }
    const MailboxRule* rule = ready->rule;
    const std::size_t localEnd = ApplyToLocalPart(*ready, key, at);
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
