// 域名统计: the statistics the window shows agree with `quillmere stats --csv`; the chart
// shows the 20 most frequent domains with their counts and shares, common domains in their
// own colour; the table sorts by each column; copy and the two saves write what is shown.
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QGraphicsSimpleTextItem>
#include <QHeaderView>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QValueAxis>
#include <csignal>

#include "processing/platform/stop_request.h"
#include "shell/domain_stats.h"
#include "shell/memo_text.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace mirevant {
namespace {

using quillmere::testing::RunProcess;

TEST(DomainText, ShowsEveryDomainSoThatNoTwoLookAlike) {
    // The domain is raw bytes, since collected lists are not bound to one encoding. The shown text
    // is what the window displays for them.
    struct Row {
        const char* name;
        std::string domain;
        QString shown;
    };
    // Valid UTF-8 is shown as text, while control bytes and bytes that form no valid sequence
    // become \x and two hex digits. In D6 D0 B9 FA, D6 lacks a continuation byte and is escaped,
    // D0 B9 is the letter й, and FA is escaped. A real backslash is doubled, or a domain
    // containing the four characters \x41 could look like an escaped byte.
    const Row rows[] = {
        {"plain", "example.com", QStringLiteral("example.com")},
        {"UTF-8", "\xE4\xBE\x8B\xE5\xAD\x90.\xE4\xB8\xAD\xE5\x9B\xBD", QStringLiteral("例子.中国")},
        {"GBK bytes", "\xD6\xD0\xCE\xC4.cn", QStringLiteral("\\xd6\\xd0\\xce\\xc4.cn")},
        {"GBK bytes that happen to be UTF-8", "\xD6\xD0\xB9\xFA.cn", QStringLiteral("\\xd6й\\xfa.cn")},
        {"a control byte", "a\x1b[1mb.com", QStringLiteral("a\\x1b[1mb.com")},
        {"DEL", "a\x7f.com", QStringLiteral("a\\x7f.com")},
        {"a backslash", "a\\x41.com", QStringLiteral("a\\\\x41.com")},
        {"a cut sequence at the end", "a.\xE4\xB8", QStringLiteral("a.\\xe4\\xb8")},
        {"an overlong form", "\xC0\xAF.com", QStringLiteral("\\xc0\\xaf.com")},
        {"a surrogate", "\xED\xA0\x80.com", QStringLiteral("\\xed\\xa0\\x80.com")},
        {"above U+10FFFF", "\xF4\x90\x80\x80", QStringLiteral("\\xf4\\x90\\x80\\x80")},
        {"four bytes", "\xF0\x9F\x98\x80.com", QString::fromUtf8("\xF0\x9F\x98\x80.com")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DomainText(row.domain), row.shown);
    }
}

// A list with what collected lists hold: letter case, blanks, GBK, commas and quotes in a
// domain, lines without a domain, LF and CR LF; 24 domains, ties among them.
std::string TrickyList() {
    std::string list;
    const auto add = [&list](const std::string& line, int times) {
        for (int i = 0; i < times; ++i) {
            list += line;
        }
    };
    // The counts below add up to 53 lines, 4 of them without a domain: two plain texts, one with
    // nothing after the @ sign and one empty. The tests rely on these sums, so a changed line here
    // changes their totals and shares.
    add("a@QQ.com\r\n", 9);
    add(" b@163.com \n", 7);
    add("c@example.org\r\n", 7);
    add("d@x,y.example\r\n", 3);
    add("e@q\"q.example\n", 3);
    add("f@\xD6\xD0\xCE\xC4.cn\r\n", 2);
    add("no address\r\n", 2);
    add("trailing@\r\n", 1);
    add("\r\n", 1);
    // Eighteen domains with one line each bring the distinct ones to 24. That is more than the 20
    // the chart shows, and the cut falls among ties, so the order of equal counts decides which
    // four are left out.
    for (int i = 0; i < 18; ++i) {
        list += "g@tail" + std::to_string(i) + ".example\n";
    }
    return list;
}

// A shown window that ran 域名统计 on `list`, with the common-domain memo as given.
struct StatsRun {
    ShownMainWindow shown;
    TempDir dir;
    // The folder must be declared before this path, which is built from it.
    std::string input = dir.File("list.txt");
    // A borrowed pointer. It stays null when the command opens no dialog, so the tests assert on
    // it before they use it.
    DomainStatsDialog* dialog = nullptr;

