/*
 * Accepts a line by its first byte and its ending, both compared without regard to ASCII case.
 * `FormatRules` turns the lists into a table indexed by byte value and a list of usable endings,
 * so a line costs one look-up and a few comparisons. The result is a view of the caller's
 * `lowered` string: that string must outlive it, and the next line overwrites it.
 */
#include "format_screen.h"

#include <algorithm>

#include "primitives.h"

namespace quillmere {

const std::vector<std::string>& LeadCharList() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> chars;
        for (char c = 'a'; c <= 'z'; ++c) {
            chars.emplace_back(1, c);
        }
        for (char c = '0'; c <= '9'; ++c) {
            chars.emplace_back(1, c);
        }
        return chars;
    }();
    return list;
}

const std::vector<std::string>& FormatSuffixList() {
    static const std::vector<std::string> list{".cn", ".tv", ".tw", ".gs", ".hk", ".cc", ".sg",
                                               ".jp", ".com", ".net", ".org", ".edu", ".gov", ".biz"};
    return list;
}

FormatRules::FormatRules(const std::vector<std::string>& leadChars, const std::vector<std::string>& suffixes) {
    for (const auto& entry : leadChars) {
        if (entry.empty()) {
            // An empty entry lets a line without a first byte pass the lead test; the ending is
            // still tested.
            m_emptyLead = true;
        } else if (entry.size() == 1) {
            // The cast keeps bytes from 0x80 up from becoming negative indexes where char is
            // signed.
            m_leadByte[static_cast<unsigned char>(LowerAsciiByte(entry[0]))] = true;
        }
    }
    // A tail is three or four bytes and must begin with "."; no other entry can ever match.
    for (const auto& entry : suffixes) {
        if ((entry.size() == 3 || entry.size() == 4) && entry[0] == '.') {
            m_suffixes.push_back(LowerAscii(entry));
        }
    }
}

StepResult FormatRules::Check(std::string_view line, std::string& lowered) const {
    lowered.assign(line);
    LowerAsciiInPlace(lowered);
    const std::string_view text = lowered;
    const auto n = static_cast<TextPos>(text.size());

    const std::string_view lead = SubText(text, 1, 1);
    const bool leadOk = lead.empty() ? m_emptyLead : m_leadByte[static_cast<unsigned char>(lead[0])];

    // The line is lower-cased already, so comparing with the lower-cased entries ignores case.
    const auto isSuffix = [this](std::string_view tail) {
        return SubText(tail, 1, 1) == "." && std::find(m_suffixes.begin(), m_suffixes.end(), tail) != m_suffixes.end();
    };
    // Positions count from 1: for "abc.com" `n` is 7, so the tails are "com" from 5 and ".com"
    // from 4, and the second matches.
    const bool suffixOk = isSuffix(SubText(text, n - 2, 3)) || isSuffix(SubText(text, n - 3, 4));

    return {leadOk && suffixOk ? Verdict::Accepted : Verdict::Rejected, text};
}

StepResult CheckFormat(std::string_view line, std::string& lowered) {
    static const FormatRules rules(LeadCharList(), FormatSuffixList());
    return rules.Check(line, lowered);
}

PassCounts FormatScreen(const PassFiles& files, const std::vector<std::string>& leadChars,
                        const std::vector<std::string>& suffixes) {
    const FormatRules rules(leadChars, suffixes);
    std::string lowered;
    return BatchPass(files, [&](std::string_view line) { return rules.Check(line, lowered); }, LoopForm::TestFirst);
}

}  // namespace quillmere
