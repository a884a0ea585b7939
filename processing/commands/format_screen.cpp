#include "processing/commands/format_screen.h"

#include <algorithm>

#include "processing/text/byte_scan.h"
#include "processing/text/primitives.h"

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
    static const std::vector<std::string> list{".cn", ".tv",  ".tw",  ".gs",  ".hk",  ".cc",  ".sg",
                                               ".jp", ".com", ".net", ".org", ".edu", ".gov", ".biz"};
    return list;
}

FormatRules::FormatRules(const std::vector<std::string>& leadChars, const std::vector<std::string>& suffixes) {
    for (const auto& entry : leadChars) {
        if (entry.empty()) {
            m_emptyLead = true;
        } else if (entry.size() == 1) {
            m_leadByte[static_cast<unsigned char>(LowerAsciiByte(entry[0]))] = true;
        }
    }
    // A tail has at most four bytes and must begin with "."; no other entry can ever equal one.
    for (const auto& entry : suffixes) {
        if (!entry.empty() && entry.size() <= 4 && entry[0] == '.') {
            m_tails.push_back(PackShortText(LowerAscii(entry)));
        }
    }
}

Verdict FormatRules::Judge(std::string_view text) const {
    const auto n = static_cast<TextPos>(text.size());
    const std::string_view lead = SubText(text, 1, 1);
    if (!(lead.empty() ? m_emptyLead : m_leadByte[static_cast<unsigned char>(lead[0])])) {
        return Verdict::Rejected;
    }
    const auto isSuffix = [this](std::string_view tail) {
        if (tail.empty() || tail[0] != '.') {
            return false;
        }
        const std::uint64_t packed = PackShortText(tail);
        return std::find(m_tails.begin(), m_tails.end(), packed) != m_tails.end();
    };
    const bool suffixOk = isSuffix(SubText(text, n - 2, 3)) || isSuffix(SubText(text, n - 3, 4));
    return suffixOk ? Verdict::Accepted : Verdict::Rejected;
}

StepResult FormatRules::Check(std::string_view line, std::string& lowered) const {
    lowered.assign(line);
    LowerAsciiInPlace(lowered);
    return {Judge(lowered), lowered};
}

StepResult CheckFormat(std::string_view line, std::string& lowered) {
    static const FormatRules rules(LeadCharList(), FormatSuffixList());
    return rules.Check(line, lowered);
}

PassCounts FormatScreen(const PassFiles& files, const std::vector<std::string>& leadChars,
                        const std::vector<std::string>& suffixes, unsigned threads) {
    const FormatRules rules(leadChars, suffixes);
    const auto makeStep = [&] {
        return [&](std::string_view lowered) { return StepResult{rules.Judge(lowered), lowered}; };
    };
    return ParallelBatchPass(files, makeStep, LoopForm::TestFirst, {}, LineRule::DosText, ReadCase::LowerAscii,
                             threads);
}

}  // namespace quillmere
