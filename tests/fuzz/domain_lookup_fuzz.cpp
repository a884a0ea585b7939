// The common-domain screen's step and the split's domain part, against their plain reading.
#include <cstdint>
#include <string>
#include <vector>

#include "processing/commands/common_domain_screen.h"
#include "processing/commands/domain_split.h"
#include "processing/settings/builtin_lists.h"
#include "processing/text/primitives.h"
#include "tests/fuzz/fuzz_check.h"

// Uses the first byte to pick a domain list and the rest as one line, then checks the screener and
// the split's domain part against results spelled out with the text primitives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmere;
    if (size < 1) {
        return 0;
    }
    static const std::vector<std::string> lists[] = {BuiltinCommonDomains(), {"", "A@B", "x.COM", "@"}, {}};
    const auto& list = lists[data[0] % 3];
    std::string line;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] != '\r' && data[i] != '\n') {
            line += static_cast<char>(data[i]);
        }
    }

    const std::string lowered = LowerAscii(line);
    // Two passes, not a loop: where each pass halves a run of "@", four become one, but five leave
    // two.
    const std::string collapsed = ReplaceAll(ReplaceAll(lowered, "@@", "@"), "@@", "@");
    const TextPos p = FindText("@", collapsed);
    const std::string domain(SubText(collapsed, p + 1, 255));
    const std::string expected = std::string(SubText(collapsed, 1, p - 1)) + "@" + domain;
    const bool listed = ListIndexOf(list, domain) >= 0;

    CommonDomainScreener screener(list);
    const StepResult result = screener.Screen(lowered);
    FUZZ_CHECK(result.text == expected);
    FUZZ_CHECK((result.verdict == Verdict::Accepted) == listed);

    FUZZ_CHECK(SplitDomainPart(line) == SubText(line, FindText("@", line) + 1, 255));
    return 0;
}