    explicit StatsRun(const std::string& list, const QString& commonDomains = QStringLiteral("qq.com\n163.com\n")) {
        WriteBytes(input, list);
        // The memo must be filled before the command is chosen, because the command takes the
        // common domains from it at that moment.
        SetMemoText(Control<QPlainTextEdit>(shown.form, "Memo1"), commonDomains);
        shown.chooser->answers = {Q(input)};
        shown.choose("StatsAction");
        dialog = shown.form.StatsDialog();
        if (dialog != nullptr) {
            // Positions and clicks mean something only once the window is on the screen. This is
            // an EXPECT because a fatal assertion returns from its function, which a constructor
            // does not allow.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
    }
};

TEST(DomainStats, TheSavedTableIsWhatTheCommandLinePrints) {
    StatsRun run(TrickyList());
    ASSERT_NE(run.dialog, nullptr);
    const auto cli = RunProcess(QUILLMERE_EXE, {"stats", run.input, "--csv"});
    ASSERT_EQ(cli.status, 0) << cli.err;
    ASSERT_NE(cli.out.find("\"x,y.example\",3,other\n"), std::string::npos) << cli.out;

    const std::string saved = run.dir.File("domains.csv");
    run.shown.chooser->answers = {Q(saved)};
    QTest::mouseClick(run.dialog->SaveCsvButton, Qt::LeftButton);
    EXPECT_TRUE(run.shown.errors.shown.empty());
    EXPECT_EQ(ReadBytes(saved), cli.out);
    EXPECT_EQ(run.shown.log.back(), QStringLiteral("dialog 统计表另存为"));

    // The totals and the status bar say what the command line's table says.
    EXPECT_EQ(run.shown.panels().mid(0, 6),
              (QStringList{QStringLiteral("总数："), QStringLiteral("53"), QStringLiteral("域名："),
                           QStringLiteral("24"), QStringLiteral("无址："), QStringLiteral("4")}));
    WriteBytes(run.dir.File("common.txt"), "qq.com\n163.com\n");
    const auto withCommon = RunProcess(QUILLMERE_EXE, {"stats", run.input, "--domains", run.dir.File("common.txt")});
    ASSERT_EQ(withCommon.status, 0) << withCommon.err;
    EXPECT_NE(withCommon.out.find("total lines: 53\nlines without an address: 4\ndistinct domains: 24\n"
                                  "lines in common domains: 16 (30.2%)\n"),
              std::string::npos)
        << withCommon.out;
    EXPECT_EQ(run.dialog->Totals->text(),
              QStringLiteral("名单：") + Q(run.input) +
                  QStringLiteral("\n总行数：53　　没有地址的行：4　　不同域名：24　　常见邮箱域名的行：16（30.2%）"));
}

TEST(DomainStats, TheChartShowsTheTwentyMostFrequentWithCountShareAndKind) {
    StatsRun run(TrickyList());
    ASSERT_NE(run.dialog, nullptr);
    const DomainStatsDialog& dialog = *run.dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("域名统计"));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.Chart->title(), QStringLiteral("行数最多的 20 个域名"));

