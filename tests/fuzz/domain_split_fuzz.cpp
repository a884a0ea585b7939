// The domain split against the plain scan-and-delete split: the same files under the same
// names with the same bytes, and the same counts, for any input bytes (NUL, byte-order marks
// and every kind of line break included) and a small domain list; no temporary file is left.
//
// Input: a byte with the length of the domain list, the list (one entry a line, LF-separated),
// then the bytes of the input file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "processing/commands/domain_split.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/support/references.h"

namespace {

using namespace quillmere;

// The entries of a domain list as a file gives them: no line breaks, and cut at a NUL. An entry
// that holds "/" or "\" is refused by the split, so those bytes are left out here.
std::vector<std::string> DomainList(std::string_view bytes) {
    constexpr std::size_t kMostEntries = 8;
    constexpr std::size_t kLongestEntry = 40;
    std::vector<std::string> entries;
    std::size_t begin = 0;
    while (begin < bytes.size() && entries.size() < kMostEntries) {
        std::size_t end = bytes.find('\n', begin);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string entry;
        for (const char c : bytes.substr(begin, end - begin)) {
            if (c == '\0') {
                break;
            }
            if (c != '\r' && c != '/' && c != '\\') {
                entry += c;
            }
        }
        entries.push_back(entry.substr(0, kLongestEntry));
        begin = end + 1;
    }
    return entries;
}

SplitFiles FilesIn(const std::filesystem::path& folder) {
    return {(folder / "in.txt").string(), (folder / "list.txt").string(), (folder / "rest.txt").string()};
}

}  // namespace

// Each input runs five splits through files; longer inputs find nothing that these do not (the
// tiny limits put every block and write-ahead edge within a few bytes), and slow the run below
// the 100,000 executions that two minutes must reach.
constexpr std::size_t kLongestInput = 512;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    size = std::min(size, kLongestInput);  // a longer input (an old corpus file) runs its start
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t listLength = std::min<std::size_t>(data[0] % 64, bytes.size());
    const std::vector<std::string> domains = DomainList(bytes.substr(0, listLength));
    const std::string input(bytes.substr(listLength));

    const std::filesystem::path slow = fuzz::ScratchFolder::Fresh("slow");
    fuzz::WriteFile(slow / "in.txt", input);
    const SplitCounts expected = testing::ReferenceSplit(FilesIn(slow), domains);
    const auto expectedFiles = fuzz::FilesIn(slow);

    // Every thread count; the first with the memory of a real run, the others in a few bytes
    // (from the list byte), where lines are written ahead as they come.
    for (unsigned threads = 1; threads <= 4; ++threads) {
        const std::filesystem::path fast = fuzz::ScratchFolder::Fresh("fast");
        fuzz::WriteFile(fast / "in.txt", input);
        std::int64_t loadedSeen = -1;
        SplitCounts bucketsSeen;
        SplitHooks hooks;
        hooks.afterLoad = [&](std::int64_t loaded) { loadedSeen = loaded; };
        hooks.afterBuckets = [&](const SplitCounts& counts) { bucketsSeen = counts; };
        const std::size_t small = 1 + data[0] % 7U;
        const SplitLimits tiny{small, small + 1 + data[0] % 5U, 8 * small, 2 * small, 1 + data[0] % 3U};
        const SplitCounts counts = threads == 1 ? DomainSplit(FilesIn(fast), domains, hooks)
                                                : DomainSplit(FilesIn(fast), domains, hooks, threads, tiny);
        FUZZ_CHECK(counts == expected);
        FUZZ_CHECK(loadedSeen == counts.loaded && bucketsSeen == counts);
        FUZZ_CHECK(fuzz::FilesIn(fast) == expectedFiles);
        FUZZ_CHECK(!fuzz::HoldsTemporaryFile(fast));
    }
    return 0;
}
