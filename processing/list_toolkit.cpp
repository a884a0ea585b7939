/*
 * Removes suppressed addresses from a list and counts addresses by domain. Suppression entries and
 * input lines pass through the same `AddressKey` (trimmed, lower-cased), so the set look-ups can
 * compare exact bytes; `Suppress` hands on the line as read, not its key. The domain is what
 * follows the last "@".
 */
#include "list_toolkit.h"

#include <algorithm>

#include "list_file.h"
#include "primitives.h"

namespace quillmere {

void AddressKey(std::string_view line, std::string& key) {
    key.assign(TrimText(line));
    LowerAsciiInPlace(key);
}

std::string_view KeyDomain(std::string_view key) {
    const std::size_t at = key.rfind('@');
    return at == std::string_view::npos ? std::string_view() : key.substr(at + 1);
}

bool SuppressionList::Removes(std::string_view key) const {
    // Heterogeneous look-up needs C++20 transparent hashing; a reused string keeps it simple.
    thread_local std::string probe;
    probe.assign(key);
    if (addresses.count(probe) != 0) {
        return true;
    }
    const std::size_t at = key.rfind('@');
    if (at == std::string_view::npos || domains.empty()) {
        return false;
    }
    probe.assign(key.substr(at + 1));
    return domains.count(probe) != 0;
}

SuppressionList LoadSuppressionLists(const std::vector<std::string>& files, OpenFileHold& hold) {
    SuppressionList list;
    std::string key;
    for (const std::string& file : files) {
        const LoadedFile loaded(file, FileRole::SuppressionList);
        hold.Hold(loaded.Identity());
        ForEachListLine(loaded.Text(), [&](std::string_view line) {
            AddressKey(line, key);
            if (key.empty()) {
                return;
            }
            if (key.front() == '@') {
                // Stored without its "@", the form in which `Removes` looks a domain up.
                list.domains.insert(key.substr(1));
            } else {
                list.addresses.insert(key);
            }
        });
    }
    return list;
}

PassCounts Suppress(const PassFiles& files, const SuppressionList& list) {
    std::string key;
    return BatchPass(
        files,
        [&](std::string_view line) {
            AddressKey(line, key);
            return StepResult{list.Removes(key) ? Verdict::Rejected : Verdict::Accepted, line};
        },
        LoopForm::TestFirst);
}

DomainCounts CountDomains(const std::string& input) {
    DomainCounts counts;
    std::unordered_map<std::string, std::int64_t> byDomain;
    std::string key, domain;
    LineReader reader(input, ReadCase::LowerAscii);
    while (!reader.AtEnd()) {
        const std::string_view line = reader.ReadLine();
        ++counts.total;
        const std::string_view trimmed = TrimText(line);
        const std::size_t at = trimmed.rfind('@');
        // A line with no "@", or with nothing after its last one, still counts in the total but
        // gets no domain.
        if (at == std::string_view::npos || at + 1 == trimmed.size()) {
            ++counts.withoutAddress;
            continue;
        }
        domain.assign(trimmed.substr(at + 1));
        ++byDomain[domain];
    }
    counts.endedAtCtrlZ = reader.StoppedAtCtrlZ();
    reader.Close();
    counts.domains.assign(byDomain.begin(), byDomain.end());
    std::sort(counts.domains.begin(), counts.domains.end(), [](const auto& a, const auto& b) {
        // Largest count first, equal counts by name; without the second rule ties would follow the
        // hash map's unspecified order.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return counts;
}

}  // namespace quillmere
