// The 更多工具 button and its menu: where the button sits and what the menu offers; each entry
// through its dialogs (a cancel changes nothing), its results and counts under captions of its
// own, its errors as the four commands show them; and the menu's last choice, kept in the
// settings file in a section of its own.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "shell/memo_text.h"
#include "shell/tool_choice.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace mirevant {
namespace {

// Plays a user at the 更多工具 menu. A test queues answers in the scripted chooser, triggers an entry
// with choose() and then reads the event log, the files, the status panels and the recorded
// errors. The answers must be queued first, because the whole command runs inside that call. The
// kTools entries, together with ToolFiles, let one test body cover several tools. The
// LastToolChoice tests work on the settings file instead: they write its bytes, open and close a
// window or use a ToolChoiceStore, and mostly compare the bytes that result.
QStringList Panels(const QString& totalCaption, const QString& total, const QString& matchedCaption,
                   const QString& matched, const QString& unmatchedCaption, const QString& unmatched) {
    return {totalCaption, total, matchedCaption, matched, unmatchedCaption, unmatched};
}

// Panels 0 to 5 of a window.
QStringList CountPanels(const ShownMainWindow& shown) {
    // Leaves out panel 6, the status line, which the clean tool also writes to and which is
    // checked apart.
    return shown.panels().mid(0, 6);
}

// Planted with setCounts before a run. No input in these tests has seven lines, so finding these
// six strings afterwards shows that the run touched no panel.
const QStringList kOldCounts = Panels(QStringLiteral("总数："), QStringLiteral("7"), QStringLiteral("符合："),
                                      QStringLiteral("5"), QStringLiteral("不符："), QStringLiteral("2"));

// An input, two outputs that hold older content, and a suppression list.
struct ToolFiles {
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    TempDir dir;
    std::string input = dir.File("in.txt");
    std::string first = dir.File("first.txt");
    std::string second = dir.File("second.txt");
    std::string list = dir.File("list.txt");

