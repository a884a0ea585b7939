// The main window as the user sees it: captions, hints, status-bar panels, sizes and what
// grows on resize, the tab order, and how memo lists are read.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

#include "processing/settings/builtin_lists.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/memo_text.h"
#include "tests/shell/shell_test_support.h"

namespace mirevant {
namespace {

TEST(MainWindow, ShowsItsCaptionsHintsAndBuiltInTexts) {
    testing::ScratchMainWindow window;
    TForm1& form = window.form;
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("『Quillmere』V2.1"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("『Quillmere』V2.1    —http://www.quillmere.example.com QQ:0100000"));

    struct Button {
        SpeedButton* button;
        const char* caption;
        const char* hint;
    };
    const Button buttons[] = {
        {&Control<SpeedButton>(form, "SpeedButton2"), "筛选正确", "筛选出格式正确的电邮"},
        {&Control<SpeedButton>(form, "SpeedButton7"), "校正分离", "自动纠正错误格式电邮并分离"},
        {&Control<SpeedButton>(form, "SpeedButton6"), "筛选免费", "分离出正确邮箱域名的电邮"},
        {&Control<SpeedButton>(form, "SpeedButton4"), "分离域名", "分离为独立域名邮址文件"},
        {&Control<SpeedButton>(form, "SpeedButton1"), "关于软件", "软件版本信息"},
    };
    for (const auto& row : buttons) {
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(row.button->text(), QString::fromUtf8(row.caption));
        EXPECT_TRUE(row.button->toolTip().startsWith(QString::fromUtf8(row.hint) + QStringLiteral("（Ctrl+")));
        EXPECT_FALSE(row.button->icon().isNull());
        EXPECT_EQ(row.button->iconSize(), QSize(32, 32));
        EXPECT_EQ(row.button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_TRUE(row.button->autoRaise());
    }

    EXPECT_EQ(Control<QLabel>(form, "Label2").text(), QStringLiteral("常见正确域名后缀"));
    EXPECT_EQ(Control<QLabel>(form, "Label1").text(), QStringLiteral("常见正确邮箱域名"));
    EXPECT_EQ(Control<QLabel>(form, "Label3").text(), QStringLiteral("2位数域名"));
    EXPECT_EQ(Control<QLabel>(form, "Label4").text(), QStringLiteral("3位数域名"));
    EXPECT_EQ(Control<QLabel>(form, "Label5").text(), QStringLiteral("4位数域名"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1").text(), QStringLiteral(".cn#.tv#.gs#.hk#.tw#.cc#.sg#.jp"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit2").text(), QStringLiteral(".com#.net#.org#.edu#.gov#.biz"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit3").text(), QStringLiteral(".info#.name"));
    EXPECT_EQ(form.MemoList(Control<QPlainTextEdit>(form, "Memo1")), quillmere::BuiltinCommonDomains());

    EXPECT_EQ(form.InputDialog().title, QStringLiteral("打开文件"));
    EXPECT_EQ(form.MatchDialog().title, QStringLiteral("符合条件数据另存为"));
    EXPECT_EQ(form.RejectDialog().title, QStringLiteral("不符合条件数据另存为"));
}

// Captions and counts alternate in panels 0 to 5, and the counts are empty until a command fills
// them.
TEST(MainWindow, StatusBarHasSevenPanelsWithCaptionsAndWidths) {
    ShownMainWindow shown;
    const PanelStatusBar& bar = Control<PanelStatusBar>(shown.form, "StatusBar1");
    EXPECT_EQ(shown.panels(), (QStringList{QStringLiteral("总数："), QString(), QStringLiteral("符合："), QString(),
                                           QStringLiteral("不符："), QString(),
                                           QStringLiteral("技术支持热线：010-00000000 QQ:0100000")}));
    const int widths[] = {40, 60, 40, 60, 40, 60};
    // Running sum of the widths so far, so the panels must touch without gaps: they start at 0,
    // 40, 100, 140, 200 and 240.
    int left = 0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bar.panelRect(i).left(), left);
        EXPECT_EQ(bar.panelRect(i).width(), widths[i]);
        left += widths[i];
    }
    // The six fixed widths add up to 300, where the last panel begins.
    EXPECT_EQ(bar.panelRect(6).left(), 300);
    // QRect::right() is left + width - 1, so this says the last panel reaches the final pixel
    // column of the bar.
    EXPECT_EQ(bar.panelRect(6).right(), bar.width() - 1);
}

TEST(MainWindow, StartsAtItsDesignSizeAndGrowsMemoAndEdits) {
    ShownMainWindow shown;
    TForm1& form = shown.form;
    EXPECT_EQ(form.size(), QSize(643, 488));
    // The three bands fill the height exactly: 53 + 416 + 19 = 488.
    EXPECT_EQ(Control<BevelPanel>(form, "Panel5").geometry(), QRect(0, 0, 643, 53));
    EXPECT_EQ(Control<BevelPanel>(form, "Panel2").geometry(), QRect(0, 53, 643, 416));
    EXPECT_EQ(Control<PanelStatusBar>(form, "StatusBar1").geometry(), QRect(0, 469, 643, 19));
    // Child positions are relative to the parent. Two pixels are left free on each side: 643 - 4 =
    // 639 here, and 639 - 4 = 635 for Label2.
    EXPECT_EQ(Control<BevelPanel>(form, "Panel4").geometry(), QRect(2, 2, 639, 127));
    EXPECT_EQ(Control<QLabel>(form, "Label2").geometry(), QRect(2, 2, 635, 23));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1").geometry(), QRect(80, 31, 555, 20));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit2").geometry(), QRect(80, 65, 555, 20));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit3").geometry(), QRect(80, 100, 555, 20));
    // Only the positions of these labels are checked; their sizes are left open.
    EXPECT_EQ(Control<QLabel>(form, "Label3").pos(), QPoint(18, 36));
    EXPECT_EQ(Control<QLabel>(form, "Label4").pos(), QPoint(18, 70));
    EXPECT_EQ(Control<QLabel>(form, "Label5").pos(), QPoint(18, 105));
    // Runs before and after the resize, because the buttons must neither move nor stretch with the
    // window.
    const auto expectButtonsInPlace = [&form] {
        const SpeedButton* buttons[] = {
            &Control<SpeedButton>(form, "SpeedButton2"), &Control<SpeedButton>(form, "SpeedButton7"),
            &Control<SpeedButton>(form, "SpeedButton6"), &Control<SpeedButton>(form, "SpeedButton4"),
            &Control<SpeedButton>(form, "SpeedButton1"), &Control<SpeedButton>(form, "ToolsButton")};
        for (int i = 0; i < 6; ++i) {
            // A step of 104 is a button of 97 and a gap of 7. The sixth starts at 8 + 520 = 528
            // and ends before 625, inside the design width.
            EXPECT_EQ(buttons[i]->geometry(), QRect(8 + 104 * i, 6, 97, 41)) << i;
        }
    };
    expectButtonsInPlace();
    // Taken as copies before the resize, to serve as the baseline for the adjusted() checks below.
    const QRect memo = Control<QPlainTextEdit>(form, "Memo1").geometry();
    const QRect domainArea = Control<BevelPanel>(form, "Panel3").geometry();

