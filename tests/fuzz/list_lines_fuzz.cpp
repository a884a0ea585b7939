// The list-file line rules (CR LF, lone CR and lone LF each end a line, NUL ends the text)
// and the text-control rules built on them.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "list_file.h"

namespace {

using namespace quillmere;

std::vector<std::string> Model(std::string text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // something since the last break
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> expected = Model(bytes);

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
