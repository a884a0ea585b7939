// The list-file line rules (CR LF, lone CR and lone LF each end a line, NUL ends the text)
// and the text-control rules built on them.
#include <cstdint>
#include <string>
#include <vector>

#include "processing/files/list_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/text_models.h"

using namespace quillmere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> expected = fuzz::ListLines(fuzz::BeforeNul(bytes));

    std::vector<std::string> lines;
    ForEachListLine(CutAtNul(bytes), [&](std::string_view line) { lines.emplace_back(line); });
    FUZZ_CHECK(lines == expected);

    // Loading into a text control: CR LF breaks only, no NUL, and the same entries (cut to 4096).
    const std::string memo = MemoTextFromBytes(bytes);
    FUZZ_CHECK(memo.find('\0') == std::string::npos);
    for (std::size_t i = 0; i < memo.size(); ++i) {
        if (memo[i] == '\r') {
            FUZZ_CHECK(i + 1 < memo.size() && memo[i + 1] == '\n');
        }
        if (memo[i] == '\n') {
            FUZZ_CHECK(i > 0 && memo[i - 1] == '\r');
        }
    }
    std::vector<std::string> entries = expected;
    for (auto& entry : entries) {
        entry = entry.substr(0, kMemoEntryLimit);
    }
    FUZZ_CHECK(MemoEntries(memo) == entries);
    return 0;
}
