#include "processing/files/table_file.h"

#include <gtest/gtest.h>

#ifdef QUILLMERE_HAS_CLEANING
#include "processing/commands/clean.h"
#endif
#include "processing/commands/command_table.h"
#include "processing/commands/table_commands.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ErrorOf;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// What a reader hands out, one text per record: its fields' values joined by "|", "<empty>" for
// a record without fields, "<broken>" and its raw bytes for a quoted field that never ends.
std::vector<std::string> Records(const std::string& bytes, char delimiter) {
    TableReader reader(MemorySource(bytes));
    reader.SetDelimiter(delimiter);
    std::vector<std::string> texts;
    TableRecord record;
    std::string scratch;
    while (reader.Next(record)) {
        std::string text = record.broken ? "<broken>" + std::string(record.raw) : "";
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            text += (i == 0 ? "" : "|") + std::string(record.Value(i, scratch));
        }
        texts.push_back(record.fields.empty() && !record.broken ? "<empty>" : text);
    }
    return texts;
}

// The cases as Python's csv module reads them (a quote within an unquoted field is a byte like
// any other; what follows a closing quote is kept).
TEST(TableReader, CutsRecordsAsExportsWriteThem) {
    struct Case {
        const char* name;
        std::string bytes;
        char delimiter;
        std::vector<std::string> records;
    };
    const std::string longField(300 * 1024, 'x');  // past the reader's first fill
    const std::vector<Case> cases{
        {"CR LF", "a,b,c\r\nd,e,f\r\n", ',', {"a|b|c", "d|e|f"}},
        {"LF, no last break", "a,b\nc,d", ',', {"a|b", "c|d"}},
        {"lone CR", "a\rb\r", ',', {"a", "b"}},
        {"quoted delimiter, doubled quotes", "\"x,y\",\"say \"\"hi\"\"\"\n", ',', {"x,y|say \"hi\""}},
        {"line breaks inside quotes", "\"l1\r\nl2\",z\n\"a\rb\",c\n", ',', {"l1\r\nl2|z", "a\rb|c"}},
        {"ragged rows", "a,b,c\nd\n,\n", ',', {"a|b|c", "d", "|"}},
        {"empty line", "a\n\nb\n", ',', {"a", "<empty>", "b"}},
        {"text after a closing quote", "\"ab\"c,d\n", ',', {"abc|d"}},
        {"quote inside an unquoted field", "a\"b,c\n", ',', {"a\"b|c"}},
        {"empty quoted field", "\"\",x\n", ',', {"|x"}},
        {"semicolons", "a;\"b;c\";d\n", ';', {"a|b;c|d"}},
        {"tabs", "a\tb,c\n", '\t', {"a|b,c"}},
        {"quote never ends", "a,b\n\"open,x\nc,d\n", ',', {"a|b", "<broken>\"open,x", "c|d"}},
        {"quote never ends on the last line", "a\n\"open", ',', {"a", "<broken>\"open"}},
        // 0xB5 0x7C is one GBK character whose second byte is "|".
        {"GBK trail byte that is the delimiter", "\xB5\x7C|x@qq.com\n", '|', {"\xB5\x7C|x@qq.com"}},
        {"quoted field across a fill", "\"" + longField + "\"\"\",b\n", ',', {longField + "\"|b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Records(c.bytes, c.delimiter), c.records);
    }
}

std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

// What OpenTable makes of a table's start: the delimiter, whether there is a header, the column.
TEST(OpenTable, FindsTheDelimiterTheHeaderAndTheAddressColumn) {
    struct Case {
        const char* name;
        std::string bytes;
        TableChoice choice;
        char delimiter;
        bool header;
        std::size_t column;
    };
    const std::vector<Case> cases{
        {"Chinese header", "姓名,邮箱,城市\n张三,a@qq.com,北京\n", {}, ',', true, 1},
        {"E-Mail, semicolons", "Name;E-Mail\nx;a@b.com\n", {}, ';', true, 1},
        {"Email Address, tabs", "id\tEMAIL ADDRESS \t城市\n1\ta@b.com\tx\n", {}, '\t', true, 1},
        {"no header, pipes", "a|b@c.com|d\ne|f@g.com|h\n", {}, '|', false, 1},
        {"header without a name: the column of @", "name,contact\nx,a@b.com\ny,c@d.com\n", {}, ',', true, 1},
        {"a quoted comma is no delimiter", "\"Li, Si\";mail\n\"Wu, X\";a@b.com\n", {}, ';', true, 1},
        {"--column by name, any case", "name,Contact\nx,a@b.com\n", {.column = "CONTACT"}, ',', true, 1},
        {"--column by number", "a,b,c\n1,2,3\n", {.column = "3"}, ',', true, 2},
        {"--no-header", "email,x\na@b.com,y\n", {.column = "1", .noHeader = true}, ',', false, 0},
        {"--column by name says there is a header",
         "Mail (a@b.com)\nc@d.com\n",
         {.column = "mail (A@B.COM)"},
         ',',
         true,
         0},
        {"--delimiter", "a,b;mail\nx,y;a@b.com\n", {.delimiter = "semicolon"}, ';', true, 1},
        {"UTF-16 LE Unicode text", Utf16("Name\tE-mail\r\nx\ta@b.com\r\n", false), {}, '\t', true, 1},
        {"UTF-16 BE", Utf16("mail,x\r\na@b.com,y\r\n", true), {}, ',', true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableReader reader(MemorySource(c.bytes));
        TableRecord header;
        const TableLayout layout = OpenTable(reader, "in.csv", c.choice, header);
        EXPECT_EQ(layout.delimiter, c.delimiter);
        EXPECT_EQ(layout.header, c.header);
        EXPECT_EQ(layout.column, c.column);
    }
}

TEST(OpenTable, RefusesAColumnItCannotTellAndSaysWhichCellsThereAre) {
    const auto open = [](const std::string& bytes, const TableChoice& choice) {
        return ErrorOf([&] {
            TableReader reader(MemorySource(bytes));
            TableRecord header;
            OpenTable(reader, "in.csv", choice, header);
        });
    };
    EXPECT_EQ(open("name,city\nx,y\n", {}),
              "cannot tell which column holds the addresses (the header cells are: name, city); choose it with "
              "--column NAME or --column N");
    EXPECT_EQ(open("name,a,b\nx,a@b.com,c@d.com\n", {}),
              "cannot tell which column holds the addresses (the header cells are: name, a, b); choose it with "
              "--column NAME or --column N");
    EXPECT_EQ(open("name,city\nx,y\n", {.column = "mail"}),
              "no header cell is 'mail'; the header cells are: name, city");
    EXPECT_EQ(open("a@b.com,y\n", {.column = "mail", .noHeader = true}),
              "--column mail names a header cell, but the first row is data: give its number");
    EXPECT_EQ(open("a,b\n", {.column = "0"}), "--column counts from 1");
    EXPECT_EQ(open("a,b\nc\n", {.column = "3"}), "--column 3: the table's first rows have 2 cells at most");
    EXPECT_EQ(ErrorOf([] { DelimiterOf("x"); }), "'x' is no delimiter (comma, semicolon, tab or pipe)");
}

TEST(PeekTable, TellsATableByItsNameOrByAHeaderThatNamesAnAddress) {
    TempDir dir;
    WriteBytes(dir.File("unicode.txt"), Utf16("Name\tE-mail\r\nx\ta@b.com\r\n", false));
    WriteBytes(dir.File("list.txt"), "a@b.com\nc,d@e.com\n");
    WriteBytes(dir.File("t.CSV"), "x,y\n1,a@b.com\n");
    const TablePeek unicode = PeekTable(dir.File("unicode.txt"));
    EXPECT_TRUE(unicode.looksLikeTable);
    EXPECT_EQ(unicode.encoding, TableEncoding::Utf16Le);
    EXPECT_EQ(unicode.delimiter, '\t');
    EXPECT_EQ(unicode.addressColumn, 1u);
    EXPECT_EQ(unicode.rows, (std::vector<std::vector<std::string>>{{"Name", "E-mail"}, {"x", "a@b.com"}}));
    EXPECT_FALSE(PeekTable(dir.File("list.txt")).looksLikeTable);
    const TablePeek named = PeekTable(dir.File("t.CSV"), 1);
    EXPECT_TRUE(named.looksLikeTable);
    EXPECT_EQ(named.rows.size(), 1u);
    EXPECT_EQ(named.addressColumn, 1u);
}

// The format screen on a table in each encoding: the header first, the address field alone
// lower-cased, every other byte (quotes, line breaks, the byte-order mark) as read.
TEST(TableCommands, RowsKeepTheirBytesInEveryEncoding) {
    struct Case {
        const char* name;
        std::string input, match, reject;
    };
    const std::string in = "x,mail,z\r\n\"Q, R\",A@B.COM,\"3\r\n4\"\r\n5,\"BAD\",6\r\nshort\r\n";
    const std::string match = "x,mail,z\r\n\"Q, R\",a@b.com,\"3\r\n4\"\r\n";
    const std::string reject = "x,mail,z\r\n5,\"bad\",6\r\nshort\r\n";
    const std::vector<Case> cases{
        {"UTF-8", in, match, reject},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + in, "\xEF\xBB\xBF" + match, "\xEF\xBB\xBF" + reject},
        {"UTF-16 LE", Utf16(in, false), Utf16(match, false), Utf16(reject, false)},
        {"UTF-16 BE", Utf16(in, true), Utf16(match, true), Utf16(reject, true)},
        {"LF", "邮箱\nA@B.COM\n", "邮箱\na@b.com\n", "邮箱\n"},
        {"GBK", "\xD3\xCA\xCF\xE4|x\na\xB5\x7C@Q.COM|\xB5\x7C\n", "\xD3\xCA\xCF\xE4|x\na\xB5\x7C@q.com|\xB5\x7C\n",
         "\xD3\xCA\xCF\xE4|x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File("in.csv"), c.input);
        const TableRun<PassCounts> run =
            TableFormatScreen({dir.File("in.csv"), dir.File("m.csv"), dir.File("r.csv")}, {});
        EXPECT_EQ(run.counts.total, c.input.starts_with("\xD3") || c.input.starts_with("邮箱") ? 1 : 3);
        EXPECT_EQ(ReadBytes(dir.File("m.csv")), c.match);
        EXPECT_EQ(ReadBytes(dir.File("r.csv")), c.reject);
    }
}

// Through the table of commands: a .txt is a plain list unless a table option is given.
TEST(TableCommands, TheOptionsMakeAnyFileATableAndRowsWithoutTheColumnAreCounted) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "n,a\nx,A@b.com\ny,a@B.com\nlonely\n");
    const Command& command = *FindCommand("dedup");
    ASSERT_TRUE(TakesTables(command));
    CommandArgs args;
    args.files = {{dir.File("in.txt")}, {dir.File("k.txt")}, {dir.File("d.txt")}};
    for (const CommandOption& option : command.options) {
        args.options.emplace_back(option.defaultValue == nullptr ? std::optional<std::string>()
                                                                 : std::optional<std::string>(option.defaultValue));
    }
    CommandResult plain = command.run(args);
    EXPECT_EQ(plain.counts, (std::vector<std::int64_t>{4, 4, 0}));
    args.options.at(command.Option(kColumnOption)) = "a";
    EXPECT_EQ(TableChoiceOf(command, args).column, "a");
    const CommandResult table = command.run(args);
    EXPECT_EQ(table.counts, (std::vector<std::int64_t>{3, 1, 2}));
    EXPECT_EQ(ReadBytes(dir.File("k.txt")), "n,a\nx,A@b.com\n");
    EXPECT_EQ(ReadBytes(dir.File("d.txt")), "n,a\ny,a@B.com\nlonely\n");
    EXPECT_EQ(table.warnings, (std::vector<std::string>{"1 row has no address column (too few fields, or an empty "
                                                        "line); written as read to DUPLICATES"}));
}

#ifdef QUILLMERE_HAS_CLEANING
// clean --roles --disposable on a table: a row goes whole to the file its address belongs in,
// once for each address of its field, and the audit names the row and why it was taken out.
TEST(TableCommands, CleanTakesRoleAndThrowawayRowsOutWhole) {
    TempDir dir;
    WriteBytes(
        dir.File("in.csv"),
        "姓名,邮箱,城市\r\n张三,ZhangSan@QQ.com,北京\r\n客服,info@example.com,上海\r\n"
        "临时,x@mailinator.com,广州\r\n坏,not an address,深圳\r\n短\r\n两个,\"a@qq.com; sales@163.com\",杭州\r\n");
    CleanOptions options{.commonDomains = {"qq.com", "163.com"}, .audit = dir.File("a.csv")};
    options.roles = dir.File("roles.csv");
    options.disposable = dir.File("disposable.csv");
    const TableRun<CleanCounts> run =
        TableClean({dir.File("in.csv"), dir.File("c.csv"), dir.File("r.csv")}, {}, options);
    const std::string header = "姓名,邮箱,城市\r\n";
    EXPECT_EQ(ReadBytes(dir.File("c.csv")), header + "张三,zhangsan@qq.com,北京\r\n两个,\"a@qq.com\",杭州\r\n");
    EXPECT_EQ(ReadBytes(dir.File("roles.csv")),
              header + "客服,info@example.com,上海\r\n两个,\"sales@163.com\",杭州\r\n");
    EXPECT_EQ(ReadBytes(dir.File("disposable.csv")), header + "临时,x@mailinator.com,广州\r\n");
    EXPECT_EQ(ReadBytes(dir.File("r.csv")), header + "坏,not an address,深圳\r\n短\r\n");
    EXPECT_EQ(ReadBytes(dir.File("a.csv")),
              "row,before,after,action,reason\r\n"
              "2,ZhangSan@QQ.com,zhangsan@qq.com,changed,letter case\r\n"
              "3,info@example.com,info@example.com,separated,role address\r\n"
              "4,x@mailinator.com,x@mailinator.com,separated,disposable domain\r\n"
              "5,not an address,not an address,rejected,no address\r\n"
              "7,a@qq.com; sales@163.com,a@qq.com sales@163.com,separated,\"2 addresses, each on a line of its own; "
              "address 2 of 2: role address\"\r\n");
    EXPECT_EQ(run.counts.total, 6);
    EXPECT_EQ(run.counts.clean, 2);
    EXPECT_EQ(run.counts.roles, 2);
    EXPECT_EQ(run.counts.disposable, 1);
    EXPECT_EQ(run.counts.rejected, 2);
    EXPECT_EQ(run.notes.withoutColumn, 1);
}
#endif

// The threaded pass writes the bytes of the pass on one thread, with blocks of a few rows, so
// that block edges fall between rows of every kind: quoted line breaks, short rows, a changed
// address, an audit's rows.
TEST(TableCommands, EveryThreadCountAndBlockSizeWritesTheSameBytes) {
    TempDir dir;
    std::string table = "name,email,note\r\n";
    const std::vector<std::string> rows{
        "x,A@QQ.COM,\"l1\r\nl2\"",         "short", "\"Li, Si\",\"b @163.com\",", "y,bad,z", "",
        "z,c@gmail.com,\"say \"\"hi\"\"\""};
    for (int i = 0; i < 300; ++i) {
        table += rows[static_cast<std::size_t>(i) % rows.size()] + "\r\n";
    }
    table += "q,\"never ends\r\nlast,x@QQ.com\r\n";  // its first line a row, then the rows after it
    WriteBytes(dir.File("in.csv"), table);
    const auto outputs = [&](unsigned threads, std::size_t block) {
        SetTableBlockSize(block);
        const PassFiles files{dir.File("in.csv"), dir.File("m.csv"), dir.File("r.csv")};
        const TableRun<PassCounts> run =
            TableAddressCorrection(files, {}, {"qq.com", "163.com"}, {}, dir.File("audit.csv"), threads);
        SetTableBlockSize(512 * 1024);
        EXPECT_EQ(run.notes.withoutColumn, 100);
        EXPECT_EQ(run.notes.unended, 1);
        EXPECT_EQ(run.counts.total, 302);
        return ReadBytes(dir.File("m.csv")) + "|" + ReadBytes(dir.File("r.csv")) + "|" +
               ReadBytes(dir.File("audit.csv"));
    };
    const std::string one = outputs(1, 512 * 1024);
    for (const unsigned threads : {1U, 2U, 5U}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{40}, std::size_t{1000}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, blocks of " + std::to_string(block));
            EXPECT_EQ(outputs(threads, block), one);
        }
    }
}

}  // namespace
}  // namespace quillmere