    // From the bottom up: the 20th most frequent first, the most frequent at the top.
    const QStringList topDown = {
        QStringLiteral("qq.com"),         QStringLiteral("163.com"),        QStringLiteral("example.org"),
        QStringLiteral("q\"q.example"),   QStringLiteral("x,y.example"),    QStringLiteral("\\xd6\\xd0\\xce\\xc4.cn"),
        QStringLiteral("tail0.example"),  QStringLiteral("tail1.example"),  QStringLiteral("tail10.example"),
        QStringLiteral("tail11.example"), QStringLiteral("tail12.example"), QStringLiteral("tail13.example"),
        QStringLiteral("tail14.example"), QStringLiteral("tail15.example"), QStringLiteral("tail16.example"),
        QStringLiteral("tail17.example"), QStringLiteral("tail2.example"),  QStringLiteral("tail3.example"),
        QStringLiteral("tail4.example"),  QStringLiteral("tail5.example")};
    // The category axis counts upwards from the bottom, so the list is turned round to put the
    // most frequent domain at the top. Ties stand in order of name, character by character, which
    // is why tail10 comes before tail2 and tail6 to tail9 are the ones cut off.
    QStringList bottomUp = topDown;
    std::reverse(bottomUp.begin(), bottomUp.end());
    auto* axis = qobject_cast<QBarCategoryAxis*>(dialog.Chart->axes(Qt::Vertical).constFirst());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->categories(), bottomUp);
    EXPECT_FALSE(axis->labelsTruncated());
    // The scale leaves room for the longest bar's label, in round steps.
    const auto* scale = qobject_cast<QValueAxis*>(dialog.Chart->axes(Qt::Horizontal).constFirst());
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->min(), 0);
    // The longest bar is 9, so the scale must reach at least 12.15. The space beyond the bar holds
    // its label.
    EXPECT_GE(scale->max(), 9 * 1.35);

    const QList<QBarSet*> sets = dialog.Bars->barSets();
    // The two sets are stacked, and each has a value for each of the 20 domains. A domain has its
    // count in one set and 0 in the other, so its bar shows a single colour.
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0]->label(), QStringLiteral("常见邮箱域名"));
    EXPECT_EQ(sets[0]->color(), kCommonDomainColor);
    EXPECT_EQ(sets[1]->label(), QStringLiteral("其他域名"));
    EXPECT_EQ(sets[1]->color(), kOtherDomainColor);
    ASSERT_EQ(sets[0]->count(), 20);
    ASSERT_EQ(sets[1]->count(), 20);
    // The counts run from the top down, in step with topDown.
    const qreal lines[] = {9, 7, 7, 3, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(topDown[i].toStdString());
        // Turns a rank into a position on the axis: rank 0 is bar 19 at the top, rank 19 is bar 0
        // at the bottom.
        const int bar = 19 - i;
        // The two most frequent domains are the ones in the memo. The third, example.org, also has
        // 7 lines but is not listed there, so its count belongs to the other set.
        const bool common = i < 2;
        EXPECT_EQ(sets[0]->at(bar), common ? lines[i] : 0);
        EXPECT_EQ(sets[1]->at(bar), common ? 0 : lines[i]);
    }

    ASSERT_EQ(dialog.BarLabels.size(), 20u);
    // The labels run from the top down, unlike the values in the bar sets. The share is of all 53
    // lines: 9 of them are 17.0%.
    EXPECT_EQ(dialog.BarLabels[0]->text(), QStringLiteral("9（17.0%）"));
    EXPECT_EQ(dialog.BarLabels[1]->text(), QStringLiteral("7（13.2%）"));
    EXPECT_EQ(dialog.BarLabels[19]->text(), QStringLiteral("1（1.9%）"));
    // Each label stands right of the end of its bar, level with it, and within the plot.
    const QRectF plot = dialog.Chart->plotArea();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // The point with the count as x and the bar position as y is the middle of the bar's end.
        // It is mapped to chart coordinates, and the label's rectangle to those of its parent, so
        // that the two can be compared.
        const QPointF end = dialog.Chart->mapToPosition(QPointF(lines[i], 19 - i), dialog.Bars);
        const QRectF label = dialog.BarLabels[static_cast<std::size_t>(i)]->mapRectToParent(
            dialog.BarLabels[static_cast<std::size_t>(i)]->boundingRect());
        EXPECT_GT(label.left(), end.x());
        EXPECT_NEAR(label.center().y(), end.y(), 1.0);
        EXPECT_LE(label.right(), plot.right());
    }
}

