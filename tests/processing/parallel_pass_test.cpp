// The line commands on several threads against the same commands on one thread (the plain
// pass that reads and writes line by line): the same files, bytes and counts, either line rule
// (lone CRs dropped and counted and a Ctrl-Z that ends the input; or every break, and a last
// Ctrl-Z dropped) included, with block edges falling between every kind of byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "processing/commands/address_correction.h"
#include "processing/commands/batch_pass.h"
#include "processing/commands/common_domain_screen.h"
#include "processing/commands/format_screen.h"
#include "tests/fuzz/text_models.h"
#include "tests/support/temp_dir.h"
#ifdef QUILLMERE_HAS_CLEANING
#include "processing/commands/clean.h"
#endif

namespace quillmere {
namespace {

using testing::Files;
using testing::FilesIn;
using testing::TempDir;
using testing::WriteBytes;

// Puts the block size back for the tests that follow.
struct BlockSize {
    explicit BlockSize(std::size_t bytes) { SetPassBlockSize(bytes); }
    ~BlockSize() { SetPassBlockSize(1024 * 1024); }
};

struct Command {
    const char* name;
    std::function<PassCounts(const PassFiles&, unsigned threads)> run;
};

// The lines with an "@" to the match file and the others to the reject file, as read, by the
// rule of the commands that came after the first four.
PassCounts EchoPass(const PassFiles& files, unsigned threads) {
    const auto makeStep = [] {
        return [](std::string_view line) {
            return StepResult{line.find('@') != std::string_view::npos ? Verdict::Accepted : Verdict::Rejected, line};
        };
    };
    return ParallelBatchPass(files, makeStep, LoopForm::TestFirst, {}, LineRule::AnyBreak, ReadCase::AsIs, threads);
}

const std::vector<Command>& Commands() {
    static const std::vector<std::string> domains{"qq.com", "163.com", "example", "QQ.com", "", "a.b"};
    static const std::vector<Command> commands{
        {"format",
         [](const PassFiles& f, unsigned t) { return FormatScreen(f, LeadCharList(), FormatSuffixList(), t); }},
        {"correct", [](const PassFiles& f, unsigned t) { return AddressCorrection(f, domains, SuffixTexts{}, {}, t); }},
        {"common", [](const PassFiles& f, unsigned t) { return CommonDomainScreen(f, domains, t); }},
        {"every line as read, by every break", EchoPass},
#ifdef QUILLMERE_HAS_CLEANING
        {"clean",
         [](const PassFiles& f, unsigned t) {
             // Its audit, which numbers the lines, is one more output to compare.
             const std::string audit = std::filesystem::path(f.match).replace_filename("a.csv").string();
             const CleanCounts counts = Clean(f, CleanOptions{domains, true, audit, t});
             return PassCounts{counts.total, counts.clean, counts.rejected, counts.endedAtCtrlZ, 0};
         }},
        {"clean, role addresses apart",
         [](const PassFiles& f, unsigned t) {
             // The roles file is a side output, written in input order as the clean file is.
             CleanOptions options{domains, true, std::filesystem::path(f.match).replace_filename("a.csv").string(), t};
             options.roles = std::filesystem::path(f.match).replace_filename("roles.txt").string();
             const CleanCounts counts = Clean(f, options);
             // Its counts of its own are compared as one more file.
             WriteBytes(std::filesystem::path(f.match).replace_filename("counts.txt").string(),
                        std::to_string(counts.roles) + " " + std::to_string(counts.changed) + " " +
                            std::to_string(counts.typos));
             return PassCounts{counts.total, counts.clean, counts.rejected, counts.endedAtCtrlZ, 0};
         }},
#endif
    };
    return commands;
}

// Runs `command` on `input` with `threads` threads in a folder of its own; gives the counts,
// with the files the run left (the input included).
std::pair<PassCounts, Files> RunOn(const Command& command, const std::string& input, unsigned threads) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), input);
    const PassCounts counts = command.run({dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")}, threads);
    return {counts, FilesIn(dir.Path())};
}

// Runs every command on `input` with each of `threads` and with one thread, and compares.
void ExpectSameAsOneThread(const std::string& input, std::initializer_list<unsigned> threads) {
    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        const auto expected = RunOn(command, input, 1);
        for (const unsigned count : threads) {
            SCOPED_TRACE(std::to_string(count) + " threads");
            const auto actual = RunOn(command, input, count);
            EXPECT_EQ(actual.first, expected.first);
            EXPECT_EQ(actual.first.endedAtCtrlZ, expected.first.endedAtCtrlZ);
            EXPECT_EQ(actual.first.loneCrsDropped, expected.first.loneCrsDropped);
            EXPECT_EQ(actual.second, expected.second);
        }
    }
}

