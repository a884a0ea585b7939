#include "processing/commands/mailbox_key.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quillmere;

struct KeyCase {
    const char* name;
    std::string_view line;
    std::string_view key;
};

// One key buffer through all rows, as dedup uses it: a short key after a long one must not keep
// the long one's tail.
void ExpectKeys(KeyKind kind, const std::vector<KeyCase>& cases) {
    std::string key = "left over from an earlier line, longer than any row";
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyOf(kind, c.line, key);
        EXPECT_EQ(key, c.key);
    }
}

TEST(MailboxKey, AppliesEachProvidersRule) {
    ExpectKeys(KeyKind::Mailbox,
               {
                   {"gmail: dots and a +tag", "Zhang.San+news@gmail.com", "zhangsan@gmail.com"},
                   {"googlemail is gmail", "zhang.san@GoogleMail.com", "zhangsan@gmail.com"},
                   {"gmail: a tag holding dots", "zhangsan+a.b.c@gmail.com", "zhangsan@gmail.com"},
                   {"outlook: +tag dropped, dots count", "Li.Na+shop@outlook.com", "li.na@outlook.com"},
                   {"hotmail keeps its own domain", "li.na+x@hotmail.co.uk", "li.na@hotmail.co.uk"},
                   {"msn", "li.na+x@msn.com", "li.na@msn.com"},
                   {"yahoo: the -keyword goes, the - stays", "li.na-shop@yahoo.com", "li.na-@yahoo.com"},
                   {"yahoo: + is no separator", "li.na+shop@yahoo.com", "li.na+shop@yahoo.com"},
                   {"ymail", "base-x@ymail.com", "base-@ymail.com"},
                   {"icloud +tag", "wang+x@icloud.com", "wang@icloud.com"},
                   {"me.com is icloud", "Wang.Fang@me.com", "wang.fang@icloud.com"},
                   {"mac.com is icloud", "wang.fang+a@mac.com", "wang.fang@icloud.com"},
                   {"yandex: a dot is a hyphen", "Ivan.Petrov+shop@ya.ru", "ivan-petrov@yandex.ru"},
                   {"yandex.com is yandex.ru", "ivan-petrov@yandex.com", "ivan-petrov@yandex.ru"},
                   {"proton: . _ - are transparent", "John_Doe.x-y+news@pm.me", "johndoexy@proton.me"},
                   {"protonmail.ch is proton.me", "johndoe@protonmail.ch", "johndoe@proton.me"},
                   {"fastmail +tag, dots count", "a.b+c@fastmail.fm", "a.b@fastmail.fm"},
                   {"zoho +tag", "a.b+c@zoho.com", "a.b@zoho.com"},
                   {"trimmed and lower-cased first", " \tA.B+C@GMAIL.COM \r", "ab@gmail.com"},
               });
}

TEST(MailboxKey, LeavesOtherAddressesAsTheAddressKey) {
    ExpectKeys(KeyKind::Mailbox,
               {
                   {"unknown provider", "Zhang.San+news@163.com", "zhang.san+news@163.com"},
                   {"a subdomain of gmail is another domain", "a.b+c@mail.gmail.com", "a.b+c@mail.gmail.com"},
                   {"a look-alike of gmail", "a.b+c@gmail.co", "a.b+c@gmail.co"},
                   {"gmail as a subdomain", "a.b+c@gmail.com.example.org", "a.b+c@gmail.com.example.org"},
                   {"no @", "a.b+c gmail.com", "a.b+c gmail.com"},
                   {"nothing before @", "@gmail.com", "@gmail.com"},
                   {"only a tag: never a domain entry", "+news@gmail.com", "+news@gmail.com"},
                   {"only dots", "...@gmail.com", "...@gmail.com"},
                   {"only proton's transparent bytes", "._-@pm.me", "._-@pm.me"},
                   {"yahoo: only the separator", "-x@yahoo.com", "-x@yahoo.com"},
                   {"empty", "", ""},
                   {"blanks only", "  \t ", ""},
               });
}

TEST(MailboxKey, AddressKindKeepsTheAddressAsWritten) {
    ExpectKeys(KeyKind::Address, {
                                     {"gmail", " Zhang.San+news@GoogleMail.com ", "zhang.san+news@googlemail.com"},
                                     {"yahoo", "li.na-shop@yahoo.com", "li.na-shop@yahoo.com"},
                                 });
}