TEST(DomainStats, TheChartImageShowsBothColours) {
    StatsRun run(TrickyList());
    ASSERT_NE(run.dialog, nullptr);
    const std::string png = run.dir.File("chart.png");
    run.shown.chooser->answers = {Q(png)};
    QTest::mouseClick(run.dialog->SavePngButton, Qt::LeftButton);
    EXPECT_TRUE(run.shown.errors.shown.empty());
    EXPECT_EQ(run.shown.log.back(), QStringLiteral("dialog 统计图另存为"));
    QImage saved;
    ASSERT_TRUE(saved.load(Q(png), "PNG"));
    // The image is saved in device pixels: on a screen with a ratio of 2, a view 600 wide gives an
    // image 1200 wide.
    EXPECT_EQ(saved.size(), run.dialog->ChartView->size() * run.dialog->devicePixelRatio());
    int common = 0, other = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            // The mask drops the alpha byte, so the comparison covers red, green and blue alone.
            // Pixels that blend into the background at an edge match neither colour and are not
            // counted.
            const QRgb pixel = saved.pixel(x, y) & 0xFFFFFF;
            common += pixel == (kCommonDomainColor.rgb() & 0xFFFFFF);
            other += pixel == (kOtherDomainColor.rgb() & 0xFFFFFF);
        }
    }
    // A threshold instead of an exact number, since the area of the bars depends on the size of
    // the window and its fonts.
    EXPECT_GT(common, 100);
    EXPECT_GT(other, 100);
}

