/*
 * Pins down the built-in list of common domains: its size, its byte order, the form of its entries
 * and how many have each ending and number of labels. EndingOf and IsBareLowerDomain classify one
 * entry at a time for these counts. The numbers are exact, so adding or removing an entry means
 * updating them together. A second test splits the text form at CR LF and expects the same list
 * back.
 */
#include "processing/settings/builtin_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {
namespace {

// The ending an entry is counted under: the longest of the known endings it has, or "" for none.
std::string_view EndingOf(std::string_view domain) {
    // The first hit wins, so ".com.cn" has to stand before ".cn", which the same domains also end
    // with.
    for (std::string_view ending : {".com.cn", ".net.cn", ".com.tw", ".com.hk", ".com", ".net", ".cn"}) {
        if (domain.ends_with(ending)) {
            return ending;
        }
    }
    return "";
}

bool IsBareLowerDomain(std::string_view domain) {
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' ||
        domain.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(domain.begin(), domain.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

TEST(BuiltinCommonDomains, SortedUniqueBareDomainsOfTheDescribedMix) {
    const auto& domains = BuiltinCommonDomains();
    EXPECT_EQ(domains.size(), 79u);

    std::map<int, int> by_labels;
    // The keys are views of the literals in EndingOf, so they outlive the loop.
    std::map<std::string_view, int> by_ending;
    int vip = 0;
    for (const auto& domain : domains) {
        SCOPED_TRACE(domain);
        EXPECT_TRUE(IsBareLowerDomain(domain));
        ++by_labels[static_cast<int>(std::count(domain.begin(), domain.end(), '.')) + 1];
        ++by_ending[EndingOf(domain)];
        vip += domain.starts_with("vip.") ? 1 : 0;
    }
    EXPECT_TRUE(std::is_sorted(domains.begin(), domains.end()));  // std::string compares bytes as unsigned
    // is_sorted accepts equal neighbours; only the set shows duplicates.
    EXPECT_EQ(std::set<std::string>(domains.begin(), domains.end()).size(), domains.size());

    EXPECT_EQ(by_labels, (std::map<int, int>{{2, 43}, {3, 20}, {4, 16}}));
    EXPECT_EQ(
        by_ending,
        (std::map<std::string_view, int>{
            {".com", 34}, {".net", 16}, {".cn", 15}, {".com.cn", 7}, {".net.cn", 4}, {".com.tw", 2}, {".com.hk", 1}}));
    EXPECT_EQ(vip, 7);
}

TEST(BuiltinCommonDomains, TextIsEveryEntryFollowedByCrLf) {
    const std::string text = BuiltinCommonDomainText();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // Must be an ASSERT: npos + 2 wraps round to 1, and the loop would start over.
        ASSERT_NE(end, std::string::npos) << "text does not end with CR LF";
        lines.emplace_back(text, start, end - start);
        start = end + 2;
    }
    EXPECT_EQ(lines, BuiltinCommonDomains());
}

}  // namespace
}  // namespace quillmere