    // The outputs start with old content, so a file that was emptied can be told from one that was
    // never opened for writing.
    explicit ToolFiles(const std::string& inputBytes) {
        WriteBytes(input, inputBytes);
        WriteBytes(first, "old first\r\n");
        WriteBytes(second, "old second\r\n");
        // One line names an address and the other a whole domain, the two kinds of entry a
        // suppression list can hold.
        WriteBytes(list, "b@example.com\r\n@other.org\r\n");
    }
    // The caller passes the input bytes again, since the struct keeps only paths.
    void ExpectUnchanged(const std::string& inputBytes) const {
        EXPECT_EQ(ReadBytes(input), inputBytes);
        EXPECT_EQ(ReadBytes(first), "old first\r\n");
        EXPECT_EQ(ReadBytes(second), "old second\r\n");
        EXPECT_EQ(ReadBytes(list), "b@example.com\r\n@other.org\r\n");
    }
};

// A menu entry: its dialogs in order and how a test answers them.
struct Tool {
    const char* name;
    const char* entry;  // the menu entry's name
    // The titles in the order in which the dialogs open. There must be as many as there are
    // answers, because the cancel test uses the dialog number as an index into the answers.
    QStringList dialogs;
    // A plain function pointer, so the lambdas below cannot capture anything. They get the files
    // as an argument because the paths differ for each run.
    std::deque<std::optional<QString>> (*answers)(const ToolFiles&);
};

// The kept lines go to the first file and the repeated ones to the second.
const Tool kDedup{"dedup",
                  "DedupAction",
                  {QStringLiteral("打开文件"), QStringLiteral("保留数据另存为"), QStringLiteral("重复数据另存为")},
                  [](const ToolFiles& f) -> std::deque<std::optional<QString>> {
                      return {Q(f.input), Q(f.first), Q(f.second)};
                  }};
// The list is asked for second, between the input and the outputs, so the kept file is answer 2
// and not answer 1.
const Tool kSuppress{"suppress",
                     "SuppressAction",
                     {QStringLiteral("打开文件"), QStringLiteral("打开排除名单（可多选）"),
                      QStringLiteral("保留数据另存为"), QStringLiteral("排除数据另存为")},
                     [](const ToolFiles& f) -> std::deque<std::optional<QString>> {
                         return {Q(f.input), Q(f.list), Q(f.first), Q(f.second)};
                     }};
// Has a single output, so the second file must keep its old content.
const Tool kExtract{"extract",
                    "ExtractAction",
                    {QStringLiteral("打开要提取邮箱的文件"), QStringLiteral("提取结果另存为")},
                    [](const ToolFiles& f) -> std::deque<std::optional<QString>> {
                        return {Q(f.input), Q(f.first)};
                    }};
// The first dialog is the box with the options, not a file dialog. That shifts the input to answer
// 1; kOffered accepts the box as it stands.
const Tool kClean{"clean",
                  "CleanAction",
                  {QStringLiteral("智能清理"), QStringLiteral("打开文件"), QStringLiteral("清理结果另存为"),
                   QStringLiteral("无法清理数据另存为")},
                  [](const ToolFiles& f) -> std::deque<std::optional<QString>> {
                      return {ScriptedChooser::kOffered, Q(f.input), Q(f.first), Q(f.second)};
                  }};
// Asks only for the input and writes neither output; its result is a statistics dialog.
const Tool kStats{
    "stats", "StatsAction", {QStringLiteral("打开文件")}, [](const ToolFiles& f) -> std::deque<std::optional<QString>> {
        return {Q(f.input)};
    }};
// Holds copies of the constants above, which is sound because objects in one source file are
// initialised from top to bottom.
const Tool kTools[] = {kDedup, kSuppress, kExtract, kClean, kStats};

// The log of a run that only opened these dialogs. A run that finishes adds "redraw" at the end,
// which the caller appends.
testing::EventLog DialogLog(const QStringList& titles) {
    testing::EventLog log;
    for (const QString& title : titles) {
        log.push_back(QStringLiteral("dialog ") + title);
    }
    return log;
}

TEST(MoreToolsButton, StandsRightOfAboutInTheSameStyleWithItsMenu) {
    ShownMainWindow shown;
    TForm1& form = shown.form;
    SpeedButton* button = &Control<SpeedButton>(form, "ToolsButton");
    EXPECT_EQ(button->geometry(), QRect(8 + 104 * 5, 6, 97, 41));
    EXPECT_EQ(button->parentWidget(), &Control<BevelPanel>(form, "Panel5"));
    EXPECT_EQ(button->text(), QStringLiteral("更多工具"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("去除重复、排除名单、提取邮箱、智能清理和域名统计（Ctrl+6）"));
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), QSize(32, 32));
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_TRUE(button->autoRaise());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button->menu(), &Control<QMenu>(form, "ToolsMenu"));
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);

    struct Entry {
        QAction* action;
        const char* caption;
        const char* hint;
    };
    const Entry entries[] = {
        {&Control<QAction>(form, "DedupAction"), "去除重复(&D)", "每个地址只留第一次出现的一行，重复的行另存"},
        {&Control<QAction>(form, "SuppressAction"), "排除名单(&S)",
         "去掉退订、退信等名单中的地址（名单中的“@域名”去掉整个域名）"},
        {&Control<QAction>(form, "ExtractAction"), "提取邮箱(&E)",
         "从网页、CSV、邮件等任何文本中找出邮箱地址，每个只写一次"},
        {&Control<QAction>(form, "CleanAction"), "智能清理(&C)",
         "取出每行中的邮箱地址，只修正确定的错误，可修正常见邮箱域名的拼写；修改记录写在清理结果旁"},
        {&Control<QAction>(form, "StatsAction"), "域名统计(&T)", "统计每个域名的行数，以图表和表格显示"},
    };
    QList<QAction*> expected;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.caption);
        EXPECT_EQ(entry.action->text(), QString::fromUtf8(entry.caption));
        EXPECT_EQ(entry.action->toolTip(), QString::fromUtf8(entry.hint));
        expected << entry.action;
    }
    // The five list tools come first, in this order; a command the table gains comes after them.
    const QList<QAction*> actions = Control<QMenu>(form, "ToolsMenu").actions();
    EXPECT_EQ(actions.mid(0, expected.size()), expected);
    QStringList inMenu;
    for (const QAction* action : actions) {
        inMenu << action->data().toString();
    }
    QStringList inTable;
    for (const quillmere::Command& command : quillmere::Commands()) {
        if (command.inToolsMenu) {
            inTable << QString::fromLatin1(command.name);
        }
    }
    EXPECT_EQ(inMenu, inTable);
    EXPECT_TRUE(Control<QMenu>(form, "ToolsMenu").toolTipsVisible());
    EXPECT_EQ(Control<QMenu>(form, "ToolsMenu").windowTitle(), QStringLiteral("更多工具"));
}

TEST(MoreToolsButton, OpensItsMenuWithTheLastChoiceHighlighted) {
    ShownMainWindow shown;
    TForm1& form = shown.form;
    const ToolFiles files("a@example.com\r\n");
    // The choice is remembered when the entry is chosen, so it counts even though its first dialog
    // is cancelled.
    shown.chooser->answers = {ScriptedChooser::kCancel};
    shown.choose("ExtractAction");
    EXPECT_EQ(form.LastTool(), &Control<QAction>(form, "ExtractAction"));
    EXPECT_EQ(Control<QMenu>(form, "ToolsMenu").defaultAction(), &Control<QAction>(form, "ExtractAction"));

    // The click opens the menu and waits in it; once it is on screen, "t" chooses 域名统计.
    bool shownOnClick = false;
    // Stays null if the timer never runs, so the checks after the click would fail then.
    QAction* highlighted = nullptr;
    // Has to be queued before the click, because the click returns only after the menu has closed.
    // The timer fires inside the menu's own event loop.
    QTimer::singleShot(0, &form, [&] {
        shownOnClick = Control<QMenu>(form, "ToolsMenu").isVisible();
        highlighted = Control<QMenu>(form, "ToolsMenu").activeAction();
        QTest::keyClick(&Control<QMenu>(form, "ToolsMenu"), Qt::Key_T);
    });
    // Answers the dialog that 域名统计 opens, still within the click below.
    shown.chooser->answers = {ScriptedChooser::kCancel};
    shown.click("ToolsButton");
    EXPECT_TRUE(shownOnClick);
    EXPECT_EQ(highlighted, &Control<QAction>(form, "ExtractAction"));
    // The log runs on over both choices. Both were cancelled, so it holds one dialog each and no
    // redraw.
    EXPECT_EQ(shown.log, DialogLog({QStringLiteral("打开要提取邮箱的文件"), QStringLiteral("打开文件")}));
    EXPECT_EQ(form.LastTool(), &Control<QAction>(form, "StatsAction"));
    EXPECT_EQ(Control<QMenu>(form, "ToolsMenu").defaultAction(), &Control<QAction>(form, "StatsAction"));
}