// The key of a key is itself, so that a list keyed once (a suppression list's entries) and an
// address keyed per line meet.
TEST(MailboxKey, KeyingAKeyChangesNothing) {
    const std::vector<std::string_view> lines{
        "Zhang.San+news@gmail.com", "li.na-shop@yahoo.com", "Ivan.Petrov+shop@ya.ru", "John_Doe+x@pm.me",
        "wang.fang+a@mac.com",      "+news@gmail.com",      "li.na+x@hotmail.co.uk",  "base-@ymail.com",
    };
    std::string once, twice;
    for (const std::string_view line : lines) {
        SCOPED_TRACE(line);
        MailboxKey(line, once);
        MailboxKey(once, twice);
        EXPECT_EQ(twice, once);
    }
}

TEST(MailboxKey, TableNamesEachDomainOnceAndLowerCase) {
    std::set<std::string_view> seen;
    for (const MailboxProvider& provider : MailboxProviders()) {
        SCOPED_TRACE(provider.name);
        EXPECT_FALSE(provider.domains.empty());
        for (const std::string_view domain : provider.domains) {
            EXPECT_TRUE(seen.insert(domain).second) << domain << " is in two rows";
            EXPECT_EQ(domain.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ @"), std::string_view::npos) << domain;
            EXPECT_EQ(MailboxRuleOf(domain), &provider.rule) << domain;
        }
        // The one domain a row maps to must be a mailbox of the row itself.
        if (!provider.rule.canonicalDomain.empty()) {
            EXPECT_NE(std::find(provider.domains.begin(), provider.domains.end(), provider.rule.canonicalDomain),
                      provider.domains.end());
        }
    }
    for (const std::string_view name :
         {"gmail.com", "googlemail.com", "outlook.com", "hotmail.com", "live.com", "msn.com", "yahoo.com", "icloud.com",
          "me.com", "mac.com", "yandex.ru", "protonmail.com", "pm.me", "proton.me", "fastmail.com"}) {
        EXPECT_TRUE(seen.count(name) != 0) << name << " has no row";
    }
}

// The published cases whose expected result breaks a provider's documented rule, with ours.
const std::map<std::string, std::string, std::less<>>& Departures() {
    static const std::map<std::string, std::string, std::less<>> departures{
        // Apple: an @me.com or @mac.com address is the @icloud.com mailbox of that name.
        {"test@me.com", "test@icloud.com"},
        {"foo+bar@me.com", "foo@icloud.com"},
        // Google: dots do not matter in a Gmail address, however many stand together.
        {"some.name.midd..leNa...me...+extension@GoogleMail.com", "somenamemiddlename@gmail.com"},
        {"matthew..example@gmail.com", "matthewexample@gmail.com"},
        {"some.name..multiple@gmail.com", "somenamemultiple@gmail.com"},
        // Yahoo: "base-keyword" is a disposable address whose base alone is no address; the key
        // keeps the "-" so that it never names another member's mailbox.
        {"foo-bar@yahoo.com", "foo-@yahoo.com"},
        // A trailing dot of the domain is the cleaning pass's repair, not a mailbox rule: the key
        // keeps it as the address key does.
        {"email@gmail.com.", "email@gmail.com."},
        {"emAil@gMail.cOm.", "email@gmail.com."},
        {"emAilgmail.cOm.", "emailgmail.com."},
        {" emAil@tEsT.cOm. ", "email@test.com."},
    };
    return departures;
}

TEST(MailboxKey, AgreesWithPublishedNormalisationTables) {
    std::ifstream file(std::string(QUILLMERE_TEST_DATA) + "/mailbox_key/published_normalisations.tsv");
    ASSERT_TRUE(file) << "the fixture is missing";
    std::string row, key, address;
    int cases = 0;
    std::set<std::string> departuresMet;
    while (std::getline(file, row)) {
        if (row.empty() || row.front() == '#') {
            continue;
        }
        const std::size_t tab1 = row.find('\t');
        const std::size_t tab2 = row.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << row;
        address = row.substr(tab1 + 1, tab2 - tab1 - 1);
        std::string expected = row.substr(tab2 + 1);
        SCOPED_TRACE(row);
        ++cases;
        const auto departure = Departures().find(address);
        if (departure != Departures().end()) {
            departuresMet.insert(address);
            expected = departure->second;
        } else if (expected == "!invalid") {
            KeyOf(KeyKind::Address, address, expected);  // no address: the key leaves it be
        }
        MailboxKey(address, key);
        EXPECT_EQ(key, expected);
    }
    EXPECT_EQ(cases, 44);
    EXPECT_EQ(departuresMet.size(), Departures().size()) << "a departure no longer matches a published case";
}

}  // namespace