    // Adds 200 to the width and 100 to the height of the design size.
    form.resize(843, 588);
    EXPECT_EQ(Control<QLineEdit>(form, "Edit1").geometry(), QRect(80, 31, 755, 20));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit3").geometry(), QRect(80, 100, 755, 20));
    // The upper panel keeps its height, so the 100 extra rows all go to Panel3 and the memo in it.
    EXPECT_EQ(Control<BevelPanel>(form, "Panel4").height(), 127);
    // adjusted(0, 0, 200, 100) moves only the right and bottom edges, so the top left corner has
    // to stay where it was.
    EXPECT_EQ(Control<BevelPanel>(form, "Panel3").geometry(), domainArea.adjusted(0, 0, 200, 100));
    EXPECT_EQ(Control<QPlainTextEdit>(form, "Memo1").geometry(), memo.adjusted(0, 0, 200, 100));
    EXPECT_EQ(Control<PanelStatusBar>(form, "StatusBar1").geometry(), QRect(0, 569, 843, 19));
    expectButtonsInPlace();
}

TEST(MainWindow, TabMovesThroughTheEditsToTheMemo) {
    ShownMainWindow shown;
    TForm1& form = shown.form;
    form.activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the key clicks below would
    // have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), &Control<QLineEdit>(form, "Edit1"));
    // The last step goes from the memo back to Edit1. A QPlainTextEdit takes Tab as text by
    // default, so this fails if the memo stops passing Tab on, or if a button joins the chain.
    const QWidget* expected[] = {&Control<QLineEdit>(form, "Edit2"), &Control<QLineEdit>(form, "Edit3"),
                                 &Control<QPlainTextEdit>(form, "Memo1"), &Control<QLineEdit>(form, "Edit1")};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
}

TEST(MainWindow, UsesASongFaceThatHasChineseGlyphs) {
    testing::ScratchMainWindow window;
    TForm1& form = window.form;
    // pixelSize() is -1 for a font set in points, so this also requires a size given in pixels.
    EXPECT_EQ(form.font().pixelSize(), 12);
    EXPECT_EQ(form.font().families().constFirst(), QStringLiteral("宋体"));
    // QFont holds what was asked for; QFontInfo tells which face the system really picked for it.
    const QFontInfo used(Control<QLabel>(form, "Label2").font());
    // One of these faces must be installed where the test runs, or the check fails.
    const QStringList songFaces = {QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                                   QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")};
    EXPECT_TRUE(songFaces.contains(used.family())) << used.family().toStdString();
    EXPECT_TRUE(QFontMetrics(Control<QLabel>(form, "Label2").font()).inFontUcs4(U'域'));
}

TEST(MemoList, ReadsOneEntryALineWithoutAnEmptyLastLine) {
    testing::ScratchMainWindow window;
    TForm1& form = window.form;
    struct Row {
        const char* name;
        QString text;
        std::vector<std::string> entries;
    };
    // A line break ends one line and starts another, and one empty line at the very end is
    // dropped. So "a\n\nb\n" makes the lines a, empty, b, empty and gives three entries, while
    // "\n" makes two empty lines and gives one. The 5000 characters give a single entry of 4096
    // bytes; the other 904 are dropped, not moved into a second entry.
    const Row rows[] = {
        {"empty memo", QString(), {}},
        {"line break at the end adds no entry",
         QStringLiteral("a.example\r\nb.example\r\n"),
         {"a.example", "b.example"}},
        {"no line break at the end", QStringLiteral("a.example\nb.example"), {"a.example", "b.example"}},
        {"an empty line between others is an entry", QStringLiteral("a\n\nb\n"), {"a", "", "b"}},
        {"only the last empty line is dropped", QStringLiteral("a\n\n"), {"a", ""}},
        {"one empty line", QStringLiteral("\n"), {""}},
        {"a lone CR breaks a line", QStringLiteral("a\rb"), {"a", "b"}},
        {"blanks are kept", QStringLiteral(" a \n"), {" a "}},
        {"an entry is cut at 4096 bytes", QString(5000, QLatin1Char('x')), {std::string(4096, 'x')}},
        {"Chinese text as UTF-8 bytes", QStringLiteral("邮箱\n"), {"\xE9\x82\xAE\xE7\xAE\xB1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same memo serves all rows, so SetMemoText has to replace the old text, not add to
        // it.
        SetMemoText(Control<QPlainTextEdit>(form, "Memo1"), row.text);
        EXPECT_EQ(form.MemoList(Control<QPlainTextEdit>(form, "Memo1")), row.entries);
    }
}

TEST(FileDialogs, AskForTextFilesAndOfferTheRememberedName) {
    testing::ScratchMainWindow window;
    TForm1& form = window.form;
    struct Row {
        const FileDialog* dialog;
        QFileDialog::AcceptMode mode;
        bool confirmsOverwrite;
        QStringList filters;
    };
    const QStringList text{QStringLiteral("Text Files(*.txt)")};
    const Row rows[] = {
        // Text files first, then the tables that exports are, then any file.
        {&form.InputDialog(), QFileDialog::AcceptOpen, false,
         text + QStringList{QStringLiteral("表格文件 (*.csv *.tsv)"), QStringLiteral("所有文件 (*)")}},
        {&form.MatchDialog(), QFileDialog::AcceptSave, true, text},
        {&form.RejectDialog(), QFileDialog::AcceptSave, true, text},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dialog->title.toStdString());
        QFileDialog box;
        ConfigureFileDialog(box, *row.dialog);
        EXPECT_EQ(box.windowTitle(), row.dialog->title);
        EXPECT_EQ(box.nameFilters(), row.filters);
        EXPECT_EQ(box.defaultSuffix(), QStringLiteral("txt"));
        EXPECT_EQ(box.acceptMode(), row.mode);
        EXPECT_EQ(box.fileMode(), QFileDialog::AnyFile);  // the open dialog takes names that do not exist
        EXPECT_EQ(box.testOption(QFileDialog::DontConfirmOverwrite), !row.confirmsOverwrite);
        EXPECT_TRUE(box.isSizeGripEnabled());
        EXPECT_TRUE(box.testOption(QFileDialog::DontUseNativeDialog));  // one a user can type a path into
    }

    FileDialog remembered(DialogKind::Save, QStringLiteral("t"));
    remembered.fileName = QDir::tempPath() + QStringLiteral("/chosen-before.txt");
    QFileDialog box;
    ConfigureFileDialog(box, remembered);
    EXPECT_EQ(box.directory().absolutePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_EQ(box.selectedFiles(), QStringList{remembered.fileName});
}

TEST(ErrorReport, ShowsAStopBoxCaptionedWithTheTitle) {
    const auto box = MakeErrorBox(QStringLiteral("File not found."), nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("『Quillmere』V2.1"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->text(), QStringLiteral("File not found."));

    // Ctrl+C, pressed where the focus is (its OK button), copies the box.
    box->show();
    // Emptied first, so the text found below can only come from the key press.
    QApplication::clipboard()->clear();
    QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box.get(), Qt::Key_C, Qt::ControlModifier);
    // Title, text and button caption stand between dashed rules, each ended by a line feed; the
    // three blanks after the button caption belong to the format.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("---------------------------\n『Quillmere』V2.1\n---------------------------\n"
                             "File not found.\n---------------------------\n确定   \n---------------------------\n"));
}

}  // namespace
}  // namespace mirevant