TEST(MoreTools, CancelAtAnyDialogChangesNoFileAndNoPanel) {
    const std::string input = "a@example.com\r\nB@example.com\r\n";
    for (const Tool& tool : kTools) {
        // Counts dialogs from 1, so each tool is cancelled once at every one of its dialogs, with
        // a new window and new files each time.
        for (int cancelled = 1; cancelled <= tool.dialogs.size(); ++cancelled) {
            SCOPED_TRACE(std::string(tool.name) + " cancelled at dialog " + std::to_string(cancelled));
            ShownMainWindow shown;
            const ToolFiles files(input);
            shown.chooser->answers = tool.answers(files);
            // For dedup cancelled at dialog 2 the answers become the input and a cancel; the third
            // answer is cut off, since no further dialog may open.
            shown.chooser->answers[static_cast<std::size_t>(cancelled - 1)] = ScriptedChooser::kCancel;
            shown.chooser->answers.resize(static_cast<std::size_t>(cancelled));
            shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));

            shown.choose(tool.entry);

            // The exact log also shows that nothing was redrawn and that no dialog followed the
            // cancelled one.
            EXPECT_EQ(shown.log, DialogLog(tool.dialogs.mid(0, cancelled)));
            EXPECT_EQ(CountPanels(shown), kOldCounts);
            files.ExpectUnchanged(input);
            // The clean tool would write this audit file beside its first output.
            EXPECT_FALSE(Exists(files.dir.File("first.audit.csv")));
            EXPECT_EQ(shown.form.StatsDialog(), nullptr);
            EXPECT_TRUE(shown.errors.shown.empty());
        }
    }
}

TEST(MoreTools, EachEntryWritesItsResultsAndItsCountsUnderItsOwnCaptions) {
    // Two spellings of one address, one with a blank at its end, a domain on the list, a
    // blank line.
    const std::string input =
        "a@example.com\r\nB@example.com\r\nA@Example.com\r\nb@example.com \r\nc@other.org\r\n\r\n";
    struct Row {
        Tool tool;
        std::string first;
        std::string second;
        QStringList panels;
        QString statusLine = QStringLiteral("技术支持热线：010-00000000 QQ:0100000");
    };
    const Row rows[] = {
        {kDedup, "a@example.com\r\nB@example.com\r\nc@other.org\r\n", "A@Example.com\r\nb@example.com \r\n\r\n",
         Panels(QStringLiteral("总数："), QStringLiteral("6"), QStringLiteral("保留："), QStringLiteral("3"),
                QStringLiteral("重复："), QStringLiteral("3"))},
        {kSuppress, "a@example.com\r\nA@Example.com\r\n\r\n", "B@example.com\r\nb@example.com \r\nc@other.org\r\n",
         Panels(QStringLiteral("总数："), QStringLiteral("6"), QStringLiteral("保留："), QStringLiteral("3"),
                QStringLiteral("排除："), QStringLiteral("3"))},
        {kExtract, "a@example.com\r\nB@example.com\r\nc@other.org\r\n", "old second\r\n",
         Panels(QStringLiteral("找到："), QStringLiteral("5"), QStringLiteral("写入："), QStringLiteral("3"), QString(),
                QString())},
        {kClean, "a@example.com\r\nb@example.com\r\na@example.com\r\nb@example.com\r\nc@other.org\r\n", "\r\n",
         Panels(QStringLiteral("总数："), QStringLiteral("6"), QStringLiteral("有效："), QStringLiteral("5"),
                QStringLiteral("拒绝："), QStringLiteral("1")),
         QStringLiteral("已修正 1 行（拼写 0 行；另有 2 行只改大小写）；修改记录：first.audit.csv")},
        {kStats, "old first\r\n", "old second\r\n",
         Panels(QStringLiteral("总数："), QStringLiteral("6"), QStringLiteral("域名："), QStringLiteral("2"),
                QStringLiteral("无址："), QStringLiteral("1"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool.name);
        ShownMainWindow shown;
        const ToolFiles files(input);
        shown.chooser->answers = row.tool.answers(files);
        shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));
        shown.choose(row.tool.entry);
        EXPECT_TRUE(shown.errors.shown.empty());
        // The window is redrawn once the dialogs are gone, as for the four commands.
        testing::EventLog expectedLog = DialogLog(row.tool.dialogs);
        expectedLog.push_back(QStringLiteral("redraw"));
        EXPECT_EQ(shown.log, expectedLog);
        EXPECT_EQ(ReadBytes(files.first), row.first);
        EXPECT_EQ(ReadBytes(files.second), row.second);
        EXPECT_EQ(ReadBytes(files.input), input);
        EXPECT_EQ(CountPanels(shown), row.panels);
        EXPECT_EQ(shown.panels()[6], row.statusLine);
        EXPECT_EQ(shown.form.StatsDialog() != nullptr, std::string_view(row.tool.entry) == kStats.entry);
    }
}

