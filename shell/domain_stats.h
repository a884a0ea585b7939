// The statistics of a list's domains as the window shows them (域名统计): a horizontal bar
// chart of the most frequent domains with the count and share on each bar (common mailbox
// domains in a colour of their own), the totals, a table of every domain that sorts by each
// column, and buttons to copy the table and to save it as CSV or the chart as PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QDialog>
#include <QImage>

#include "processing/commands/address_kinds.h"
#include "processing/commands/list_toolkit.h"
#include "shell/file_dialogs.h"

class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QHorizontalStackedBarSeries;
class QLabel;
class QPushButton;
class QTableView;

namespace mirevant {

// One domain of a list and its lines.
struct DomainRow {
    std::string domain;  // as the keys hold it: A-Z made a-z, other bytes as read
    std::int64_t lines = 0;
    bool common = false;  // one of the common mailbox domains
    quillmere::DomainKind kind = quillmere::DomainKind::Other;
};

// What the dialog shows, made from the counts of `quillmere::CountDomains`.
struct DomainStats {
    std::int64_t total = 0;           // lines read
    std::int64_t withoutAddress = 0;  // lines without a domain
    std::int64_t inCommon = 0;        // lines of common mailbox domains
    std::vector<DomainRow> rows;      // most lines first, ties in byte order
};

// The statistics of `counts`, a domain counted as common when it equals an entry of
// `commonDomains` with A-Z made a-z, and each domain's kind (as the command line's `stats` tells them).
DomainStats MakeDomainStats(const quillmere::DomainCounts& counts, const std::vector<std::string>& commonDomains);

// A domain's bytes as shown: UTF-8 decoded; a control byte, a byte that is no part of valid
// UTF-8, and "\" itself shown as an escape (\x1b, \xb5, \\), so that no two domains look alike.
QString DomainText(std::string_view domain);

// The CSV that `quillmere stats --csv` prints for the same list, byte for byte (the core's
// `StatsCsv` of the counts the statistics were made from).
std::string DomainStatsCsv(const DomainStats& stats);

// How many domains the chart shows.
inline constexpr int kChartedDomains = 20;
// The colours of the bars of common mailbox domains and of the others.
inline const QColor kCommonDomainColor{0x2f, 0x6f, 0xbf};
inline const QColor kOtherDomainColor{0xe8, 0x8a, 0x2c};

// The table of every domain: 域名, 行数, 占比, 常见域名, 类型 (the kind of domain). Sorting by a column keeps the
// list's own order (most lines first, ties in byte order) among equal values.
class DomainTableModel : public QAbstractTableModel {
public:
    enum Column { DomainColumn, LinesColumn, ShareColumn, CommonColumn, KindColumn, ColumnCount };

    // `stats` must outlive the model.
    explicit DomainTableModel(const DomainStats& stats, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The domain shown in row `row`.
    const DomainRow& RowAt(int row) const;
    // The text of a cell as the table shows it.
    QString CellText(int row, int column) const;

private:
    const DomainStats& m_stats;
    std::vector<std::size_t> m_order;  // the rows of `m_stats` in the order shown
};

// The 域名统计 dialog. It is no modal dialog: the window stays usable beside it.
class DomainStatsDialog : public QDialog {
public:
    // Runs a file dialog of the main window and gives false when it was cancelled; the chosen
    // name is then in the dialog's `fileName`.
    using ChooseFile = std::function<bool(FileDialog&)>;

    // `listName` is the list's full path; `csvDialog` and `pngDialog` ask where the table and
    // the chart are saved, and remember the names chosen in them. Both must outlive the dialog.
    DomainStatsDialog(DomainStats stats, const QString& listName, ChooseFile choose, FileDialog& csvDialog,
                      FileDialog& pngDialog, QWidget* parent);
    DomainStatsDialog(const DomainStatsDialog&) = delete;
    DomainStatsDialog& operator=(const DomainStatsDialog&) = delete;

    const DomainStats& Stats() const { return m_stats; }

    // Controls.
    QChart* Chart;
    QChartView* ChartView;
    QHorizontalStackedBarSeries* Bars;  // two bar sets: the common domains', then the others'
    // The text at the end of each bar ("40211（33.9%）"), for the most frequent domain first.
    std::vector<QGraphicsSimpleTextItem*> BarLabels;
    QLabel* Totals;
    QTableView* Table;
    DomainTableModel* Model;
    QPushButton* CopyButton;
    QPushButton* SaveCsvButton;
    QPushButton* SavePngButton;
    QPushButton* CloseButton;

    // The table as it is sorted now, as tab-separated lines, its heading first: what 复制表格
    // puts on the clipboard.
    QString TableText() const;
    // The chart as it is shown, as 保存图表 saves it.
    QImage ChartImage() const;

    // The buttons' handlers. A save asks for the file name first; its file changes only when it
    // is written whole. They throw what the writing throws.
    void CopyTable();
    void SaveCsv();
    void SavePng();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The steps of making the dialog, in the order the constructor takes them.
    void MakeChart();
    QHorizontalStackedBarSeries* MakeBars(std::size_t charted) const;
    void AddAxes(std::size_t charted);
    void MakeTotals(const QString& listName);
    void MakeTable();
    void MakeButtons();
    void LayOut();
    void PlaceBarLabels();

    DomainStats m_stats;
    ChooseFile m_choose;
    FileDialog& m_csvDialog;
    FileDialog& m_pngDialog;
};

}  // namespace mirevant
