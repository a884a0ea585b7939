// The common-domain screen: sorts addresses by whether their domain part is one of the
// common mailbox domains. Every line is lower-cased, doubled "@" signs are collapsed, and
// it is written as local part, "@", domain part.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "processing/commands/batch_pass.h"
#include "processing/commands/domain_table.h"

namespace quillmere {

// The screen's per-line step, prepared once from the list.
class CommonDomainScreener {
public:
    explicit CommonDomainScreener(const std::vector<std::string>& commonDomains);

    // The verdict for a lower-cased line and the text to write (local part, "@", domain
    // part), valid until the next call.
    StepResult Screen(std::string_view lowered);
    // Starts loading what screening `lowered` will look up, for a line taken a little later.
    void Prefetch(std::string_view lowered) const;

private:
    // The entries lower-cased; it never changes once built, so the copies that threads work
    // with share it.
    std::shared_ptr<const DomainTable> m_table;
    std::string m_collapsed;
    std::string m_scratch;
    std::string m_written;
};

// Runs the screen over `files` with the test-first loop, on `threads` threads (0: every core).
// The look-up ignores ASCII case.
PassCounts CommonDomainScreen(const PassFiles& files, const std::vector<std::string>& commonDomains,
                              unsigned threads = 0);

}  // namespace quillmere
