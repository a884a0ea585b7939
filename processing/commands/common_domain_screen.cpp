#include "processing/commands/common_domain_screen.h"

#include <memory>

#include "processing/text/byte_scan.h"
#include "processing/text/primitives.h"

namespace quillmere {

CommonDomainScreener::CommonDomainScreener(const std::vector<std::string>& commonDomains) {
    // The lines are lower-cased before the look-up, so lower-cased entries make it case-blind.
    auto table = std::make_shared<DomainTable>(commonDomains.size());
    std::string folded;
    for (std::size_t i = 0; i < commonDomains.size(); ++i) {
        folded.assign(commonDomains[i]);
        LowerAsciiInPlace(folded);
        table->Insert(folded, static_cast<std::uint32_t>(i));
    }
    m_table = std::move(table);
}

StepResult CommonDomainScreener::Screen(std::string_view text) {
    // Any "@@" starts at or after the first "@", so a line with one "@" needs no replacing.
    const char* const end = text.data() + text.size();
    const char* first = FindByte(text.data(), end, '@');
    TextPos at = first == end ? 0 : first - text.data() + 1;
    if (first != end && FindByte(first + 1, end, '@') != end &&
        text.find("@@", static_cast<std::size_t>(at - 1)) != std::string_view::npos) {
        // Two single passes: a run of n "@" signs becomes n/4 rounded up.
        ReplaceAllInto(text, "@@", "@", m_scratch);
        ReplaceAllInto(m_scratch, "@@", "@", m_collapsed);
        text = m_collapsed;
        at = FindText("@", text);
    }
    const std::string_view domain = SubText(text, at + 1, 255);
    std::string_view output;
    if (at > 0) {
        output = SubText(text, 1, at + 255);  // local part, "@", domain part: the line up to the cut
    } else {
        m_written.clear();
        m_written.push_back('@');
        m_written.append(domain);
        output = m_written;
    }
    const bool listed = m_table->Find(domain) != DomainTable::kNone;
    return {listed ? Verdict::Accepted : Verdict::Rejected, output};
}

void CommonDomainScreener::Prefetch(std::string_view lowered) const {
    if (!m_table->WorthPrefetching()) {
        return;
    }
    const char* const end = lowered.data() + lowered.size();
    const char* const at = FindByte(lowered.data(), end, '@');
    if (at != end) {
        const std::size_t length = static_cast<std::size_t>(end - at - 1);
        m_table->Prefetch({at + 1, length < 255 ? length : 255});
    }
}

namespace {

// One thread's step: the screener with buffers of its own, told of lines ahead of time.
struct ScreenStep {
    std::unique_ptr<CommonDomainScreener> screener;
    StepResult operator()(std::string_view lowered) { return screener->Screen(lowered); }
    void Prefetch(std::string_view lowered) const { screener->Prefetch(lowered); }
};

}  // namespace

PassCounts CommonDomainScreen(const PassFiles& files, const std::vector<std::string>& commonDomains, unsigned threads) {
    // Built once; each thread works with a copy of its own.
    const CommonDomainScreener prepared(commonDomains);
    return ParallelBatchPass(
        files, [&] { return ScreenStep{std::make_unique<CommonDomainScreener>(prepared)}; }, LoopForm::TestFirst, {},
        LineRule::DosText, ReadCase::LowerAscii, threads);
}

}  // namespace quillmere
