// Plain, step-by-step versions of the correction and the split, written with the text
// primitives only. The commands take shortcuts for speed; tests and fuzzers compare them with
// these to show that no shortcut ever changes a result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "processing/commands/address_correction.h"
#include "processing/commands/domain_split.h"
#include "processing/files/list_file.h"
#include "processing/text/primitives.h"

namespace quillmere::testing {

// The correction written out step by step with the text primitives only, as plainly as it can
// be said. The corrector's shortcuts (skipping steps that cannot apply, searching suffixes only
// at dots, looking tails up in a table) must never change a result.
inline Correction LiteralCorrection(std::string_view read, const std::vector<std::string>& domains,
                                    const SuffixTexts& texts) {
    const auto len = [](std::string_view s) { return static_cast<TextPos>(s.size()); };
    const auto known = [&](std::string_view d) { return HasKnownSuffix(d, texts); };
    std::string line = LowerAscii(TrimText(read));
    for (const char* pattern : {"@@@", "@@", "@.", "@-", "@_", ".@", "-@", "_@"}) {
        line = ReplaceAll(line, pattern, "@");
    }
    const TextPos p = FindText("@", line);
    std::string local(SubText(line, 1, p - 1));
    std::string d(SubText(line, p + 1, 255));
    for (const char* run :
         {"......", ".....", "....", "...", "..", "------", "-----", "----", "---", "--", "____", "___", "__"}) {
        const TextPos q = FindText(run, local);
        if (q >= 1) {
            local = std::string(SubText(local, q + len(run), 255));
        }
    }
    for (const char* run : {"......", ".....", "....", "...", "..", "----", "---", "--", "____", "___", "__"}) {
        const TextPos q = FindText(run, d);
        if (q >= 1) {
            d = std::string(SubText(d, 1, q - 1));
        }
    }
    while (!d.empty() && (d.back() == '.' || d.back() == '-' || d.back() == '_')) {
        d.pop_back();
    }
    if (!known(d)) {
        bool second = false;
        for (const char* s : {".com.cn", ".net.cn", ".org.cn", ".edu.cn", ".gov.cn"}) {
            const TextPos q = FindText(s, d);
            if (q >= 2) {
                d = std::string(SubText(d, 1, q + 6));
                second = true;
            }
        }
        if (!second) {
            for (const char* s : {".cn", ".tv", ".gs", ".hk", ".tw", ".jp", ".cc", ".sg"}) {
                const TextPos q = FindText(s, d);
                if (q >= 2) {
                    d = std::string(SubText(d, 1, q + 2));
                }
            }
            for (const std::string s : {".com", ".net", ".org", ".edu", ".gov", ".biz"}) {
                const TextPos q = FindText(s, d);
                if (q >= 2 && FindText(s + ".", d) == 0) {
                    d = std::string(SubText(d, 1, q + 3));
                }
            }
            for (const std::string s : {".info", ".name"}) {
                const TextPos q = FindText(s, d);
                if (q >= 2 && FindText(s + ".", d) == 0) {
                    d = std::string(SubText(d, 1, q + 4));
                }
            }
        }
    }
    while (!local.empty() && (local[0] == '.' || local[0] == '-' || local[0] == '_')) {
        local = std::string(SubText(local, 2, 255));
    }
    for (const auto& e : domains) {
        if (FindText(e, d) == 1 && FindText(e + ".", d) == 0) {
            d = std::string(SubText(d, 1, len(e)));
        }
    }
    for (const std::string s : {".com", ".net", ".org", ".edu", ".gov", ".biz"}) {
        const TextPos q = FindText(s, d);
        if (q >= 1 && FindText(s + ".", d) == 0 && q != len(d) - 3) {
            d = std::string(SubText(d, 1, q + 3));
        }
    }
    for (const std::string s : {".cn", ".tv", ".gs", ".hk", ".tw", ".cc", ".sg", ".jp"}) {
        const TextPos q = FindText(s, d);
        if (q >= 1 && q != len(d) - 2 && SubText(d, q + 3, 1) != ".") {
            d = std::string(SubText(d, 1, q + 2));
        }
    }
    const bool ok = known(d) && len(local) <= 20 && len(d) <= 30;
    return {ok ? Verdict::Accepted : Verdict::Rejected, local + "@" + d};
}

// The split as a scan of the whole list for every entry, deleting the lines it moves: slow,
// but plainly right. The fast split must give the same files, names, bytes and counts.
inline SplitCounts ReferenceSplit(const SplitFiles& files, const std::vector<std::string>& domains) {
    std::vector<std::string> workList;
    std::vector<std::string> bucketList;
    const auto n = static_cast<TextPos>(files.nameFile.size());
    const std::string stem(SubText(files.nameFile, 1, n - 4));
    const std::string ext(SubText(files.nameFile, n - 2, 3));
    {
        // The split's input keeps every byte of its lines, a NUL included.
        const LoadedFile input(files.input);
        ForEachListLine(input.Text(), [&](std::string_view line) { workList.emplace_back(line); });
    }
    SplitCounts counts;
    counts.loaded = static_cast<std::int64_t>(workList.size());
    const std::size_t entries = domains.size();
    for (std::size_t e = 0; e < entries; ++e) {
        bucketList.clear();
        std::size_t j = 0;
        while (j < workList.size()) {
            const std::string& line = workList[j];
            const std::string_view domain = SubText(line, FindText("@", line) + 1, 255);
            if (domain == domains[e]) {
                bucketList.push_back(line);
                workList.erase(workList.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
        if (!bucketList.empty()) {
            ListSaveFile(bucketList, stem + "_" + domains[e] + "_" +
                                         DecimalText(static_cast<std::int64_t>(bucketList.size())) + "." + ext);
        }
    }
    counts.left = static_cast<std::int64_t>(workList.size());
    counts.moved = counts.loaded - counts.left;
    ListSaveFile(workList, files.reject);
    return counts;
}

}  // namespace quillmere::testing
