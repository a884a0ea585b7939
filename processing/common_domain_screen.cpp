#include "common_domain_screen.h"

#include "domain_table.h"
#include "primitives.h"

namespace quillmere {

PassCounts CommonDomainScreen(const PassFiles& files, const std::vector<std::string>& commonDomains) {
    // The lines are lower-cased before the look-up, so lower-cased entries make it case-blind.
    std::vector<std::string> folded;
    folded.reserve(commonDomains.size());
    for (const auto& entry : commonDomains) {
        folded.push_back(LowerAscii(entry));
    }
    DomainTable table(folded.size());
    for (std::size_t i = 0; i < folded.size(); ++i) {
        table.Insert(folded[i], static_cast<std::uint32_t>(i));
    }

    std::string collapsed;
    std::string scratch;
    std::string written;
    const auto step = [&](std::string_view text) -> StepResult {
        // The reader lower-cases the lines. Any "@@" starts at or after the first "@".
        const TextPos first = FindText("@", text);
        if (first > 0 && FindText("@", text.substr(static_cast<std::size_t>(first))) > 0 &&
            text.find("@@", static_cast<std::size_t>(first - 1)) != std::string_view::npos) {
            // Two single passes: a run of n "@" signs becomes n/4 rounded up.
            ReplaceAllInto(text, "@@", "@", scratch);
            ReplaceAllInto(scratch, "@@", "@", collapsed);
            text = collapsed;
        }
        const TextPos at = FindText("@", text);
        const std::string_view domain = SubText(text, at + 1, 255);
        std::string_view output;
        if (at > 0) {
            output = SubText(text, 1, at + 255);  // local part, "@", domain part: the line up to the cut
        } else {
            written.assign("@");
            written.append(domain);
            output = written;
        }
        const bool listed = table.Find(domain) != DomainTable::kNone;
        return {listed ? Verdict::Accepted : Verdict::Rejected, output};
    };
    return BatchPass(files, step, LoopForm::TestFirst, {}, ReadCase::LowerAscii);
}

}  // namespace quillmere