TEST(DomainStats, TheTableSortsByEachColumnAndCopiesAsShown) {
    StatsRun run(
        "a@b.example\na@b.example\na@qq.com\na@c.example\na@c.example\na@c.example\na@a.example\n"
        "a@163.com\na@163.com\n");
    ASSERT_NE(run.dialog, nullptr);
    DomainStatsDialog& dialog = *run.dialog;
    QTableView& table = *dialog.Table;
    EXPECT_TRUE(table.isSortingEnabled());
    const auto domains = [&] {
        QStringList shown;
        for (int row = 0; row < dialog.Model->rowCount(); ++row) {
            shown << dialog.Model->data(dialog.Model->index(row, DomainTableModel::DomainColumn)).toString();
        }
        return shown.join(QLatin1Char(' '));
    };
    EXPECT_EQ(domains(), QStringLiteral("c.example 163.com b.example a.example qq.com"));
    struct Row {
        int column;
        Qt::SortOrder order;
        const char* shown;
    };
    const Row rows[] = {
        {DomainTableModel::DomainColumn, Qt::AscendingOrder, "163.com a.example b.example c.example qq.com"},
        {DomainTableModel::DomainColumn, Qt::DescendingOrder, "qq.com c.example b.example a.example 163.com"},
        {DomainTableModel::LinesColumn, Qt::AscendingOrder, "a.example qq.com 163.com b.example c.example"},
        {DomainTableModel::LinesColumn, Qt::DescendingOrder, "c.example 163.com b.example a.example qq.com"},
        {DomainTableModel::ShareColumn, Qt::AscendingOrder, "a.example qq.com 163.com b.example c.example"},
        {DomainTableModel::CommonColumn, Qt::AscendingOrder, "c.example b.example a.example 163.com qq.com"},
        {DomainTableModel::CommonColumn, Qt::DescendingOrder, "163.com qq.com c.example b.example a.example"},
        {DomainTableModel::KindColumn, Qt::AscendingOrder, "163.com qq.com c.example b.example a.example"},
        {DomainTableModel::KindColumn, Qt::DescendingOrder, "c.example b.example a.example 163.com qq.com"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.column) + (row.order == Qt::AscendingOrder ? " up" : " down"));
        table.sortByColumn(row.column, row.order);
        EXPECT_EQ(domains(), QString::fromUtf8(row.shown));
    }

    // A click on a heading sorts by it, as the heading shows.
    table.sortByColumn(DomainTableModel::LinesColumn, Qt::DescendingOrder);
    QHeaderView* heading = table.horizontalHeader();
    const QPoint domainHeading(heading->sectionViewportPosition(DomainTableModel::DomainColumn) + 5, 5);
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, domainHeading);
    EXPECT_EQ(heading->sortIndicatorSection(), DomainTableModel::DomainColumn);
    const QString firstClick = domains();
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, domainHeading);
    EXPECT_NE(domains(), firstClick);
    EXPECT_EQ(QStringList({firstClick, domains()}).join(QLatin1Char('|')),
              heading->sortIndicatorOrder() == Qt::DescendingOrder
                  ? QStringLiteral("163.com a.example b.example c.example qq.com|"
                                   "qq.com c.example b.example a.example 163.com")
                  : QStringLiteral("qq.com c.example b.example a.example 163.com|"
                                   "163.com a.example b.example c.example qq.com"));

    table.sortByColumn(DomainTableModel::DomainColumn, Qt::AscendingOrder);
    const QString expected = QStringLiteral(
        "域名\t行数\t占比\t常见域名\t类型\n"
        "163.com\t2\t22.2%\t是\t常见邮箱\n"
        "a.example\t1\t11.1%\t否\t其他\n"
        "b.example\t2\t22.2%\t否\t其他\n"
        "c.example\t3\t33.3%\t否\t其他\n"
        "qq.com\t1\t11.1%\t是\t常见邮箱\n");
    EXPECT_EQ(dialog.TableText(), expected);
    QApplication::clipboard()->clear();
    QTest::mouseClick(dialog.CopyButton, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST(DomainStats, ReadsTheCommonDomainsAsTheMemoStandsWhenChosen) {
    // Case differs within the list and again in the memo. The first two lines must still fall
    // together as example.org and match the memo's entry. The given memo replaces the default one,
    // so qq.com is not common here.
    StatsRun run("a@Example.ORG\nb@example.org\nc@qq.com\n", QStringLiteral("EXAMPLE.org\n"));
    ASSERT_NE(run.dialog, nullptr);
    const DomainStats& stats = run.dialog->Stats();
    ASSERT_EQ(stats.rows.size(), 2u);
    EXPECT_EQ(stats.rows[0].domain, "example.org");
    EXPECT_TRUE(stats.rows[0].common);
    EXPECT_FALSE(stats.rows[1].common);
    // This counts lines, not domains: one common domain with two lines gives 2.
    EXPECT_EQ(stats.inCommon, 2);
}

TEST(DomainStats, SavesChangeNothingWhenCancelledOrRefused) {
    StatsRun run("a@qq.com\n");
    ASSERT_NE(run.dialog, nullptr);
    const std::string csv = run.dir.File("old.csv");
    WriteBytes(csv, "old\n");
    run.shown.chooser->answers = {ScriptedChooser::kCancel, ScriptedChooser::kCancel};
    QTest::mouseClick(run.dialog->SaveCsvButton, Qt::LeftButton);
    QTest::mouseClick(run.dialog->SavePngButton, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(csv), "old\n");

    struct Row {
        QPushButton* button;
        std::string file;
        std::string message;  // "" for none
    };
    const Row rows[] = {
        {run.dialog->SaveCsvButton, run.dir.File("no/table.csv"),
         "找不到输出文件“table.csv”所在的文件夹“…”。\nInvalid filename."},
        {run.dialog->SavePngButton, run.dir.File("no/chart.png"),
         "找不到输出文件“chart.png”所在的文件夹“…”。\nInvalid filename."},
        {run.dialog->SaveCsvButton, run.input, ""},  // the list itself may be replaced: it is closed
        {run.dialog->SaveCsvButton, "/dev/full",
         std::string("磁盘已满：无法写入输出文件“full”。\n") + testing::kDiskFullDetail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        run.shown.errors.shown.clear();
        run.shown.chooser->answers = {Q(row.file)};
        QTest::mouseClick(row.button, Qt::LeftButton);
        if (row.message.empty()) {
            EXPECT_TRUE(run.shown.errors.shown.empty());
            continue;
        }
        ASSERT_EQ(run.shown.errors.shown.size(), 1u);
        // "…" stands for the folder "no" in the run's folder.
        EXPECT_EQ(run.shown.errors.shown[0].text,
                  Q(row.message).replace(QStringLiteral("…"), testing::Native(run.dir.File("no"))) + QLatin1Char('\n') +
                      Q(row.file));
        EXPECT_FALSE(Exists(run.dir.File("no")));
    }
    EXPECT_EQ(ReadBytes(run.input), "domain,lines,kind\nqq.com,1,common\n");
    EXPECT_TRUE(run.dialog->isVisible());
}

// A cancel leaves its stop request until the next command starts, and the dialog stays open
// meanwhile: its saves write what is in memory and must not take that request for their own.
TEST(DomainStats, SavesAfterACancelledCommand) {
    StatsRun run("a@qq.com\n");
    ASSERT_NE(run.dialog, nullptr);
    quillmere::RequestStop(SIGINT);
    const std::string csv = run.dir.File("table.csv");
    const std::string png = run.dir.File("chart.png");
    run.shown.chooser->answers = {Q(csv), Q(png)};
    QTest::mouseClick(run.dialog->SaveCsvButton, Qt::LeftButton);
    QTest::mouseClick(run.dialog->SavePngButton, Qt::LeftButton);
    quillmere::ClearStopRequest();
    EXPECT_TRUE(run.shown.errors.shown.empty());
    EXPECT_EQ(ReadBytes(csv), "domain,lines,kind\nqq.com,1,common\n");
    EXPECT_EQ(ReadBytes(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(DomainStats, ListsWithFewOrNoDomainsAndANewRunReplacesTheDialog) {
    StatsRun run("no address\n\n");
    ASSERT_NE(run.dialog, nullptr);
    QPointer<DomainStatsDialog> first = run.dialog;
    EXPECT_EQ(run.dialog->Chart->title(), QStringLiteral("没有含域名的行"));
    EXPECT_TRUE(run.dialog->BarLabels.empty());
    EXPECT_EQ(run.dialog->Model->rowCount(), 0);
    EXPECT_EQ(run.dialog->TableText(), QStringLiteral("域名\t行数\t占比\t常见域名\t类型\n"));

    WriteBytes(run.input, "a@qq.com\nb@example.org\nc@qq.com\n");
    run.shown.chooser->answers = {ScriptedChooser::kOffered};
    run.shown.choose("StatsAction");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    DomainStatsDialog* second = run.shown.form.StatsDialog();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Chart->title(), QStringLiteral("行数最多的 2 个域名"));
    ASSERT_EQ(second->BarLabels.size(), 2u);
    EXPECT_EQ(second->BarLabels[0]->text(), QStringLiteral("2（66.7%）"));
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(run.shown.form.StatsDialog(), nullptr);
}

// Statistics read the whole list: a Ctrl-Z inside it is an ordinary byte, and nothing is
// left unread to warn of.
TEST(DomainStats, CountsPastACtrlZInsideTheList) {
    StatsRun run(
        "a@qq.com\r\n\x1A"
        "b@qq.com\r\n");
    ASSERT_NE(run.dialog, nullptr);
    EXPECT_EQ(run.dialog->Stats().total, 2);
    EXPECT_TRUE(run.shown.errors.shown.empty());
}

}  // namespace
}  // namespace mirevant