TEST(MoreTools, CaptionsChangeOnlyWithTheCountsTheyName) {
    ShownMainWindow shown;
    TForm1& form = shown.form;
    const ToolFiles files("a@example.com\r\na@example.com\r\n_x@example.com\r\n");
    const QStringList formatCounts = Panels(QStringLiteral("总数："), QStringLiteral("3"), QStringLiteral("符合："),
                                            QStringLiteral("2"), QStringLiteral("不符："), QStringLiteral("1"));
    const QStringList dedupCounts = Panels(QStringLiteral("总数："), QStringLiteral("3"), QStringLiteral("保留："),
                                           QStringLiteral("2"), QStringLiteral("重复："), QStringLiteral("1"));
    shown.chooser->answers = {Q(files.input), Q(files.first), Q(files.second)};
    shown.click("SpeedButton2");
    // The failed run below is compared with this state, so there is no point in going on without
    // it.
    ASSERT_EQ(CountPanels(shown), formatCounts);

    // A failed run writes no count, and so no caption.
    shown.chooser->answers = {Q(files.dir.File("missing.txt")), Q(files.first), Q(files.second)};
    shown.choose("DedupAction");
    EXPECT_EQ(CountPanels(shown), formatCounts);

    shown.chooser->answers = {Q(files.input), Q(files.first), Q(files.second)};
    shown.choose("DedupAction");
    EXPECT_EQ(CountPanels(shown), dedupCounts);

    // The reverse case: a failed run of the format command must leave the captions of dedup in
    // place.
    shown.chooser->answers = {Q(files.dir.File("missing.txt")), Q(files.first), Q(files.second)};
    shown.click("SpeedButton2");
    EXPECT_EQ(CountPanels(shown), dedupCounts);

    // The split shows its loaded count before it fails to make a bucket file: under the
    // captions of the four commands, the dedup's other counts gone.
    SetMemoText(Control<QPlainTextEdit>(form, "Memo1"), QStringLiteral("example.com\n"));
    // The folder "no" does not exist, so the input loads and is counted, and then creating the
    // file fails.
    shown.chooser->answers = {Q(files.input), Q(files.dir.File("no/split.txt")), Q(files.second)};
    shown.click("SpeedButton4");
    // Two runs with a missing input and this split, one error each.
    ASSERT_EQ(shown.errors.shown.size(), 3u);
    EXPECT_EQ(CountPanels(shown), Panels(QStringLiteral("总数："), QStringLiteral("3"), QStringLiteral("符合："),
                                         QString(), QStringLiteral("不符："), QString()));
}

