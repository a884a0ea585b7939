// The lists a fresh installation starts with: the three suffix texts and the common
// mailbox domains. The window shows them until the user's own files replace them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

inline constexpr std::string_view kBuiltinSuffixText2 = ".cn#.tv#.gs#.hk#.tw#.cc#.sg#.jp";
inline constexpr std::string_view kBuiltinSuffixText3 = ".com#.net#.org#.edu#.gov#.biz";
inline constexpr std::string_view kBuiltinSuffixText4 = ".info#.name";

// The 79 built-in common mailbox domains, lower case, in ascending byte order.
const std::vector<std::string>& BuiltinCommonDomains();

// The built-in domains as a text control holds them: every entry followed by CR LF.
std::string BuiltinCommonDomainText();

}  // namespace quillmere
