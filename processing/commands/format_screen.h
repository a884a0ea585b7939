// The format screen: a line passes when it begins with a letter or digit and ends in one
// of a fixed set of domain suffixes. Every line is written lower-cased.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "processing/commands/batch_pass.h"

namespace quillmere {

// The fixed lists the screen reads: "a" to "z" then "0" to "9", and the 14 suffixes.
const std::vector<std::string>& LeadCharList();
const std::vector<std::string>& FormatSuffixList();

// The screen's test, prepared once from its two lists.
class FormatRules {
public:
    FormatRules(const std::vector<std::string>& leadChars, const std::vector<std::string>& suffixes);

    // The verdict for `line` and the lower-cased line, which is kept in `lowered`.
    StepResult Check(std::string_view line, std::string& lowered) const;

    // The verdict for a line that is lower-cased already.
    Verdict Judge(std::string_view lowered) const;

private:
    std::array<bool, 256> m_leadByte{};  // lower-cased one-byte entries
    bool m_emptyLead = false;            // the list holds an empty entry
    std::vector<std::uint64_t> m_tails;  // packed lower-cased entries that a tail can equal
};

// `CheckFormat` with the built-in lists.
StepResult CheckFormat(std::string_view line, std::string& lowered);

// Runs the screen over `files` with the test-first loop, on `threads` threads (0: every core).
PassCounts FormatScreen(const PassFiles& files, const std::vector<std::string>& leadChars = LeadCharList(),
                        const std::vector<std::string>& suffixes = FormatSuffixList(), unsigned threads = 0);

}  // namespace quillmere