TEST(MoreTools, ErrorsShowAsTheFourCommandsShowThem) {
    const std::string input = "a@example.com\r\n";
    struct Row {
        const char* name;
        Tool tool;
        // Replaces one answer of the tool's; gives the message and the file it names.
        std::pair<std::string, std::string> (*spoil)(const ToolFiles&, std::deque<std::optional<QString>>&);
    };
    const auto missingInput = [](const ToolFiles& f, std::deque<std::optional<QString>>& answers) {
        answers[0] = Q(f.dir.File("missing.txt"));
        return std::pair<std::string, std::string>{"找不到输入文件“missing.txt”。\nFile not found",
                                                   f.dir.File("missing.txt")};
    };
    const Row rows[] = {
        {"dedup: missing input", kDedup, missingInput},
        {"suppress: missing input", kSuppress, missingInput},
        {"extract: missing input", kExtract, missingInput},
        {"stats: missing input", kStats, missingInput},
        {"clean: missing input", kClean,
         [](const ToolFiles& f, std::deque<std::optional<QString>>& answers) {
             answers[1] = Q(f.dir.File("missing.txt"));
             return std::pair<std::string, std::string>{"找不到输入文件“missing.txt”。\nFile not found",
                                                        f.dir.File("missing.txt")};
         }},
        {"dedup: an output in a missing folder", kDedup,
         [](const ToolFiles& f, std::deque<std::optional<QString>>& answers) {
             answers[2] = Q(f.dir.File("no/dup.txt"));
             return std::pair<std::string, std::string>{
                 "找不到输出文件“dup.txt”所在的文件夹“" + f.dir.File("no") + "”。\nInvalid filename",
                 f.dir.File("no/dup.txt")};
         }},
        {"suppress: a list chosen again as the kept file", kSuppress,
         [](const ToolFiles& f, std::deque<std::optional<QString>>& answers) {
             answers[2] = Q(f.list);
             return std::pair<std::string, std::string>{
                 "无法写入输出文件“list.txt”：该文件正是本次读取的名单。\nThe output file is one this command reads or "
                 "writes",
                 f.list};
         }},
        {"extract: the input chosen again as the output", kExtract,
         [](const ToolFiles& f, std::deque<std::optional<QString>>& answers) {
             answers[1] = Q(f.input);
             return std::pair<std::string, std::string>{
                 "无法写入输出文件“in.txt”：该文件正是本次的输入文件。\nThe output file is one this command reads or "
                 "writes",
                 f.input};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShownMainWindow shown;
        const ToolFiles files(input);
        std::deque<std::optional<QString>> answers = row.tool.answers(files);
        const auto [message, file] = row.spoil(files, answers);
        shown.chooser->answers = answers;
        shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));
        shown.choose(row.tool.entry);
        ASSERT_EQ(shown.errors.shown.size(), 1u);
        EXPECT_EQ(shown.errors.shown[0].caption, QStringLiteral("『Quillmere』V2.1"));
        EXPECT_EQ(shown.errors.shown[0].text, Q(message + ".\n" + file));
        // A file refused as it is chosen leaves the counts as they were; a run empties them.
        if (message.find("所在的文件夹") == std::string::npos) {
            EXPECT_EQ(CountPanels(shown), kOldCounts);
        } else {
            EXPECT_EQ(shown.counts(), (QStringList{QString(), QString(), QString()}));
        }
        files.ExpectUnchanged(input);
        EXPECT_EQ(shown.form.StatsDialog(), nullptr);

        // The window stays usable: the entry runs again.
        shown.chooser->answers = row.tool.answers(files);
        shown.choose(row.tool.entry);
        EXPECT_EQ(shown.errors.shown.size(), 1u);
        EXPECT_NE(CountPanels(shown), kOldCounts);
    }
}

TEST(MoreTools, SuppressTakesSeveralListsInOneDialogAndOffersThemAgain) {
    ShownMainWindow shown;
    const ToolFiles files("a@example.com\r\nb@example.com\r\nc@example.com\r\nd@other.org\r\n");
    const std::string more = files.dir.File("more.txt");
    WriteBytes(more, "C@EXAMPLE.COM\n");
    shown.chooser->answers = {Q(files.input), ScriptedChooser::many({Q(files.list), Q(more)}), Q(files.first),
                              Q(files.second)};
    shown.choose("SuppressAction");
    EXPECT_EQ(ReadBytes(files.first), "a@example.com\r\n");
    EXPECT_EQ(ReadBytes(files.second), "b@example.com\r\nc@example.com\r\nd@other.org\r\n");

    // Each dialog offers what was chosen in it; the input's is the one of the four commands.
    shown.chooser->answers = {ScriptedChooser::kOffered, ScriptedChooser::kOffered, ScriptedChooser::kOffered,
                              ScriptedChooser::kOffered};
    shown.choose("SuppressAction");
    EXPECT_EQ(shown.chooser->offered,
              (std::vector<QString>{QString(), QString(), Q(files.dir.File("in_保留.txt")),
                                    Q(files.dir.File("in_排除.txt")), Q(files.input),
                                    ScriptedChooser::many({Q(files.list), Q(more)}), Q(files.first), Q(files.second)}));
    EXPECT_EQ(ReadBytes(files.second), "b@example.com\r\nc@example.com\r\nd@other.org\r\n");
    shown.chooser->answers = {ScriptedChooser::kCancel};
    shown.click("SpeedButton2");
    EXPECT_EQ(shown.chooser->offered.back(), Q(files.input));
}

