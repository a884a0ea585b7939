// Real mailbox domains that a typo fix must never touch, though some are one edit from a
// common domain (ymail.com, email.com, live.ca): the list in data/mailbox_domains.txt, built
// into the program.
#pragma once

#include <string_view>
#include <vector>

namespace quillmere {

// The domains of the list, lower case, in the list's order.
const std::vector<std::string_view>& KnownMailboxDomains();

}  // namespace quillmere

namespace quillmere {

// The top-level labels of the Public Suffix List's ICANN section (data/top_level_domains.txt),
// lower case, in Unicode and in their "xn--" form: an ending the list does not know is no
// address's ending ("icon@2x.png").
const std::vector<std::string_view>& KnownTopLevelDomains();

}  // namespace quillmere
