#include "processing/commands/domain_report.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "processing/text/primitives.h"
#include "processing/text/text_encoding.h"

namespace quillmere {

std::string ShareText(std::int64_t part, std::int64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%",
                  whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

std::vector<DomainKind> KindsOfDomains(const DomainCounts& counts, const std::vector<std::string>& commonDomains) {
    const KnownDomains known = DefaultKnownDomains(commonDomains);
    const DisposableDomains disposable(BuiltinDisposableListText(), known);
    const DomainKinds kinds(known, &disposable);
    std::vector<DomainKind> kindOf;
    kindOf.reserve(counts.domains.size());
    for (const auto& [domain, lines] : counts.domains) {
        kindOf.push_back(kinds.KindOf(domain));
    }
    return kindOf;
}

std::string StatsTable(const DomainCounts& counts, const std::vector<std::string>& commonDomains, std::size_t top) {
    std::unordered_set<std::string> common;
    for (const std::string& entry : commonDomains) {
        common.insert(LowerAscii(entry));
    }
    const std::size_t rows = top == 0 ? counts.domains.size() : std::min(top, counts.domains.size());
    std::size_t width = 6;
    for (std::size_t i = 0; i < rows; ++i) {
        width = std::max(width, DisplayWidth(counts.domains[i].first));
    }
    const std::vector<DomainKind> kinds = KindsOfDomains(counts, commonDomains);
    std::string table;
    const auto row = [&](std::string_view domain, std::string_view lines, std::string_view share,
                         std::string_view isCommon, std::string_view kind) {
        std::string line(domain);
        // Aligned by the columns a terminal gives each domain, which are bytes only for ASCII.
        line.append(width + 2 - std::min(width, DisplayWidth(domain)), ' ');
        line.append(12 - std::min<std::size_t>(12, lines.size()), ' ').append(lines);
        line.append(9 - std::min<std::size_t>(9, share.size()), ' ').append(share);
        line.append("  ").append(isCommon);
        line.append(8 - std::min<std::size_t>(8, isCommon.size()), ' ').append(kind);
        table += line + "\n";
    };
    row("domain", "lines", "share", "common", "kind");
    std::int64_t inCommon = 0;
    for (std::size_t i = 0; i < counts.domains.size(); ++i) {
        const auto& [domain, lines] = counts.domains[i];
        const bool isCommon = common.count(domain) != 0;
        inCommon += isCommon ? lines : 0;
        if (i < rows) {
            row(domain, std::to_string(lines), ShareText(lines, counts.total), isCommon ? "yes" : "no",
                DomainKindText(kinds[i]));
        }
    }
    table += "\ntotal lines: " + std::to_string(counts.total) + "\n";
    table += "lines without an address: " + std::to_string(counts.withoutAddress) + "\n";
    table += "distinct domains: " + std::to_string(counts.domains.size()) + "\n";
    table += "lines in common domains: " + std::to_string(inCommon) + " (" + ShareText(inCommon, counts.total) + ")\n";
    return table;
}

void AppendStatsCsvLine(std::string& csv, std::string_view domain, std::int64_t lines, DomainKind kind) {
    csv += CsvField(domain);
    csv += ',';
    csv += std::to_string(lines);
    csv += ',';
    csv += DomainKindText(kind);
    csv += '\n';
}

std::string StatsCsv(const DomainCounts& counts, const std::vector<std::string>& commonDomains) {
    const std::vector<DomainKind> kinds = KindsOfDomains(counts, commonDomains);
    std::string csv(kStatsCsvHeading);
    for (std::size_t i = 0; i < counts.domains.size(); ++i) {
        AppendStatsCsvLine(csv, counts.domains[i].first, counts.domains[i].second, kinds[i]);
    }
    return csv;
}

}  // namespace quillmere