TEST(MoreTools, CleanFixesTyposOnlyWhenItsBoxSaysSoAndWritesItsAuditBesideTheCleanFile) {
    ShownMainWindow shown;
    TForm1& form = shown.form;
    const ToolFiles files("  User@QQ.COM \nname@qq.con\ngarbage\n");
    SetMemoText(Control<QPlainTextEdit>(form, "Memo1"), QStringLiteral("qq.com\n"));
    shown.chooser->answers = {ScriptedChooser::kOffered, Q(files.input), Q(files.first), Q(files.second)};
    shown.choose("CleanAction");
    EXPECT_EQ(shown.chooser->offered.front(), ShownMainWindow::kFixTypos);  // checked the first time
    EXPECT_EQ(ReadBytes(files.first), "user@qq.com\r\nname@qq.com\r\n");
    EXPECT_EQ(ReadBytes(files.second), "garbage\r\n");
    EXPECT_EQ(ReadBytes(files.dir.File("first.audit.csv")),
              "line,before,after,action,reason\r\n1,  User@QQ.COM ,user@qq.com,changed,blanks removed\r\n"
              "2,name@qq.con,name@qq.com,changed,typo qq.con -> qq.com\r\n3,garbage,garbage,rejected,no address\r\n");
    EXPECT_EQ(shown.panels()[6],
              QStringLiteral("已修正 2 行（拼写 1 行；另有 0 行只改大小写）；修改记录：first.audit.csv"));

    // Unchecked, the typo is no address; the box offers what was answered last.
    shown.chooser->answers = {ShownMainWindow::kKeepTypos, ScriptedChooser::kOffered, ScriptedChooser::kOffered,
                              ScriptedChooser::kOffered};
    shown.choose("CleanAction");
    EXPECT_EQ(ReadBytes(files.first), "user@qq.com\r\n");
    EXPECT_EQ(ReadBytes(files.second), "name@qq.con\r\ngarbage\r\n");
    shown.chooser->answers = {ScriptedChooser::kCancel};
    shown.choose("CleanAction");
    EXPECT_EQ(shown.chooser->offered.back(), ShownMainWindow::kKeepTypos);
    EXPECT_TRUE(shown.errors.shown.empty());

    // The next command that ends gives the status line back to the support line.
    shown.chooser->answers = {Q(files.input), Q(files.first), Q(files.second)};
    shown.choose("DedupAction");
    EXPECT_EQ(shown.panels()[6], QStringLiteral("技术支持热线：010-00000000 QQ:0100000"));
}

// The two boxes that separate roles and throwaway domains ask for a file each, after clean's own
// files; unticked they ask nothing and clean writes what it wrote without them.
TEST(MoreTools, CleanSeparatesRolesAndThrowawayDomainsIntoFilesItAsksFor) {
    ShownMainWindow shown;
    const ToolFiles files("info@example.com\nJohn@mailinator.com\nme@qq.com, sales@qq.com\ngarbage\n");
    SetMemoText(Control<QPlainTextEdit>(shown.form, "Memo1"), QStringLiteral("qq.com\n"));
    const std::string roles = files.dir.File("roles.txt");
    const std::string disposable = files.dir.File("disposable.txt");
    shown.chooser->answers = {
        ShownMainWindow::kSeparate, Q(files.input), Q(files.first), Q(files.second), Q(roles), Q(disposable)};
    shown.choose("CleanAction");
    EXPECT_TRUE(shown.errors.shown.empty());
    EXPECT_EQ(ReadBytes(files.first), "me@qq.com\r\n");
    EXPECT_EQ(ReadBytes(files.second), "garbage\r\n");
    EXPECT_EQ(ReadBytes(roles), "info@example.com\r\nsales@qq.com\r\n");
    EXPECT_EQ(ReadBytes(disposable), "john@mailinator.com\r\n");
    for (const QString& asked : {QStringLiteral("dialog 角色邮箱另存为"), QStringLiteral("dialog 一次性邮箱另存为")}) {
        EXPECT_NE(std::find(shown.log.begin(), shown.log.end(), asked), shown.log.end()) << asked.toStdString();
    }
    EXPECT_EQ(shown.panels()[6],
              QStringLiteral("已修正 1 行（拼写 0 行；另有 0 行只改大小写）；修改记录：first.audit.csv；"
                             "分出角色邮箱 2 行，一次性邮箱 1 行"));

    // A cancelled dialog of the boxes' files ends the command with nothing written.
    WriteBytes(roles, "old\n");
    shown.chooser->answers = {ScriptedChooser::kOffered, ScriptedChooser::kOffered, ScriptedChooser::kOffered,
                              ScriptedChooser::kOffered, ScriptedChooser::kCancel};
    shown.choose("CleanAction");
    EXPECT_EQ(ReadBytes(roles), "old\n");
    EXPECT_EQ(ReadBytes(files.first), "me@qq.com\r\n");

    // Unticked, clean writes every address to the clean file and asks for no more files.
    shown.chooser->answers = {ScriptedChooser::kOffered, ScriptedChooser::kOffered, ScriptedChooser::kOffered};
    shown.form.SetOptionsQuestion([](const quillmere::Command&, const CheckBoxAnswers& offered) {
        EXPECT_EQ(offered, (CheckBoxAnswers{true, true, true}));  // as answered last
        return std::optional<CheckBoxAnswers>(CheckBoxAnswers{true, false, false});
    });
    shown.choose("CleanAction");
    EXPECT_EQ(ReadBytes(files.first), "info@example.com\r\njohn@mailinator.com\r\nme@qq.com\r\nsales@qq.com\r\n");
    EXPECT_TRUE(shown.errors.shown.empty());
}

