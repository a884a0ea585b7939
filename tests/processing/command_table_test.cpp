// The table of commands: what both front ends rely on when they make their subcommands, menu
// entries and dialogs from it, and each entry's run handing its files and options to its
// command in the right places.
#include "processing/commands/command_table.h"

#include <gtest/gtest.h>
#include <set>

#include "processing/commands/list_toolkit.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(CommandTable, EntriesAreWholeForBothFrontEnds) {
    std::set<std::string> names;
    std::set<char> accessKeys;
    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        EXPECT_TRUE(names.insert(command.name).second) << "a name used twice";
        EXPECT_EQ(FindCommand(command.name), &command);
        ASSERT_FALSE(command.files.empty());
        EXPECT_FALSE(command.files.front().IsOption()) << "the input comes first, on the command line too";
        EXPECT_TRUE(command.run);
        EXPECT_EQ(command.countCaptions.size(), 3U) << "the window shows three counts";
        for (const CommandFile& file : command.files) {
            EXPECT_NE(std::string(file.help), "");
        }
        for (const CommandOption& option : command.options) {
            EXPECT_EQ(std::string(option.name).rfind("--", 0), 0U) << option.name;
            EXPECT_NO_THROW(command.Option(option.name));
        }
        if (command.inToolsMenu) {
            // "去除重复(&D)": each entry of the menu is chosen by a letter of its own.
            const std::string caption = command.caption;
            const std::size_t amp = caption.find("(&");
            ASSERT_NE(amp, std::string::npos) << caption;
            EXPECT_TRUE(accessKeys.insert(caption[amp + 2]).second) << caption;
        }
    }
    EXPECT_EQ(FindCommand("no-such-command"), nullptr);
    for (const DialogSpec& dialog : DialogSpecs()) {
        EXPECT_EQ(&DialogOf(dialog.role), &dialog) << dialog.caption;
    }
}

// One run of an entry on small files: its files and options in the table's order.
struct RunCase {
    const char* name;
    std::vector<std::string> files;  // names in the scratch folder; "a+b" for a file given twice
    std::vector<std::pair<const char*, const char*>> options;
    std::vector<std::int64_t> counts;
    std::vector<std::pair<std::string, std::string>> outputs;  // file, bytes
};

TEST(CommandTable, EachRunGetsItsFilesAndOptionsInTheirPlaces) {
    const std::vector<RunCase> cases{
        {"format", {"in", "m", "r"}, {}, {3, 1, 2}, {{"m", "a@b.com\r\n"}, {"r", "-x@b.com\r\n@\r\n"}}},
        {"common", {"in", "m", "r"}, {}, {3, 2, 1}, {{"m", "a@b.com\r\n-x@b.com\r\n"}, {"r", "@\r\n"}}},
        {"suppress", {"in", "list+list2", "k", "x"}, {}, {3, 1, 2}, {{"k", "@\r\n"}, {"x", "A@b.com\r\n-x@b.com\r\n"}}},
        {"dedup", {"twice", "k", "d"}, {{"--memory", "1M"}}, {2, 1, 1}, {{"k", "A@b.com\r\n"}, {"d", "a@B.com\r\n"}}},
        {"extract", {"in", "o"}, {}, {2, 2}, {{"o", "A@b.com\r\n-x@b.com\r\n"}}},
        {"stats", {"in"}, {{"--csv", "1"}}, {3, 1, 1}, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File("in"), "A@b.com\n-x@b.com\n@\n");
        WriteBytes(dir.File("twice"), "A@b.com\na@B.com\n");
        WriteBytes(dir.File("list"), "a@b.com\n");
        WriteBytes(dir.File("list2"), "-X@B.COM\n");
        const Command& command = *FindCommand(c.name);
        CommandArgs args;
        for (const std::string& file : c.files) {
            std::vector<std::string> names;
            for (std::size_t at = 0, plus = 0; plus != std::string::npos; at = plus + 1) {
                plus = file.find('+', at);
                names.push_back(dir.File(file.substr(at, plus == std::string::npos ? plus : plus - at)));
            }
            args.files.push_back(names);
        }
        for (const CommandOption& option : command.options) {
            args.options.emplace_back(option.defaultValue == nullptr ? std::optional<std::string>()
                                                                     : std::optional<std::string>(option.defaultValue));
        }
        for (const auto& [option, value] : c.options) {
            args.options.at(command.Option(option)) = value;
        }
        args.domains = [] { return std::vector<std::string>{"b.com"}; };
        const CommandResult result = command.run(args);
        EXPECT_EQ(result.counts, c.counts);
        for (const auto& [file, bytes] : c.outputs) {
            EXPECT_EQ(ReadBytes(dir.File(file)), bytes) << file;
        }
    }
}

TEST(CommandTable, StatsReportsForPeopleOrAsCsvAndKeepsTheCountsForAWindow) {
    TempDir dir;
    WriteBytes(dir.File("in"), "a@b.com\nc@B.com\nd@e.org\n");
    const Command& stats = *FindCommand("stats");
    CommandArgs args;
    args.files = {{dir.File("in")}};
    args.options = {std::string("20"), std::string("1")};
    args.domains = [] { return std::vector<std::string>{"b.com"}; };
    const CommandResult csv = stats.run(args);
    EXPECT_EQ(csv.report, "domain,lines,kind\nb.com,2,common\ne.org,1,other\n");
    ASSERT_NE(csv.domains, nullptr);
    EXPECT_EQ(csv.domains->total, 3);

    args.options[1].reset();
    const CommandResult table = stats.run(args);
    EXPECT_NE(table.report.find("lines in common domains: 2 (66.7%)"), std::string::npos) << table.report;
}

TEST(CommandTable, SplitTellsAWindowItsCountsAsTheyComeAndNothingWhenNoneListens) {
    TempDir dir;
    WriteBytes(dir.File("in"), "a@b.com\nc@d.org\n");
    const Command& split = *FindCommand("split");
    CommandArgs args;
    args.files = {{dir.File("in")}, {dir.File("out.txt")}, {dir.File("rest.txt")}};
    args.domains = [] { return std::vector<std::string>{"b.com"}; };
    EXPECT_EQ(split.run(args).counts, (std::vector<std::int64_t>{2, 1, 1}));

    std::vector<std::pair<std::size_t, std::optional<std::int64_t>>> shown;
    args.showCount = [&](std::size_t count, std::optional<std::int64_t> value) { shown.emplace_back(count, value); };
    split.run(args);
    const std::vector<std::pair<std::size_t, std::optional<std::int64_t>>> expected{{0, 2}, {1, 1}, {2, 1}};
    EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace quillmere
