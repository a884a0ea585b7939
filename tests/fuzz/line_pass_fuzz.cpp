// The line commands on two to four threads against the same commands on one thread (the pass
// that reads and writes line by line): the same files, bytes and counts, a Ctrl-Z included,
// for any input bytes, with blocks small enough that their edges fall between any two bytes.
//
// Input: a byte that gives the block size, a byte that picks the command, then the bytes of
// the input file. The cleaning pass (where the build has it) writes its audit and takes role
// addresses out to a file of their own, so that the numbered rows and a side output are
// compared too.
#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "processing/commands/address_correction.h"
#include "processing/commands/batch_pass.h"
#include "processing/commands/common_domain_screen.h"
#include "processing/commands/format_screen.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_files.h"
#ifdef QUILLMERE_HAS_CLEANING
#include "processing/commands/clean.h"
#endif

namespace {

using namespace quillmere;

// The counts of a run: the pass's, or the cleaning pass's own.
#ifdef QUILLMERE_HAS_CLEANING
using Counts = std::variant<PassCounts, CleanCounts>;
#else
using Counts = std::variant<PassCounts>;
#endif

Counts RunCommand(int command, const std::filesystem::path& folder, unsigned threads) {
    static const std::vector<std::string> domains{"qq.com", "163.com", "example", "QQ.com", "", "a.b"};
    const PassFiles files{(folder / "in.txt").string(), (folder / "m.txt").string(), (folder / "r.txt").string()};
    switch (command) {
        case 0:
            return FormatScreen(files, LeadCharList(), FormatSuffixList(), threads);
        case 1:
            return AddressCorrection(files, domains, SuffixTexts{}, {}, threads);
        case 2:
            return CommonDomainScreen(files, domains, threads);
        default:
            break;
    }
#ifdef QUILLMERE_HAS_CLEANING
    CleanOptions options{domains, true, (folder / "audit.csv").string(), threads};
    options.roles = (folder / "roles.txt").string();
    return Clean(files, options);
#else
    return CommonDomainScreen(files, domains, threads);
#endif
}

}  // namespace

// Each input runs four passes through files; blocks of at most 64 bytes put every edge within
// reach of short inputs, and longer ones slow the run below the 100,000 executions that two
// minutes must reach.
constexpr std::size_t kLongestInput = 512;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    size = std::min(size, kLongestInput);  // a longer input (an old corpus file) runs its start
    const int command = data[1] % 4;
    const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);

    const std::filesystem::path one = fuzz::ScratchFolder::Fresh("one");
    fuzz::WriteFile(one / "in.txt", input);
    const Counts expected = RunCommand(command, one, 1);
    const auto expectedFiles = fuzz::FilesIn(one);

    SetPassBlockSize(1 + data[0] % 64);
    for (unsigned threads = 2; threads <= 4; ++threads) {
        const std::filesystem::path many = fuzz::ScratchFolder::Fresh("many");
        fuzz::WriteFile(many / "in.txt", input);
        const Counts counts = RunCommand(command, many, threads);
        FUZZ_CHECK(counts == expected);
        FUZZ_CHECK(fuzz::FilesIn(many) == expectedFiles);
        FUZZ_CHECK(!fuzz::HoldsTemporaryFile(many));
    }
    SetPassBlockSize(1024 * 1024);
    return 0;
}
