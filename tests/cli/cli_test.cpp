// Runs the real `quillmere` and checks its files, standard output and exit status.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::Files;
using testing::FilesIn;
using testing::ReadBytes;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteBytes;

// "format, correct, ...": every command, as the usage messages list them.
std::string CommandList() {
    std::string list;
    // "clean" is listed only in builds that have it, so the expected usage messages follow the
    // build under test. The order matters too, since the messages are compared whole.
    for (const char* name : {"format", "correct", "common", "split", "dedup", "suppress", "extract",
#ifdef QUILLMERE_HAS_CLEANING
                             "clean",
#endif
                             "stats"}) {
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

// The program run from a folder of its own, which no settings file left beside the built
// program reaches, and which the user nobody can reach.
testing::ProcessResult Quillmere(const std::vector<std::string>& args) {
    return RunProcess(testing::HermeticCopyOf(QUILLMERE_EXE), args);
}

TEST(QuillmereFormat, PrintsTheCountsAndWritesBothFiles) {
    TempDir dir;
    // The input breaks its lines with LF and ends without a break, while both outputs are expected
    // to end each line, the last one included, with CR LF. The leading dot sends the second line
    // to the rejects, hence 3 read, 2 matched and 1 rejected.
    WriteBytes(dir.File("in.txt"), "A@Example.com\n.bad@example.com\nc@example.tw");
    const auto result = Quillmere({"format", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "3 2 1\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadBytes(dir.File("m.txt")), "a@example.com\r\nc@example.tw\r\n");
    EXPECT_EQ(ReadBytes(dir.File("r.txt")), ".bad@example.com\r\n");
}

TEST(QuillmereFormat, ErrorsAreReportedWithAFullStopAndStatus1) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "keep@example.com\r\n");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
#ifdef _WIN32
    // The system's own sharing violation; and control characters are no part of a Windows name.
    const std::string sharingConflict = "I/O error 32.\n";
    const std::string controlBytesName = "Invalid filename.\n";
#else
    const std::string sharingConflict =
        "this run already uses the file, as its input, a list or another output (I/O error 16).\n";
    const std::string controlBytesName = "File not found.\n";
#endif
    const Row rows[] = {
        {"missing input",
         {dir.File("none.txt"), dir.File("m.txt"), dir.File("r.txt")},
         "quillmere: input file '" + dir.File("none.txt") + "': File not found.\n"},
        {"missing folder",
         {dir.File("in.txt"), dir.File("no/m.txt"), dir.File("r.txt")},
         "quillmere: output file '" + dir.File("no/m.txt") + "': Invalid filename.\n"},
        {"input as output",
         {dir.File("in.txt"), dir.File("m.txt"), dir.File("in.txt")},
         "quillmere: output file '" + dir.File("in.txt") + "': " + sharingConflict},
        {"control bytes in a name",
         {dir.File("no\x1b[2Jne\n.txt"), dir.File("m.txt"), dir.File("r.txt")},
         "quillmere: input file '" + dir.File("no\\x1b[2Jne\\n.txt") + "': " + controlBytesName},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{"format"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const auto result = Quillmere(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, row.message);
    }
    EXPECT_EQ(ReadBytes(dir.File("in.txt")), "keep@example.com\r\n");
}

TEST(QuillmereCorrect, UsesTheBuiltInListsOrTheOptions) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "User.@QQ.COMxyz\nname@examplemail.com\n");
    const auto builtIn = Quillmere({"correct", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(builtIn.status, 0);
    EXPECT_EQ(builtIn.out, "2 2 0\n");
    EXPECT_EQ(ReadBytes(dir.File("m.txt")), "user@qq.com\r\nname@examplemail.com\r\n");

    WriteBytes(dir.File("domains.txt"), "example\r\n");
    const auto options = Quillmere({"correct", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt"), "--domains",
                                    dir.File("domains.txt"), "--suffixes3", ".net"});
    EXPECT_EQ(options.status, 0);
    EXPECT_EQ(options.out, "2 0 2\n");
    EXPECT_EQ(ReadBytes(dir.File("r.txt")), "user@qq.com\r\nname@example\r\n");

    const auto empty = Quillmere({"correct", dir.File("domains.txt") + ".none", dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "quillmere: input file '" + dir.File("domains.txt") + ".none': File not found.\n");
    // A missing list is a failed run with status 1, like a missing input, but the message names
    // the file's role as a domain list and has its own wording, with the path in it twice.
    const auto badList = Quillmere(
        {"correct", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt"), "--domains", dir.File("none.txt")});
    EXPECT_EQ(badList.status, 1);
    EXPECT_EQ(badList.err, "quillmere: domain list file '" + dir.File("none.txt") + "': Cannot open file " +
                               dir.File("none.txt") + ".\n");
}

TEST(QuillmereCommon, SortsByTheListedDomains) {
    TempDir dir;
    // The doubled @ is reduced to one and the domain made small before the comparison, so the
    // first line counts as gmail.com, which the built-in list holds. example.com is not in that
    // list.
    WriteBytes(dir.File("in.txt"), "a@@GMAIL.com\nb@example.com\n");
    const auto builtIn = Quillmere({"common", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(builtIn.out, "2 1 1\n");
    EXPECT_EQ(ReadBytes(dir.File("m.txt")), "a@gmail.com\r\n");
    WriteBytes(dir.File("domains.txt"), "Example.com");
    const auto listed = Quillmere(
        {"common", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt"), "--domains", dir.File("domains.txt")});
    EXPECT_EQ(listed.out, "2 1 1\n");
    EXPECT_EQ(ReadBytes(dir.File("m.txt")), "b@example.com\r\n");
}

TEST(QuillmereSplit, PrintsLoadedMovedLeft) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@qq.com\nb@example.com\nc@qq.com\n");
    const auto result = Quillmere({"split", dir.File("in.txt"), dir.File("list.txt"), dir.File("rest.txt")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "3 2 1\n");
    // The name is built from the one given: list.txt becomes "list", the domain, the number of
    // lines moved, then ".txt". The given name itself is only a pattern, so no list.txt may
    // appear.
    EXPECT_EQ(ReadBytes(dir.File("list_qq.com_2.txt")), "a@qq.com\r\nc@qq.com\r\n");
    EXPECT_EQ(ReadBytes(dir.File("rest.txt")), "b@example.com\r\n");
    EXPECT_FALSE(testing::Exists(dir.File("list.txt")));
}

TEST(QuillmereThreads, EveryThreadCountWritesTheSameFiles) {
    TempDir dir;
    std::string input;
    // Three kinds of line take turns: a common domain in capitals, a doubled @ to repair, and a
    // domain with an empty part. CR LF and LF breaks are mixed, so the lines vary in length and
    // ending wherever the input is divided among threads.
    for (int i = 0; i < 3000; ++i) {
        input += "User" + std::to_string(i) +
                 (i % 3 == 0   ? "@QQ.com\r\n"
                  : i % 3 == 1 ? "@@example.cn\n"
                               : "@x..y\r\n");
    }
    // A Ctrl-Z byte near the end must be treated alike by every thread count, whatever the command
    // makes of it and of the text after it.
    WriteBytes(dir.File("in.txt"), input + "\x1a after a Ctrl-Z\r\n");
    for (const char* command : {"format", "correct", "common", "split"}) {
        SCOPED_TRACE(command);
        std::optional<testing::ProcessResult> first;
        std::optional<Files> firstFiles;
        // The run with one thread comes first and is the reference for the other three. Each run
        // writes to a new folder, so a file left by an earlier run cannot stand in for one that is
        // missing. Whole folders are compared because `split` chooses its own file names.
        for (const char* threads : {"1", "2", "3", "4"}) {
            SCOPED_TRACE(threads);
            TempDir out;
            const auto result =
                Quillmere({command, dir.File("in.txt"), out.File("m.txt"), out.File("r.txt"), "--threads", threads});
            EXPECT_EQ(result.status, 0);
            if (!first) {
                first = result;
                firstFiles = FilesIn(out.Path());
                continue;
            }
            EXPECT_EQ(result.out, first->out);
            EXPECT_EQ(result.err, first->err);
            EXPECT_EQ(FilesIn(out.Path()), *firstFiles);
        }
    }
    // Zero threads is a mistake on the command line, not a request for a default: status 2, and no
    // output is begun.
    const auto none = Quillmere({"format", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt"), "--threads", "0"});
    EXPECT_EQ(none.status, 2);
    EXPECT_FALSE(testing::Exists(dir.File("m.txt")));
}

TEST(QuillmereWarnings, EachCommandWarnsOfWhatItsLineRuleLeftOut) {
    TempDir dir;
    const std::string input = dir.File("in.txt");
    const std::string loneCrs = "quillmere: warning: input file '" + input +
                                "': 2 lone carriage returns were dropped; the file may use old-style line ends.\n";
    const std::string oneLoneCr = "quillmere: warning: input file '" + input +
                                  "': 1 lone carriage return was dropped; the file may use old-style line ends.\n";
    const std::string ctrlZ =
        "quillmere: warning: input file '" + input +
        "': a Ctrl-Z at the start of line 2 ends the input; the 11 bytes from it on were not read.\n";
    const struct {
        std::vector<std::string> command;
        std::string bytes;
        std::string out;
        std::string err;
    } rows[] = {
        {{"format"}, "a@qq.com\rb@163.com\rc@126.com\n", "1 1 0\n", loneCrs},
        {{"format", "--threads", "2"}, "a@qq.com\rb@163.com\rc@126.com\n", "1 1 0\n", loneCrs},
        {{"correct"}, "a@qq.com\r\n", "1 1 0\n", ""},
        {{"correct"}, "a@qq\r.com\r\n", "1 1 0\n", oneLoneCr},
        {{"common", "--threads", "3"}, "a@qq\r.com\r\n", "1 1 0\n", oneLoneCr},
        {{"format"},
         "a@qq.com\r\n\x1A"
         "b@qq.com\r\n",
         "1 1 0\n",
         ctrlZ},
        // Both: the CRs are those of the lines before the Ctrl-Z.
        {{"format", "--threads", "2"},
         "a@q\rq.c\rom\r\n\x1A"
         "b@qq.com\r\r",
         "1 1 0\n",
         loneCrs + ctrlZ},
        // The other commands break lines at every CR and read past a Ctrl-Z: nothing to tell.
        {{"split"}, "a@qq.com\rb@163.com\rc@126.com\n", "3 3 0\n", ""},
        {{"dedup"}, "a@qq.com\rb@163.com\rc@126.com\n", "3 3 0\n", ""},
        {{"dedup"},
         "a@qq.com\r\n\x1A"
         "b@qq.com\n\x1A",
         "2 2 0\n",
         ""},
        {{"suppress", "--list", dir.File("list.txt")},
         "a@qq.com\rb@163.com\r\n\x1A"
         "c@126.com\n",
         "3 2 1\n",
         ""},
        {{"extract"},
         "a@qq.com\rb@163.com\r\n\x1A"
         "c@126.com\x1A",
         "3 3\n",
         ""},
        {{"stats", "--csv"},
         "a@qq.com\rb@163.com\r\n\x1A"
         "c@126.com\x1A",
         "domain,lines,kind\n126.com,1,common\n163.com,1,common\nqq.com,1,common\n",
         ""},
#ifdef QUILLMERE_HAS_CLEANING
        {{"clean", "--threads", "2"},
         "a@qq.com\rb@163.com\r\n\x1A"
         "c@126.com\n\x1A",
         "3 3 0\n",
         ""},
#endif
    };
    WriteBytes(dir.File("list.txt"), "b@163.com\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command.front() + " on " + ::testing::PrintToString(row.bytes));
        WriteBytes(input, row.bytes);
        std::vector<std::string> args{row.command.front(), input};
        const std::string& name = row.command.front();
        const std::size_t outputs = name == "stats" ? 0 : name == "extract" ? 1 : 2;
        for (std::size_t i = 0; i < outputs; ++i) {
            args.push_back(dir.File("out" + std::to_string(i) + ".txt"));
        }
        args.insert(args.end(), row.command.begin() + 1, row.command.end());
        const auto result = Quillmere(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
    }
}

TEST(QuillmereLists, ReadsTheWindowsFilesBesideTheProgramAndNeverWritesThem) {
    TempDir dir;
    // The program is copied into the folder that holds the two .ini files, because it looks for
    // them beside itself. The `Quillmere` helper would not do here, as its copy is kept away from
    // any settings file.
    const std::string program = testing::CopyOfProgram(QUILLMERE_EXE, dir);
    // As the window leaves them: a Chinese comment line in GBK, foreign keys, CR-only breaks.
    const std::string settings = "; \xC9\xE8\xD6\xC3\r\n[CONFIG]\r\nTwoName=.cn\r\nother=1\r\n";
    const std::string domains = "examplemail.com\rfoo.example";
    WriteBytes(dir.File("mirevant.ini"), settings);
    WriteBytes(dir.File("tolbrick.ini"), domains);
    WriteBytes(dir.File("in.txt"), "a@examplemail.comx\nb@example.tv\nc@qq.com\n");

    const auto correct = RunProcess(program, {"correct", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(correct.out, "3 2 1\n");
    // "examplemail.comx" is cut to the first entry; ".tv" is no longer a known suffix.
    EXPECT_EQ(ReadBytes(dir.File("m.txt")), "a@examplemail.com\r\nc@qq.com\r\n");
    EXPECT_EQ(ReadBytes(dir.File("r.txt")), "b@example.tv\r\n");

    // `common` takes its domains from the same list file and does not cut the text after an entry.
    // examplemail.comx therefore is no match, and qq.com is not in the list now, so all three
    // lines are rejected.
    const auto common = RunProcess(program, {"common", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")});
    EXPECT_EQ(common.out, "3 0 3\n");

    // Compared byte for byte: the GBK comment, the foreign key and the CR break would each show a
    // file that had been read and written back.
    EXPECT_EQ(ReadBytes(dir.File("mirevant.ini")), settings);
    EXPECT_EQ(ReadBytes(dir.File("tolbrick.ini")), domains);
}

TEST(QuillmereUsage, MistakesAreNamedWithTheCommandsUsageAndExit2) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{},
         "quillmere: no command given; the commands are: " + CommandList() +
             "\nusage: quillmere COMMAND INPUT OUT1 OUT2 [options]   (quillmere --help for more)\n"},
        {{"shred", "a", "b", "c"},
         "quillmere: unknown command 'shred'; the commands are: " + CommandList() +
             "\nusage: quillmere COMMAND INPUT OUT1 OUT2 [options]   (quillmere --help for more)\n"},
        {{"formt", "a", "b", "c"},
         "quillmere: unknown command 'formt'; did you mean format?\n"
         "usage: quillmere COMMAND INPUT OUT1 OUT2 [options]   (quillmere --help for more)\n"},
        {{"-v"},
         "quillmere: unknown option '-v'\n"
         "usage: quillmere COMMAND INPUT OUT1 OUT2 [options]   (quillmere --help for more)\n"},
        {{"format", "--bogus", "a", "b", "c"},
         "quillmere: unknown option '--bogus' for format\n"
         "usage: quillmere format INPUT MATCH REJECT [options]   (quillmere format --help for more)\n"},
        {{"--threads", "2", "format", "--thread", "2", "a", "b", "c"},
         "quillmere: unknown option '--thread' for format; did you mean --threads?\n"
         "usage: quillmere format INPUT MATCH REJECT [options]   (quillmere format --help for more)\n"},
        {{"format", "only-one"},
         "quillmere: MATCH is required\n"
         "usage: quillmere format INPUT MATCH REJECT [options]   (quillmere format --help for more)\n"},
        {{"suppress", "a", "b", "c"},
         "quillmere: --list is required\n"
         "usage: quillmere suppress INPUT KEPT REMOVED --list FILE... [options]   (quillmere suppress --help for "
         "more)\n"},
        {{"dedup", "a", "b", "c", "--memory", "12Q"},
         "quillmere: --memory: '12Q' is no memory size (such as 64M or 2G)\n"
         "usage: quillmere dedup INPUT KEPT DUPLICATES [options]   (quillmere dedup --help for more)\n"},
        {{"dedup", "a", "b", "c", "--memory", "512K"},
         "quillmere: --memory: '512K' is less than the smallest memory size, 1M\n"
         "usage: quillmere dedup INPUT KEPT DUPLICATES [options]   (quillmere dedup --help for more)\n"},
        {{"dedup", "a", "b", "c", "--memory", "99999999999999999999G"},
         "quillmere: --memory: '99999999999999999999G' is more memory than can be addressed\n"
         "usage: quillmere dedup INPUT KEPT DUPLICATES [options]   (quillmere dedup --help for more)\n"},
        {{"dedup", "a", "b", "c", "--key", "Mailbox"},
         "quillmere: --key: 'Mailbox' is no key (address or mailbox)\n"
         "usage: quillmere dedup INPUT KEPT DUPLICATES [options]   (quillmere dedup --help for more)\n"},
        {{"suppress", "a", "b", "c", "--list", "d", "--key", "user"},
         "quillmere: --key: 'user' is no key (address or mailbox)\n"
         "usage: quillmere suppress INPUT KEPT REMOVED --list FILE... [options]   (quillmere suppress --help for "
         "more)\n"},
        {{"stats", "a", "--top", "ten"},
         "quillmere: --top: 'ten' is no whole number\n"
         "usage: quillmere stats INPUT [options]   (quillmere stats --help for more)\n"},
    };
    for (const auto& row : rows) {
        std::string args;
        for (const std::string& arg : row.args) {
            args += " " + arg;
        }
        SCOPED_TRACE(args);
        const auto result = Quillmere(row.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.out, "");
    }
}

TEST(QuillmereUsage, HelpExplainsWithPlainNamesForValues) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"help"}}) {
        const auto help = Quillmere(args);
        EXPECT_EQ(help.status, 0);
        // The blank after N is part of the search: it makes sure the value's name ends there.
        // "UINT" here, and "REQUIRED" and "TEXT" below, are words that must not show up in the
        // help.
        EXPECT_NE(help.out.find("--threads N "), std::string::npos) << help.out;
        EXPECT_EQ(help.out.find("UINT"), std::string::npos) << help.out;
    }
    const auto dedup = Quillmere({"help", "dedup"});
    EXPECT_EQ(dedup.status, 0);
    // Both ways of asking must give the same text, so the checks that follow need only one of
    // them.
    EXPECT_EQ(dedup.out, Quillmere({"dedup", "--help"}).out);
    EXPECT_NE(dedup.out.find("--memory SIZE "), std::string::npos) << dedup.out;
    EXPECT_EQ(dedup.out.find("REQUIRED"), std::string::npos) << dedup.out;
    EXPECT_EQ(dedup.out.find("TEXT"), std::string::npos) << dedup.out;
    EXPECT_NE(Quillmere({"suppress", "--help"}).out.find("--list FILE ... "), std::string::npos);
}

}  // namespace
}  // namespace quillmere

namespace quillmere {
namespace {

// The options that compare by mailbox and the hashed and subdomain entries, end to end: the
// outputs hold the lines as read.
TEST(QuillmereToolkit, MailboxKeysDigestsAndSubdomains) {
    testing::TempDir dir;
    testing::WriteBytes(dir.File("in.txt"),
                        "Zhang.San+news@gmail.com\nzhangsan@googlemail.com\nWang@QQ.com\n"
                        "a@mail.example.com\nb@qq.com\n");
    testing::WriteBytes(dir.File("list.txt"), "zhangsan@gmail.com\n0C0A0E8E3E5C7873DB5C0A2CAE8B2AED\n@example.com\n");
    const auto deduped = testing::RunProcess(
        QUILLMERE_EXE, {"dedup", dir.File("in.txt"), dir.File("kept.txt"), dir.File("dup.txt"), "--key", "mailbox"});
    EXPECT_EQ(deduped.status, 0) << deduped.err;
    EXPECT_EQ(deduped.out, "5 4 1\n");
    EXPECT_EQ(testing::ReadBytes(dir.File("dup.txt")), "zhangsan@googlemail.com\r\n");
    const auto suppressed = testing::RunProcess(
        QUILLMERE_EXE, {"suppress", dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt"), "--list",
                        dir.File("list.txt"), "--key", "mailbox", "--subdomains"});
    EXPECT_EQ(suppressed.status, 0) << suppressed.err;
    EXPECT_EQ(suppressed.out, "5 1 4\n");
    EXPECT_EQ(testing::ReadBytes(dir.File("kept.txt")), "b@qq.com\r\n");
}

TEST(QuillmereToolkit, SuppressAndStats) {
    testing::TempDir dir;
    testing::WriteBytes(dir.File("in.txt"), "A@QQ.com\nb@qq.com\nc@x.org\nnobody\nd@y.org\n");
    testing::WriteBytes(dir.File("bounced.txt"), "a@qq.com\r\n");
    testing::WriteBytes(dir.File("domains.txt"), "@y.org\n");
    const auto suppressed = testing::RunProcess(
        QUILLMERE_EXE, {"suppress", dir.File("in.txt"), dir.File("kept.txt"), dir.File("removed.txt"), "--list",
                        dir.File("bounced.txt"), "--list", dir.File("domains.txt")});
    EXPECT_EQ(suppressed.status, 0) << suppressed.err;
    EXPECT_EQ(suppressed.out, "5 3 2\n");
    EXPECT_EQ(testing::ReadBytes(dir.File("removed.txt")), "A@QQ.com\r\nd@y.org\r\n");

    const auto table = testing::RunProcess(QUILLMERE_EXE, {"stats", dir.File("in.txt"), "--top", "2"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out,
              "domain         lines    share  common  kind\n"
              "qq.com             2    40.0%  yes     common\n"
              "x.org              1    20.0%  no      other\n"
              "\n"
              "total lines: 5\n"
              "lines without an address: 1\n"
              "distinct domains: 3\n"
              "lines in common domains: 2 (40.0%)\n");
    const auto csv = testing::RunProcess(QUILLMERE_EXE, {"stats", dir.File("in.txt"), "--csv"});
    EXPECT_EQ(csv.out, "domain,lines,kind\nqq.com,2,common\nx.org,1,other\ny.org,1,other\n");

    // The everyday habits.
    EXPECT_EQ(testing::RunProcess(QUILLMERE_EXE, {"--version"}).out, "quillmere " QUILLMERE_VERSION "\n");
    const auto typo = testing::RunProcess(QUILLMERE_EXE, {"formt", "a", "b", "c"});
    EXPECT_EQ(typo.status, 2);
    EXPECT_EQ(typo.err.substr(0, typo.err.find('\n')), "quillmere: unknown command 'formt'; did you mean format?");
}

#ifdef QUILLMERE_HAS_CLEANING  // not in the Windows build yet (see processing/CMakeLists.txt)
TEST(QuillmereClean, TakesAddressesOutOfTheirLinesFixesTyposAndAudits) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "Jane Doe <Jane@Gmial.com>\nnot an address\nwg@immd4.informatik.uni-erlangen.de\n");
    WriteBytes(dir.File("domains.txt"), "gmail.com\r\n");
    const auto result = Quillmere({"clean", dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt"),
                                   "--audit", dir.File("audit.csv"), "--domains", dir.File("domains.txt")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "3 2 1\n");
    EXPECT_EQ(ReadBytes(dir.File("clean.txt")), "jane@gmail.com\r\nwg@immd4.informatik.uni-erlangen.de\r\n");
    EXPECT_EQ(ReadBytes(dir.File("rejected.txt")), "not an address\r\n");
    EXPECT_EQ(ReadBytes(dir.File("audit.csv")),
              "line,before,after,action,reason\r\n"
              "1,Jane Doe <Jane@Gmial.com>,jane@gmail.com,changed,display name removed; typo gmial.com -> gmail.com\r\n"
              "2,not an address,not an address,rejected,no address\r\n");

    const auto asIs = Quillmere({"clean", dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt"),
                                 "--no-typos", "--domains", dir.File("domains.txt")});
    EXPECT_EQ(asIs.status, 0) << asIs.err;
    EXPECT_EQ(ReadBytes(dir.File("clean.txt")), "jane@gmial.com\r\nwg@immd4.informatik.uni-erlangen.de\r\n");

    // The old correction, audited: the same counts, and a row for each line it changed.
    const auto corrected =
        Quillmere({"correct", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt"), "--audit", dir.File("c.csv")});
    EXPECT_EQ(corrected.status, 0) << corrected.err;
    EXPECT_EQ(corrected.out, Quillmere({"correct", dir.File("in.txt"), dir.File("m2.txt"), dir.File("r2.txt")}).out);
    EXPECT_EQ(ReadBytes(dir.File("c.csv")).substr(0, 34), "line,before,after,action,reason\r\n1");
}

TEST(QuillmereClean, SeparatesRolesAndThrowawayDomainsAndPrintsTheirCounts) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "info@example.com, jane@example.com\nx@mailinator.com\nsales@126.com\nnone\n");
    const auto result = Quillmere({"clean", dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt"),
                                   "--roles", dir.File("roles.txt"), "--disposable", dir.File("disposable.txt")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "4 1 1 2 1\n");
    EXPECT_EQ(ReadBytes(dir.File("clean.txt")), "jane@example.com\r\n");
    EXPECT_EQ(ReadBytes(dir.File("roles.txt")), "info@example.com\r\nsales@126.com\r\n");
    EXPECT_EQ(ReadBytes(dir.File("disposable.txt")), "x@mailinator.com\r\n");

    const auto roles = Quillmere({"clean", dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt"),
                                  "--roles", dir.File("roles.txt")});
    EXPECT_EQ(roles.out, "4 2 1 2 0\n");
    EXPECT_EQ(Quillmere({"clean", dir.File("in.txt"), dir.File("clean.txt"), dir.File("rejected.txt")}).out, "4 4 1\n");
}
#endif

// A table: the column found or refused, the warnings of rows without it, the bad option values.
TEST(QuillmereTables, FindsTheColumnRefusesWhatItCannotTellAndWarnsOfRowsWithoutIt) {
    TempDir dir;
    WriteBytes(dir.File("in.csv"), "姓名,邮箱\n张三,ZS@QQ.COM\nshort\n\"never,ends\n");
    WriteBytes(dir.File("none.csv"), "name,city\nx,y\n");
    const auto ran = Quillmere({"format", dir.File("in.csv"), dir.File("m.csv"), dir.File("r.csv")});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "3 1 2\n");
    const std::string input = "quillmere: warning: input file '" + dir.File("in.csv") + "': ";
    EXPECT_EQ(ran.err, input +
                           "1 row has no address column (too few fields, or an empty line); written as read to "
                           "REJECT.\n" +
                           input +
                           "1 row begins a quoted field that never ends (each taken as its first line "
                           "alone); written as read to REJECT.\n");
    EXPECT_EQ(ReadBytes(dir.File("m.csv")), "姓名,邮箱\n张三,zs@qq.com\n");
    EXPECT_EQ(ReadBytes(dir.File("r.csv")), "姓名,邮箱\nshort\n\"never,ends\n");

    const auto refused = Quillmere({"dedup", dir.File("none.csv"), dir.File("k.csv"), dir.File("d.csv")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quillmere: input file '" + dir.File("none.csv") +
                               "': cannot tell which column holds the addresses (the header cells are: name, city); "
                               "choose it with --column NAME or --column N.\n");
    EXPECT_FALSE(testing::Exists(dir.File("k.csv")));

    const auto badDelimiter = Quillmere({"stats", dir.File("in.csv"), "--delimiter", "x"});
    EXPECT_EQ(badDelimiter.status, 2);
    EXPECT_NE(badDelimiter.err.find("'x' is no delimiter (comma, semicolon, tab or pipe)"), std::string::npos);
    // A .txt is a plain list, byte for byte as before, unless a table option is given.
    WriteBytes(dir.File("in.txt"), "姓名,邮箱\n张三,ZS@QQ.COM\n");
    EXPECT_EQ(Quillmere({"format", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")}).out, "2 0 2\n");
    EXPECT_EQ(Quillmere({"format", dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt"), "--column", "邮箱"}).out,
              "1 1 0\n");
    EXPECT_EQ(ReadBytes(dir.File("m.txt")), "姓名,邮箱\n张三,zs@qq.com\n");
}

}  // namespace
}  // namespace quillmere
