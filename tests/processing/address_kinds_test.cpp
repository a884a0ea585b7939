#include "processing/commands/address_kinds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "processing/platform/errors.h"
#include "processing/settings/builtin_lists.h"
#include "processing/text/primitives.h"
#include "tests/support/error_of.h"

namespace {

using namespace quillmere;
using quillmere::testing::ErrorOf;

std::string ShippedList(const char* name) {
    std::ifstream file(std::string(QUILLMERE_TEST_DATA) + "/../../processing/data/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(RoleList, TellsRolesByTheWholeLocalPart) {
    const RoleList roles("# roles\r\ninfo\nPostmaster\r\n\n  sales.team  \nno-reply\n");
    const struct {
        const char* name;
        std::string_view address;
        bool role;
    } cases[] = {
        {"listed", "info@example.com", true},
        {"any case", "INFO@Example.COM", true},
        {"listed in upper case", "postmaster@example.com", true},
        {"blanks around", "  info@example.com\t", true},
        {"a +tag reaches the role's mailbox", "info+cn@example.com", true},
        {"a compound the list names", "sales.team@example.com", true},
        {"a compound the list does not name", "info.team@example.com", false},
        {"a role as a part of a name", "infos@example.com", false},
        {"a person", "zhang.san@example.com", false},
        {"the role in the domain", "zhang@info.com", false},
        {"no @", "info", false},
        {"nothing before @", "@example.com", false},
        {"only a tag", "+info@example.com", false},
        {"longer than any role", "no-reply-to-this-address-ever@example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roles.IsRole(c.address), c.role);
        // A cleaned address's local part (lower case, trimmed) gets the same answer.
        const std::size_t at = c.address.rfind('@');
        if (at != std::string_view::npos && c.address == LowerAscii(TrimText(c.address))) {
            EXPECT_EQ(roles.IsLowerCaseRole(c.address.substr(0, at)), c.role);
        }
    }
    EXPECT_EQ(roles.size(), 4U);
    // Lengths past what the first byte's bits tell one by one.
    const std::string longRole(70, 'r');
    const RoleList longRoles("info\n" + longRole + "\n");
    EXPECT_TRUE(longRoles.IsRole(longRole + "@example.com"));
    EXPECT_TRUE(longRoles.IsLowerCaseRole(longRole));
    EXPECT_FALSE(longRoles.IsLowerCaseRole(std::string(69, 'r')));
    EXPECT_FALSE(longRoles.IsLowerCaseRole(std::string(64, 'r')));
}

TEST(RoleList, RejectsAnEntryThatIsNoLocalPart) {
    EXPECT_EQ(ErrorOf([] { RoleList("info\n# note\nsales@example.com\n"); }),
              "Line 3 of the role list is no local part: 'sales@example.com'.");
    EXPECT_EQ(ErrorOf([] { RoleList("info\r\nin fo\r\n"); }), "Line 2 of the role list is no local part: 'in fo'.");
}

// The known domains of the test: one from the common-domain list, the rest from the hook that
// takes a list of known mail providers.
KnownDomains Known() {
    return {.common = {"163.com", " QQ.com "},
            .providers = {"126.com", "sina.com", "sohu.com", "yeah.net", "21cn.com"}};
}

// A throwaway list that wrongly names large Chinese providers, as published lists have.
constexpr std::string_view kThrowaway =
    "# throwaway\nmailinator.com\n@Guerrillamail.COM.\n126.com\n163.com\nsina.com\nsohu.com\nyeah.net\n21cn.com\n"
    "qq.com\n0.mail.mujur.id\ngithub.io\n";

TEST(DisposableDomains, MatchesListedDomainsAndTheirSubdomainsButNeverKnownOnes) {
    const DisposableDomains list(kThrowaway, Known());
    const struct {
        const char* name;
        std::string_view domain;
        bool disposable;
    } cases[] = {
        {"listed", "mailinator.com", true},
        {"a subdomain of a listed domain", "x.mailinator.com", true},
        {"a deeper subdomain", "a.b.mailinator.com", true},
        {"an entry written with @, case and a dot", "guerrillamail.com", true},
        {"a listed subdomain", "0.mail.mujur.id", true},
        {"below a listed subdomain", "x.0.mail.mujur.id", true},
        {"above a listed subdomain", "mail.mujur.id", false},
        {"the same ending without a dot", "notmailinator.com", false},
        {"another suffix", "mailinator.co", false},
        {"126.com from the provider list", "126.com", false},
        {"163.com from the common-domain list", "163.com", false},
        {"sina.com", "sina.com", false},
        {"sohu.com", "sohu.com", false},
        {"yeah.net", "yeah.net", false},
        {"21cn.com", "21cn.com", false},
        {"a common domain given with blanks and capitals", "qq.com", false},
        {"a subdomain of a known domain", "vip.126.com", false},
        {"a listed public suffix itself", "github.io", true},
        {"a top-level label", "com", false},
        {"empty", "", false},
        {"unlisted", "example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.IsDisposable(c.domain), c.disposable);
    }
    EXPECT_EQ(list.size(), 4U);  // mailinator, guerrillamail, the mujur subdomain, github.io
}

#ifdef QUILLMERE_HAS_CLEANING
// github.io is a public suffix: each of its subdomains is registered by someone else.
TEST(DisposableDomains, StopsAtTheRegistrableDomain) {
    const DisposableDomains list(kThrowaway, Known());
    EXPECT_FALSE(list.IsDisposable("someone.github.io"));
    EXPECT_FALSE(list.IsDisposable("a.someone.github.io"));
}
#endif

TEST(DisposableDomains, RejectsAnEntryThatIsNoDomain) {
    EXPECT_EQ(ErrorOf([] { DisposableDomains("mailinator.com\nnot a domain\n", Known()); }),
              "Line 2 of the disposable list is no domain: 'not a domain'.");
    EXPECT_EQ(ErrorOf([] { DisposableDomains("a..b.com\n", Known()); }),
              "Line 1 of the disposable list is no domain: 'a..b.com'.");
    EXPECT_EQ(ErrorOf([] { DisposableDomains("x@mailinator.com\n", Known()); }),
              "Line 1 of the disposable list is no domain: 'x@mailinator.com'.");
}

TEST(DomainKinds, TellsCommonFreeProviderDisposableAndOther) {
    const DisposableDomains disposable(kThrowaway, Known());
    const DomainKinds kinds(Known(), &disposable);
    const struct {
        std::string_view domain;
        DomainKind kind;
        std::string_view text;
    } cases[] = {
        {"163.com", DomainKind::Common, "common"},
        {"qq.com", DomainKind::Common, "common"},
        {"126.com", DomainKind::FreeProvider, "free provider"},
        {"sina.com", DomainKind::FreeProvider, "free provider"},
        {"mailinator.com", DomainKind::Disposable, "disposable"},
        {"x.mailinator.com", DomainKind::Disposable, "disposable"},
        {"example.com", DomainKind::Other, "other"},
        {"", DomainKind::Other, "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(kinds.KindOf(c.domain), c.kind);
        EXPECT_EQ(DomainKindText(kinds.KindOf(c.domain)), c.text);
    }
    // On both lists, the common-domain list's word wins.
    const DomainKinds both({.common = {"126.com"}, .providers = {"126.com"}}, nullptr);
    EXPECT_EQ(both.KindOf("126.com"), DomainKind::Common);
    // Without a throwaway list nothing is disposable: mailinator.com is then only a name on the
    // wider list of mailbox domains.
    EXPECT_EQ(both.KindOf("mailinator.com"), DomainKind::FreeProvider);
    EXPECT_EQ(both.KindOf("example.com"), DomainKind::Other);
}

// The throwaway list here names 126.com, as some published lists wrongly do; the wider list of
// real mailbox domains names 10-minute-mail.com, as its sources do.
TEST(DomainKinds, OurOwnListsWinAndTheWiderListComesAfterTheThrowawayOne) {
    const std::string throwaway = std::string(BuiltinDisposableListText()) + "\n126.com\n";
    const DisposableDomains disposable(throwaway, DefaultKnownDomains(BuiltinCommonDomains()));
    const DomainKinds kinds(DefaultKnownDomains(BuiltinCommonDomains()), &disposable);
    const struct {
        std::string_view domain;
        DomainKind kind;
    } cases[] = {
        {"126.com", DomainKind::Common},
        {"163.com", DomainKind::Common},
        {"ymail.com", DomainKind::FreeProvider},         // a provider's domain
        {"seznam.cz", DomainKind::FreeProvider},         // on the wider list only
        {"10-minute-mail.com", DomainKind::Disposable},  // on both lists
        {"mailinator.com", DomainKind::Disposable},
        {"x.mailinator.com", DomainKind::Disposable},
        {"mailinator.com.example", DomainKind::Other},
        {"example.com", DomainKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(DomainKindText(kinds.KindOf(c.domain)), DomainKindText(c.kind));
    }
}

// The lists the project ships are built in whole and load, and our own knowledge wins over the throwaway list, which
// names 21cn.com.
TEST(ShippedLists, LoadAndYieldToOurOwnDomains) {
    EXPECT_EQ(BuiltinRoleListText(), ShippedList("role_addresses.txt"));
    EXPECT_EQ(BuiltinDisposableListText(), ShippedList("disposable_domains.txt"));
    const RoleList roles(BuiltinRoleListText());
    EXPECT_GT(roles.size(), 900U);
    for (const std::string_view role :
         {"info@x.cn", "admin@x.cn", "sales@x.cn", "noreply@x.cn", "postmaster@x.cn", "webmaster@x.cn"}) {
        EXPECT_TRUE(roles.IsRole(role)) << role;
    }
    const std::string_view throwaway = BuiltinDisposableListText();
    ASSERT_NE(throwaway.find("\n21cn.com\n"), std::string_view::npos) << "the shipped list no longer names 21cn.com";
    const DisposableDomains disposable(throwaway, DefaultKnownDomains(BuiltinCommonDomains()));
    EXPECT_GT(disposable.size(), 100000U);
    EXPECT_TRUE(disposable.IsDisposable("mailinator.com"));
    EXPECT_TRUE(disposable.IsDisposable("x.mailinator.com"));
    for (const std::string_view known :
         {"21cn.com", "126.com", "163.com", "sina.com", "sohu.com", "yeah.net", "qq.com", "gmail.com"}) {
        EXPECT_FALSE(disposable.IsDisposable(known)) << known;
    }
}

}  // namespace