TEST(MoreTools, CleansBoxHasItsCheckBox) {
    testing::ScratchMainWindow window;
    TForm1& form = window.form;
    const quillmere::Command& clean = *quillmere::FindCommand("clean");
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered);
        bool checked = !offered;
        QString title;
        QTimer::singleShot(0, &form, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            auto* typos = box->findChild<QCheckBox*>(QStringLiteral("--no-typos"));
            ASSERT_NE(typos, nullptr);
            checked = typos->isChecked();
            typos->setChecked(!checked);
            // The boxes that separate roles and throwaway domains, as offered.
            auto* roles = box->findChild<QCheckBox*>(QStringLiteral("--roles"));
            auto* disposable = box->findChild<QCheckBox*>(QStringLiteral("--disposable"));
            ASSERT_NE(roles, nullptr);
            ASSERT_NE(disposable, nullptr);
            EXPECT_TRUE(roles->text().startsWith(QStringLiteral("分出角色邮箱")));
            EXPECT_TRUE(disposable->text().startsWith(QStringLiteral("分出一次性邮箱")));
            EXPECT_EQ(roles->isChecked(), !offered);
            EXPECT_FALSE(disposable->isChecked());
            box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(form.AskOptions(clean, {offered, !offered, false}),
                  std::optional<CheckBoxAnswers>(CheckBoxAnswers{!offered, !offered, false}));
        EXPECT_EQ(checked, offered);
        EXPECT_EQ(title, QStringLiteral("智能清理"));
    }
    QTimer::singleShot(0, &form, [] {
        QApplication::activeModalWidget()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(form.AskOptions(clean, {true, false, false}), std::nullopt);
}

TEST(MoreTools, DedupsBoxAsksForTheMailboxKeyUntickedAtFirst) {
    ShownMainWindow shown;
    const ToolFiles files("Zhang.San+news@gmail.com\nzhangsan@googlemail.com\nzhangsan@gmail.com\n");
    const struct {
        std::optional<CheckBoxAnswers> answer;
        CheckBoxAnswers offered;
        const char* kept;
        const char* duplicates;
    } cases[] = {
        {std::nullopt, {false}, "Zhang.San+news@gmail.com\r\nzhangsan@googlemail.com\r\nzhangsan@gmail.com\r\n", ""},
        {CheckBoxAnswers{true},
         {false},
         "Zhang.San+news@gmail.com\r\n",
         "zhangsan@googlemail.com\r\nzhangsan@gmail.com\r\n"},
        // Offered as last answered.
        {std::nullopt, {true}, "Zhang.San+news@gmail.com\r\n", "zhangsan@googlemail.com\r\nzhangsan@gmail.com\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        shown.otherBoxAnswers = c.answer;
        shown.chooser->answers = {Q(files.input), Q(files.first), Q(files.second)};
        shown.choose("DedupAction");
        ASSERT_FALSE(shown.boxesShown.empty());
        EXPECT_EQ(shown.boxesShown.back(), c.offered);
        EXPECT_EQ(ReadBytes(files.first), c.kept);
        EXPECT_EQ(ReadBytes(files.second), c.duplicates);
    }
    EXPECT_TRUE(shown.errors.shown.empty());
}

// The settings file of a window that chose `entry` last (none: chose nothing), after it closed.
std::string SettingsAfterChoosing(const std::string& before, const char* entry) {
    TempDir folder;
    const std::string settings = folder.File("mirevant.ini");
    // An empty text stands for no file, not for an empty one.
    if (!before.empty()) {
        WriteBytes(settings, before);
    }
    {
        // The inner scope destroys the window before the file is read, so anything written up to
        // its closing is included.
        ShownMainWindow shown(testing::SettingsFolder(folder));
        if (entry != nullptr) {
            // Choosing is all that is needed; the cancel ends the command at its first dialog.
            shown.chooser->answers = {ScriptedChooser::kCancel};
            shown.choose(entry);
        }
        EXPECT_TRUE(shown.errors.shown.empty());
    }
    return ReadBytes(settings);
}

TEST(LastToolChoice, IsKeptInASectionOfItsOwnAndTheConfigSectionStaysAsItIs) {
    // The same suffixes as the defaults of the three edits, in the form in which the settings
    // store writes them.
    const std::string builtinConfig =
        "[config]\r\ntwoname=.cn#.tv#.gs#.hk#.tw#.cc#.sg#.jp\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\n"
        "fourname=.info#.name\r\n";
    // "[config]" in UTF-16 LE with its byte-order mark, as Notepad saves "Unicode".
    const auto utf16 = [](const std::string& ascii) {
        std::string bytes = "\xFF\xFE";
        for (const char c : ascii) {
            // Works for ASCII only: the low byte is the character and the high byte is zero.
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    };
    struct Row {
        const char* name;
        std::string before;
        const char* entry;
        std::string after;
    };
    // The results are compared byte for byte. An existing section is changed where it stands and
    // its other keys stay; a new one goes to the end, with the line breaks and the encoding of the
    // file. Section and key names match without regard to case. In the second row "twoname = .de "
    // loses the blanks around its value while the comments and empty lines stay.
    const Row rows[] = {
        {"no file: the settings store creates it, the section follows", "", kStats.entry,
         builtinConfig + "[tools]\r\nlast=stats\r\n"},
        // The settings store adds the missing keys (and writes "twoname" afresh), the section follows.
        {"the config section with comments, blanks and LF breaks", "; mine\n[config]\ntwoname = .de \n\n; end\n",
         kDedup.entry,
         "; mine\n[config]\ntwoname =.de\n\n; end\nthreename=.com#.net#.org#.edu#.gov#.biz\n"
         "fourname=.info#.name\n[tools]\nlast=dedup\n"},
        {"a section before the config section is changed in its place",
         "[tools]\r\nlast=stats\r\ncolour=red\r\n" + builtinConfig, kExtract.entry,
         "[tools]\r\nlast=extract\r\ncolour=red\r\n" + builtinConfig},
        {"the same choice again leaves the file as it was", builtinConfig + "[Tools]\r\nLAST = stats\r\n", kStats.entry,
         builtinConfig + "[Tools]\r\nLAST = stats\r\n"},
        {"no choice: no section", builtinConfig, nullptr, builtinConfig},
        {"an unknown choice is kept while nothing is chosen", builtinConfig + "[tools]\r\nlast=format\r\n", nullptr,
         builtinConfig + "[tools]\r\nlast=format\r\n"},
        {"UTF-16 with its byte-order mark", utf16(builtinConfig), kSuppress.entry,
         utf16(builtinConfig + "[tools]\r\nlast=suppress\r\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SettingsAfterChoosing(row.before, row.entry), row.after);
    }
}

TEST(LastToolChoice, ComesBackAtTheNextStart) {
    struct Row {
        std::string section;
        const char* entry;  // null: none
    };
    // Names match in either case, and quotes around the value are removed. A value that is no menu
    // entry, an empty one, or the key in another section gives no choice and no error.
    const Row rows[] = {
        {"[tools]\r\nlast=dedup\r\n", kDedup.entry},
        {"[tools]\r\nlast=suppress\r\n", kSuppress.entry},
        {"[tools]\r\nlast=extract\r\n", kExtract.entry},
        {"[TOOLS]\r\nLast=\"stats\"\r\n", kStats.entry},
        {"[tools]\r\nlast=clean\r\n", kClean.entry},
        {"[tools]\r\nlast=format\r\n", nullptr},
        {"[tools]\r\nlast=\r\n", nullptr},
        {"[config]\r\nlast=stats\r\n", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.section);
        TempDir folder;
        WriteBytes(folder.File("mirevant.ini"), row.section);
        ShownMainWindow shown(testing::SettingsFolder(folder));
        // With no valid choice both the last tool and the menu's default entry must be null.
        QAction* expected = row.entry == nullptr ? nullptr : &Control<QAction>(shown.form, row.entry);
        EXPECT_EQ(shown.form.LastTool(), expected);
        EXPECT_EQ(Control<QMenu>(shown.form, "ToolsMenu").defaultAction(), expected);
    }
}

TEST(LastToolChoice, StartsFromTheFileBesideTheProgramInThePerUserFolder) {
    TempDir program, user;
    const std::string beside = "[config]\r\ntwoname=.de\r\n[tools]\r\nlast=dedup\r\n";
    WriteBytes(program.File("mirevant.ini"), beside);
    // The test does not create this subfolder, so the store has to. The slash at the end is needed
    // because the file name is appended directly.
    const std::string userFolder = user.Path().string() + "/quillmere/";
    // The first folder is the one that gets written; the second is only read, as a starting point.
    ToolChoiceStore store({userFolder, testing::SettingsFolder(program)});
    EXPECT_EQ(store.Load(), "dedup");
    // Storing the value that was just loaded changes nothing, so no file may appear in the user's
    // folder.
    store.Store("dedup");
    EXPECT_FALSE(Exists(userFolder + "mirevant.ini"));
    store.Store("stats");
    // The first real change carries over the whole content, the config section included, with only
    // the choice replaced.
    EXPECT_EQ(ReadBytes(userFolder + "mirevant.ini"), "[config]\r\ntwoname=.de\r\n[tools]\r\nlast=stats\r\n");
    EXPECT_EQ(ReadBytes(program.File("mirevant.ini")), beside);
}

TEST(LastToolChoice, ASettingsFileThatCannotBeReadIsNotOverwritten) {
    TempDir folder;
    // A folder with the file's name makes reading and writing fail without relying on access
    // rights, which would not stop a privileged user.
    std::filesystem::create_directory(folder.File("mirevant.ini"));
    ToolChoiceStore store({testing::SettingsFolder(folder), {}});
    // Loading reports no error and just gives no choice; only storing fails loudly.
    EXPECT_EQ(store.Load(), "");
    const quillmere::Error error = quillmere::testing::CaughtError([&] { store.Store("stats"); });
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + folder.File("mirevant.ini"));
    // The error also carries the path as a separate value, apart from the message text.
    EXPECT_EQ(error.file(), folder.File("mirevant.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("mirevant.ini")));
}

}  // namespace
}  // namespace mirevant
