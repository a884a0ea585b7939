// Tables through the window: a .csv input asks which column holds the addresses and is
// written back as a table, a .txt that looks like a table may stay a plain list, and the
// answer is offered again for files with the same first row, also after a restart.
#include "tests/shell/shell_test_support.h"
#include "tests/support/temp_dir.h"

namespace mirevant {
namespace {

using testing::SettingsFolder;

constexpr const char* kExport = "姓名,邮箱,城市\r\n张三,ZhangSan@QQ.com,北京\r\n李四,not an address,上海\r\n";

TEST(TableInput, ACsvIsShownAsATableAndItsRowsAreWrittenWhole) {
    ShownMainWindow shown;
    TempDir dir;
    const std::string input = dir.File("名单.csv");
    WriteBytes(input, kExport);
    shown.chooser->answers = {Q(input), ScriptedChooser::kOffered, ScriptedChooser::kOffered};
    shown.click("SpeedButton2");
    ASSERT_EQ(shown.tablesShown.size(), 1U);
    const auto& [preview, offered] = shown.tablesShown.front();
    EXPECT_EQ(preview.delimiterName, QStringLiteral("逗号"));
    EXPECT_EQ(preview.rows.size(), 3U);
    EXPECT_EQ(preview.rows.at(1), (QStringList{"张三", "ZhangSan@QQ.com", "北京"}));
    EXPECT_FALSE(preview.offerPlainText);
    EXPECT_EQ(offered, (TableAnswer{.column = 1}));
    // The outputs are tables, offered under the input's extension.
    EXPECT_EQ(shown.chooser->offered,
              (std::vector<QString>{QString(), Q(dir.File("名单_符合.csv")), Q(dir.File("名单_不符.csv"))}));
    EXPECT_EQ(ReadBytes(dir.File("名单_符合.csv")), "姓名,邮箱,城市\r\n张三,zhangsan@qq.com,北京\r\n");
    EXPECT_EQ(ReadBytes(dir.File("名单_不符.csv")), "姓名,邮箱,城市\r\n李四,not an address,上海\r\n");
    EXPECT_EQ(shown.counts(), (QStringList{"2", "1", "1"}));
    EXPECT_TRUE(shown.errors.shown.empty());
}

TEST(TableInput, AnotherColumnAndAFirstRowOfDataAreHandedToTheCommand) {
    ShownMainWindow shown;
    TempDir dir;
    const std::string input = dir.File("rows.csv");
    WriteBytes(input, "a@qq.com,x@163.com\r\nb@qq.com,y@163.com\r\n");
    shown.tableAnswers = {TableAnswer{.column = 1, .firstRowIsData = true}};
    shown.chooser->answers = {Q(input), ScriptedChooser::kOffered, ScriptedChooser::kOffered};
    shown.click("SpeedButton6");  // 筛选免费: 163.com is in the memo's list
    EXPECT_EQ(ReadBytes(dir.File("rows_符合.csv")), "a@qq.com,x@163.com\r\nb@qq.com,y@163.com\r\n");
    EXPECT_EQ(shown.counts(), (QStringList{"2", "2", "0"}));
    EXPECT_TRUE(shown.errors.shown.empty());
}

// Excel's "Unicode text": UTF-16, tab-separated, named .txt. The dialog offers 按纯文本处理,
// and that answer is what a file with the same first row is offered next, after a restart too.
TEST(TableInput, ATextFileThatLooksLikeATableMayStayAListAndTheAnswerIsRemembered) {
    TempDir settings;
    TempDir dir;
    const std::string input = dir.File("unicode.txt");
    const std::u16string text = u"\uFEFFEmail Address\tName\r\nzhang@qq.com\t张三\r\n";
    WriteBytes(input, std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    {
        ShownMainWindow shown(SettingsFolder(settings));
        shown.tableAnswers = {TableAnswer{.asPlainText = true}};
        shown.chooser->answers = {Q(input), ScriptedChooser::kOffered, ScriptedChooser::kOffered};
        shown.click("SpeedButton2");
        ASSERT_EQ(shown.tablesShown.size(), 1U);
        EXPECT_TRUE(shown.tablesShown.front().first.offerPlainText);
        EXPECT_EQ(shown.tablesShown.front().first.encodingName, QStringLiteral("UTF-16"));
        EXPECT_EQ(shown.tablesShown.front().second, (TableAnswer{.column = 0}));
        // Read as a list, as before: every line is one text, and none is an address of the screen.
        EXPECT_EQ(shown.chooser->offered.at(1), Q(dir.File("unicode_符合.txt")));
        EXPECT_EQ(shown.counts().at(1), QStringLiteral("0"));
        shown.chooser->answers = {Q(input), ScriptedChooser::kOffered, ScriptedChooser::kOffered};
        shown.click("SpeedButton2");
        EXPECT_EQ(shown.tablesShown.back().second, (TableAnswer{.asPlainText = true}));
    }
    ShownMainWindow restarted(SettingsFolder(settings));
    restarted.tableAnswers = {TableAnswer{.column = 0}};
    restarted.chooser->answers = {Q(input), ScriptedChooser::kOffered, ScriptedChooser::kOffered};
    restarted.click("SpeedButton2");
    ASSERT_EQ(restarted.tablesShown.size(), 1U);
    EXPECT_EQ(restarted.tablesShown.front().second, (TableAnswer{.asPlainText = true}));
    // Read as a table now: the header row goes to both outputs, the row by its address.
    EXPECT_EQ(restarted.counts(), (QStringList{"1", "1", "0"}));
}

// Rows without the address field go as read to the file of the others, and a box says so.
TEST(TableInput, RowsWithoutTheAddressColumnAreWarnedOfWithTheirFile) {
    ShownMainWindow shown;
    TempDir dir;
    const std::string input = dir.File("名单.csv");
    WriteBytes(input, "姓名,邮箱\r\n张三,zs@qq.com\r\n李四\r\n王五,\"ww@163.com\r\n");
    shown.chooser->answers = {Q(input), ScriptedChooser::kOffered, ScriptedChooser::kOffered};
    shown.click("SpeedButton2");
    ASSERT_EQ(shown.errors.shown.size(), 1U);
    EXPECT_EQ(shown.errors.shown[0].text,
              QStringLiteral("表格中有 1 行没有邮箱列（行太短或是空行），已原样写入“名单_不符.csv”。\n"
                             "表格中有 1 行的引号没有结束（每行只取其第一行），已原样写入“名单_不符.csv”。\n") +
                  Q(input));
    EXPECT_EQ(ReadBytes(dir.File("名单_不符.csv")), "姓名,邮箱\r\n李四\r\n王五,\"ww@163.com\r\n");
}

TEST(TableInput, ACancelOfTheColumnDialogEndsTheCommandBeforeItsSaveDialogs) {
    ShownMainWindow shown;
    TempDir dir;
    const std::string input = dir.File("名单.csv");
    WriteBytes(input, kExport);
    shown.tableAnswers = {std::nullopt};
    shown.chooser->answers = {Q(input)};
    shown.click("SpeedButton2");
    EXPECT_EQ(shown.chooser->offered.size(), 1U);
    EXPECT_EQ(quillmere::testing::FilesIn(dir.Path()).size(), 1U);
    EXPECT_EQ(shown.counts(), (QStringList{"", "", ""}));
}

}  // namespace
}  // namespace mirevant