TEST(ParallelPass, CraftedInputsGiveWhatOneThreadGives) {
    const std::vector<std::string> inputs{
        "",
        "\n",
        "\r",
        "\x1a",
        "\x1arest\r\n",
        "a@qq.com",
        "a@qq.com\n\x1a",
        "a@QQ.com\r\n\x1a b@163.com\r\n",
        "a@qq.com\r\nb\x1a@163.com\r\n\r\x1a",
        "a\rb\r\nc\r\rd\n\r",
        "a@qq.com\rb@163.com\rc@126.com\n",
        "a@qq.com\r\r\n\x1a",
        "a@qq.com\r\x1a",
        "\r\x1a",
        "\x1a\x1a",
        "x@@163.com\r\n..y@example.cnx\r\nZ@A.B\r\n",
        std::string("nul\0byte@qq.com\r\n", 17),
        "\xEF\xBB\xBF\x1a@qq.com\r\n",
        std::string("\xFF\xFE"
                    "a\0@\0q\0q\0.\0c\0o\0m\0\r\0\n\0\x1a\0",
                    22),
    };
    for (const std::size_t block : {1, 2, 3, 64}) {
        const BlockSize size(block);
        for (const std::string& input : inputs) {
            SCOPED_TRACE("block " + std::to_string(block) + ", [" + input + "]");
            ExpectSameAsOneThread(input, {2, 3, 4});
        }
    }
}

// Lines from pieces that the commands and the reader react to: capitals, "@" runs, separators,
// suffixes, blanks, NUL, lone CRs, Ctrl-Z inside and at the start of lines, long lines.
std::string RandomInput(std::mt19937& rng) {
    const std::vector<std::string> pieces{
        "a",    "Q",    "7",   "@",      "@@",      ".",       "-",  "_",
        " ",    ".com", ".cn", "qq.com", "163.com", "example", "\r", std::string(1, '\0'),
        "\x1a", "..",   "x.y", "info"};
    const std::vector<std::string> breaks{"\r\n", "\n", "\r\n", "\n", "\r"};
    std::string text;
    const int lines = std::uniform_int_distribution<int>(0, 300)(rng);
    for (int i = 0; i < lines; ++i) {
        if (std::uniform_int_distribution<int>(0, 400)(rng) == 0) {
            text += '\x1a';  // a Ctrl-Z that begins a line ends the input
        }
        const int count = std::uniform_int_distribution<int>(0, rng() % 50 == 0 ? 400 : 8)(rng);
        for (int k = 0; k < count; ++k) {
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
        }
        text += breaks[std::uniform_int_distribution<std::size_t>(0, breaks.size() - 1)(rng)];
    }
    if (rng() % 4 == 0) {
        text += "tail@qq.com";  // no final break
    }
    if (rng() % 4 == 0) {
        text += rng() % 2 == 0 ? "\x1a" : "\r\x1a";  // an old editor's end-of-file mark
    }
    return text;
}

TEST(ParallelPass, RandomInputsGiveWhatOneThreadGives) {
    std::mt19937 rng(20240611);
    const std::size_t blocks[] = {1, 13, 100, 4096};
    for (int round = 0; round < 48; ++round) {
        const BlockSize size(blocks[round % 4]);
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectSameAsOneThread(RandomInput(rng), {2 + static_cast<unsigned>(round % 3)});
    }
}

// The lines of a pass by every break, on any number of threads, are those of the plain model
// of the rule (a list's lines, a last Ctrl-Z dropped), each written once and in order.
TEST(ParallelPass, EveryBreakGivesTheLinesOfTheListRule) {
    std::mt19937 rng(7);
    const std::size_t blocks[] = {1, 2, 13, 4096};
    for (int round = 0; round < 24; ++round) {
        const std::string input = RandomInput(rng);
        std::string match, reject;
        std::int64_t matched = 0;
        const std::vector<std::string> lines = fuzz::AnyBreakLines(input).lines;
        for (const std::string& line : lines) {
            const bool at = line.find('@') != std::string::npos;
            (at ? match : reject) += line + "\r\n";
            matched += at ? 1 : 0;
        }
        const auto total = static_cast<std::int64_t>(lines.size());
        for (const unsigned threads : {1U, 2U, 4U}) {
            const BlockSize size(blocks[(static_cast<std::size_t>(round) + threads) % 4]);
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(threads) + " threads");
            TempDir dir;
            WriteBytes(dir.File("in.txt"), input);
            const PassFiles files{dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")};
            EXPECT_EQ(EchoPass(files, threads), (PassCounts{total, matched, total - matched, {}, 0}));
            EXPECT_EQ(FilesIn(dir.Path()), (Files{{"in.txt", input}, {"m.txt", match}, {"r.txt", reject}}));
        }
    }
}

TEST(ParallelPass, ALongInputOnSeveralThreads) {
    // Blocks of the size a real run uses, and more small ones than the threads can hold at once.
    std::mt19937 rng(5);
    std::string input;
    while (input.size() < 2 * 1024 * 1024) {
        input += RandomInput(rng);
        input.erase(std::remove(input.begin(), input.end(), '\x1a'), input.end());
    }
    ExpectSameAsOneThread(input, {2, 3, 4});
    const BlockSize size(64 * 1024);
    ExpectSameAsOneThread(input, {2, 4});
}

}  // namespace
}  // namespace quillmere
