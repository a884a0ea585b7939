// The address correction: one written line with its "@" between the parts, and the same
// result as the step-by-step correction.
#include <cstdint>
#include <string>
#include <vector>

#include "processing/commands/address_correction.h"
#include "processing/settings/builtin_lists.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/references.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmere;
    if (size < 1) {
        return 0;
    }
    static const std::vector<std::string> lists[] = {{}, BuiltinCommonDomains(), {"example", "EXAMPLE.com", "", "a.b"}};
    static const SuffixTexts texts[] = {SuffixTexts{}, SuffixTexts{"c", "#.COM#om", ".in"}, SuffixTexts{"", "", ""}};
    const auto& list = lists[data[0] % 3];
    const auto& suffixes = texts[(data[0] / 3) % 3];

    // A line as the reader hands it out: no LF, no CR.
    std::string line;
    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c != '\r' && c != '\n') {
            line += c;
        }
    }
    const Correction result = CorrectAddress(line, list, suffixes);
    FUZZ_CHECK(result.line.find('\n') == std::string::npos && result.line.find('\r') == std::string::npos);
    const Correction expected = testing::LiteralCorrection(line, list, suffixes);
    FUZZ_CHECK(result.line == expected.line);
    FUZZ_CHECK(result.verdict == expected.verdict);
    // The "@" between the parts: the local part never holds one, so it is the first "@"; the
    // domain part after it is never longer than 255 bytes.
    const std::size_t at = result.line.find('@');
    FUZZ_CHECK(at != std::string::npos && result.line.size() - at - 1 <= 255);
    return 0;
}
