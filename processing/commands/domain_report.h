// The reports of a list's domain statistics (`CountDomains`): the table for people and the
// CSV that `quillmere stats` prints, and the share text both they and the window show. The
// window saves the same CSV, so the two front ends can never disagree on a byte of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "processing/commands/address_kinds.h"
#include "processing/commands/list_toolkit.h"

namespace quillmere {

// `part` of `whole` as a share with one decimal: "12.3%"; "0.0%" when `whole` is 0.
std::string ShareText(std::int64_t part, std::int64_t whole);

// What kind each domain of `counts` is, in their order (`DomainKinds` over `commonDomains`, the
// mail providers' domains and the shipped throwaway list).
std::vector<DomainKind> KindsOfDomains(const DomainCounts& counts, const std::vector<std::string>& commonDomains);

// The statistics as a table for people: the `top` most frequent domains (all for 0) with their
// kind, then the totals. A domain counts as common when it equals an entry of `commonDomains`
// with A-Z made a-z; the lines of every common domain count in the totals, shown in the table or not.
std::string StatsTable(const DomainCounts& counts, const std::vector<std::string>& commonDomains, std::size_t top);

// The CSV's first line.
inline constexpr std::string_view kStatsCsvHeading = "domain,lines,kind\n";

// Appends one domain's line of the CSV to `csv`: the domain as a CSV field (quoted when it
// holds a comma, a quote or a line break), a comma, its lines, a comma, its kind, LF.
void AppendStatsCsvLine(std::string& csv, std::string_view domain, std::int64_t lines, DomainKind kind);

// The statistics as CSV: the heading, then every domain with its lines and kind, in the table's order.
std::string StatsCsv(const DomainCounts& counts, const std::vector<std::string>& commonDomains);

}  // namespace quillmere
