/*
 * Turns per-domain line counts into a dialog with a chart, a sortable table, totals and export
 * buttons. The counts become one DomainStats, which the dialog owns and then only reads; the
 * chart, the table model and the CSV all draw on it. The rows must arrive with the most lines
 * first, since the chart takes its bars and its axis range from the front of the list. Sorting the
 * table rearranges only the model's index list, so the chart and the saved CSV keep the original
 * order while copied text follows the sort. Both kinds of saved file end in one routine that
 * commits its output only after the last byte is written.
 */
#include "shell/domain_stats.h"

#include <unistd.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLegend>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include "processing/files/output_set.h"
#include "processing/platform/errors.h"
#include "processing/text/primitives.h"
#include "shell/application.h"
#include "shell/error_report.h"

namespace mirevant {

namespace {

// Room right of the longest bar for its label, as a share of the longest bar.
constexpr double kLabelRoom = 0.35;
constexpr int kLabelGap = 4;          // pixels between a bar's end and its label
constexpr int kLongestCategory = 32;  // characters of a domain shown beside its bar
// Fits a screen of 1024 x 768: the chart left, the table right of it.
constexpr int kDialogWidth = 1000;
constexpr int kDialogHeight = 700;

// The size is set in pixels, so that row heights and the fixed column widths stay in proportion to
// the text whatever size the application font has.
QFont DialogFont() {
    QFont font = WithCjkFallbacks(QApplication::font(), {});
    font.setPixelSize(12);
    return font;
}

// The length of the UTF-8 sequence starting at `text[at]`, or 0 when none is there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    // The caller must pass an `at` inside the text, because the lead byte is read before any
    // length check. The cast matters where plain char is signed: 0xC3 would otherwise be negative
    // and fail every range test.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // `low` and `high` bound the second byte only; later bytes always range over 0x80 to 0xBF. The
    // narrower bounds refuse overlong forms and values above U+10FFFF: E0 80 80 gives 0 because
    // 0x80 is below 0xA0, while C3 A9 gives 2.
    unsigned int low = 0x80;
    unsigned int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // from reading past the view.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// The text of a bar's category: the domain, cut to a length that fits beside the chart. A
// category names one bar only, so a cut text that another bar has already gets its rank.
QStringList CategoryTexts(const std::vector<DomainRow>& rows, std::size_t count) {
    QStringList texts;
    std::unordered_set<QString> taken;
    for (std::size_t i = 0; i < count; ++i) {
        QString text = DomainText(rows[i].domain);
        // The length is that of the shown text, in which an escaped byte takes four characters. A
        // text of 40 characters keeps its first 31 and gains an ellipsis, 32 in all.
        if (text.size() > kLongestCategory) {
            text = text.left(kLongestCategory - 1) + QChar(0x2026);
        }
        // QBarCategoryAxis drops duplicate categories, which would shift the bars against their
        // names. If the seventh row is cut to a text already taken, it becomes that text followed
        // by " #7"; the suffix may take it past the usual limit.
        if (!taken.insert(text).second) {
            text += QStringLiteral(" #%1").arg(i + 1);
            taken.insert(text);
        }
        texts << text;
    }
    return texts;
}

QString BarLabelText(const DomainRow& row, std::int64_t total) {
    return QStringLiteral("%1（%2）").arg(row.lines).arg(ShareText(row.lines, total));
}

}  // namespace

// Only the entries of `commonDomains` are lower-cased here; the domains in `counts` are compared
// as they come and so must be lower-case already. The set also makes repeated entries harmless, as
// each row's lines are added to `inCommon` once at most. The row order of `counts` is kept, not
// established here.
DomainStats MakeDomainStats(const quillmere::DomainCounts& counts, const std::vector<std::string>& commonDomains) {
    std::unordered_set<std::string> common;
    for (const std::string& entry : commonDomains) {
        common.insert(quillmere::LowerAscii(entry));
    }
    DomainStats stats;
    stats.total = counts.total;
    stats.withoutAddress = counts.withoutAddress;
    stats.rows.reserve(counts.domains.size());
    for (const auto& [domain, lines] : counts.domains) {
        const bool isCommon = common.count(domain) != 0;
        stats.rows.push_back({domain, lines, isCommon});
        stats.inCommon += isCommon ? lines : 0;
    }
    return stats;
}

// Walks the bytes once, and each branch advances by exactly what it consumed. Only one byte is
// escaped when a sequence is invalid, so decoding resumes at the very next byte: the bytes 61 b5
// 62 come out as a\xb5b.
QString DomainText(std::string_view domain) {
    QString text;
    text.reserve(static_cast<qsizetype>(domain.size()));
    std::size_t at = 0;
    while (at < domain.size()) {
        const auto byte = static_cast<unsigned char>(domain[at]);
        // The backslash is doubled so that a domain that literally contains the four characters
        // \x1b differs from one holding the control byte 0x1b.
        if (byte == '\\') {
            text += QStringLiteral("\\\\");
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {  // NOLINT(bugprone-branch-clone): escaped like non-UTF-8 bytes
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
            ++at;
        } else if (byte < 0x80) {
            text += QLatin1Char(static_cast<char>(byte));
            ++at;
        } else if (const std::size_t length = Utf8SequenceLength(domain, at); length != 0) {
            text += QString::fromUtf8(domain.data() + at, static_cast<qsizetype>(length));
            at += length;
        } else {
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
            ++at;
        }
    }
    return text;
}

// A `whole` of zero gives "0.0%" instead of a division by zero, which is what an empty list needs.
// Otherwise one decimal is kept: 1 of 3 gives "33.3%".
QString ShareText(std::int64_t part, std::int64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%",
                  whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return QString::fromLatin1(text);
}

// Writes the raw domain bytes, not the escaped form of DomainText, and follows the order of
// `stats.rows`.
std::string DomainStatsCsv(const DomainStats& stats) {
    std::string csv = "domain,lines\n";
    for (const DomainRow& row : stats.rows) {
        // A field is quoted only when it holds a comma, a quote or a line break, and quotes inside
        // it are doubled: a"b is written as "a""b".
        if (row.domain.find_first_of(",\"\r\n") == std::string::npos) {
            csv += row.domain;
        } else {
            csv += '"';
            for (const char c : row.domain) {
                csv += c;
                if (c == '"') {
                    csv += '"';
                }
            }
            csv += '"';
        }
        csv += ',';
        csv += std::to_string(row.lines);
        csv += '\n';
    }
    return csv;
}

// Starts with the identity order, so row n shows `m_stats.rows[n]` until the first sort. The model
// keeps a reference and sizes `m_order` once, so the number of rows must not change afterwards.
DomainTableModel::DomainTableModel(const DomainStats& stats, QObject* parent)
    : QAbstractTableModel(parent), m_stats(stats), m_order(stats.rows.size()) {
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        m_order[i] = i;
    }
}

// A valid parent means a cell, and cells in a flat table have no children, hence 0.
int DomainTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int DomainTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// `row` is a position on screen and passes through `m_order` to reach the domain. `at` throws
// std::out_of_range for a row outside the table, including a negative one, which the cast turns
// into a huge number.
const DomainRow& DomainTableModel::RowAt(int row) const {
    return m_stats.rows[m_order.at(static_cast<std::size_t>(row))];
}

QString DomainTableModel::CellText(int row, int column) const {
    const DomainRow& domain = RowAt(row);
    switch (column) {
        case DomainColumn:
            return DomainText(domain.domain);
        case LinesColumn:
            return QString::number(domain.lines);
        case ShareColumn:
            return ShareText(domain.lines, m_stats.total);
        case CommonColumn:
            return domain.common ? QStringLiteral("是") : QStringLiteral("否");
        default:
            return {};
    }
}

QVariant DomainTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return CellText(index.row(), index.column());
        case Qt::ToolTipRole:
            // The domain column can be narrower than its text, so the tooltip repeats the text in
            // full.
            return index.column() == DomainColumn ? CellText(index.row(), DomainColumn) : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == LinesColumn || index.column() == ShareColumn
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            return index.column() == CommonColumn && RowAt(index.row()).common ? QVariant(kCommonDomainColor)
                                                                               : QVariant();
        default:
            return {};
    }
}

QVariant DomainTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case DomainColumn:
            return QStringLiteral("域名");
        case LinesColumn:
            return QStringLiteral("行数");
        case ShareColumn:
            return QStringLiteral("占比");
        case CommonColumn:
            return QStringLiteral("常见域名");
        default:
            return {};
    }
}

void DomainTableModel::sort(int column, Qt::SortOrder order) {
    const auto& rows = m_stats.rows;
    // "a comes before b" for the ascending order; a stable sort keeps the list's own order
    // among equal values, in either direction.
    std::function<bool(std::size_t, std::size_t)> less;
    switch (column) {
        case DomainColumn:
            less = [&rows](std::size_t a, std::size_t b) { return rows[a].domain < rows[b].domain; };
            break;
        case LinesColumn:
        case ShareColumn:
            // The share is the line count over one common total, so both columns sort alike.
            // Comparing the numbers puts 9 before 10, which comparing the cell texts would not.
            less = [&rows](std::size_t a, std::size_t b) { return rows[a].lines < rows[b].lines; };
            break;
        case CommonColumn:
            less = [&rows](std::size_t a, std::size_t b) { return !rows[a].common && rows[b].common; };
            break;
        default:
            // An unknown column, such as the -1 Qt passes for no sorting, leaves before the first
            // signal, so that layoutAboutToBeChanged is always followed by layoutChanged.
            return;
    }
    // This signal must come before `m_order` changes: views turn their selection and current cell
    // into persistent indexes on it, and those are read just below.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> shownBefore;
    for (const QModelIndex& index : before) {
        // Remembers which domain each persistent index points at, since its row number means
        // nothing once the order has changed.
        shownBefore.push_back(m_order[static_cast<std::size_t>(index.row())]);
    }
    // Goes back to the list's own order first; otherwise the stable sort would keep the order of
    // the previous sort among equal values.
    std::sort(m_order.begin(), m_order.end());
    if (order == Qt::AscendingOrder) {
        std::stable_sort(m_order.begin(), m_order.end(), less);
    } else {
        // Descending swaps the arguments rather than reversing the result, which would also
        // reverse ties. With line counts 5, 3, 5 the order becomes 0, 2, 1, and ascending gives 1,
        // 0, 2.
        std::stable_sort(m_order.begin(), m_order.end(), [&less](std::size_t a, std::size_t b) { return less(b, a); });
    }
    // The inverse of `m_order`, from domain to its new row. For an order of 1, 0, 2, `rowOf[1]` is
    // 0 and `rowOf[0]` is 1.
    std::vector<std::size_t> rowOf(m_order.size());
    for (std::size_t row = 0; row < m_order.size(); ++row) {
        rowOf[m_order[row]] = row;
    }
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Pairs each old index with the new row of the same domain and its old column, so that a
        // selected domain stays selected wherever it moves.
        after << index(static_cast<int>(rowOf[shownBefore[static_cast<std::size_t>(i)]]), before[i].column());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

DomainStatsDialog::DomainStatsDialog(DomainStats stats, const QString& listName, ChooseFile choose,
                                     FileDialog& csvDialog, FileDialog& pngDialog, QWidget* parent)
    : QDialog(parent),
      m_stats(std::move(stats)),
      m_choose(std::move(choose)),
      m_csvDialog(csvDialog),
      m_pngDialog(pngDialog) {
    setWindowTitle(QStringLiteral("域名统计"));
    setFont(DialogFont());
    setSizeGripEnabled(true);
    resize(kDialogWidth, kDialogHeight);

    // The chart: the most frequent domain at the top. Each domain has a bar in one of two
    // stacked sets, the other set's value there being 0, so that its colour tells the kind.
    const std::size_t charted = std::min<std::size_t>(kChartedDomains, m_stats.rows.size());
    auto* common = new QBarSet(QStringLiteral("常见邮箱域名"));
    auto* other = new QBarSet(QStringLiteral("其他域名"));
    common->setColor(kCommonDomainColor);
    common->setBorderColor(kCommonDomainColor.darker(120));
    other->setColor(kOtherDomainColor);
    other->setBorderColor(kOtherDomainColor.darker(120));
    const QStringList texts = CategoryTexts(m_stats.rows, charted);
    QStringList categories;
    // Runs backwards because the category axis counts from the bottom: with 20 bars, `rows[0]` is
    // appended last and becomes category 19. Both sets and the categories must grow together, one
    // entry a row, since they are matched by position.
    for (std::size_t i = charted; i-- > 0;) {
        const DomainRow& row = m_stats.rows[i];
        common->append(row.common ? static_cast<qreal>(row.lines) : 0.0);
        other->append(row.common ? 0.0 : static_cast<qreal>(row.lines));
        categories << texts[static_cast<qsizetype>(i)];
    }
    Bars = new QHorizontalStackedBarSeries;
    Bars->append(common);
    Bars->append(other);
    Bars->setBarWidth(0.7);

    Chart = new QChart;
    // Without animation the bars have their final length at once, so they agree with the
    // separately placed labels and with an image taken at any moment.
    Chart->setAnimationOptions(QChart::NoAnimation);
    Chart->setTitle(charted == 0 ? QStringLiteral("没有含域名的行")
                                 : QStringLiteral("行数最多的 %1 个域名").arg(charted));
    QFont titleFont = DialogFont();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    Chart->setTitleFont(titleFont);
    Chart->legend()->setFont(DialogFont());
    Chart->legend()->setAlignment(Qt::AlignBottom);
    Chart->addSeries(Bars);
    auto* domainAxis = new QBarCategoryAxis;
    domainAxis->append(categories);
    domainAxis->setLabelsFont(DialogFont());
    domainAxis->setGridLineVisible(false);
    domainAxis->setTruncateLabels(false);  // the axis takes the room its domains need
    Chart->addAxis(domainAxis, Qt::AlignLeft);
    // A series can be attached only to an axis of its own chart, so addSeries and addAxis both
    // have to come first.
    Bars->attachAxis(domainAxis);
    auto* linesAxis = new QValueAxis;
    const std::int64_t most = charted == 0 ? 0 : m_stats.rows.front().lines;
    // The longest bar leaves room for its label: 200 lines give an upper end of 270 before it is
    // rounded to nice numbers. The floor of 1.0 keeps the range from collapsing when there are no
    // rows.
    linesAxis->setRange(0, std::max(1.0, static_cast<double>(most) * (1 + kLabelRoom)));
    linesAxis->applyNiceNumbers();
    linesAxis->setLabelFormat(QStringLiteral("%.0f"));
    linesAxis->setLabelsFont(DialogFont());
    linesAxis->setTitleText(QStringLiteral("行数"));
    linesAxis->setTitleFont(DialogFont());
    Chart->addAxis(linesAxis, Qt::AlignBottom);
    Bars->attachAxis(linesAxis);
    for (std::size_t i = 0; i < charted; ++i) {
        // The chart is the label's parent item, so it deletes the label, and label positions are
        // in the chart's coordinates, the ones mapToPosition returns.
        auto* label = new QGraphicsSimpleTextItem(BarLabelText(m_stats.rows[i], m_stats.total), Chart);
        label->setFont(DialogFont());
        label->setZValue(10);
        BarLabels.push_back(label);
    }
    // The plot area also moves without a resize of the dialog, for example when the splitter is
    // dragged, and the labels do not follow the bars by themselves.
    connect(Chart, &QChart::plotAreaChanged, this, [this] { PlaceBarLabels(); });

    // The view takes ownership of the chart, which was created without a parent.
    ChartView = new QChartView(Chart, this);
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setMinimumSize(480, 440);

    Totals = new QLabel(this);
    Totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Totals->setWordWrap(true);
    Totals->setText(
        QStringLiteral("名单：%1\n总行数：%2　　没有地址的行：%3　　不同域名：%4　　常见邮箱域名的行：%5（%6）")
            .arg(listName)
            .arg(m_stats.total)
            .arg(m_stats.withoutAddress)
            .arg(m_stats.rows.size())
            .arg(m_stats.inCommon)
            .arg(ShareText(m_stats.inCommon, m_stats.total)));

    // The model refers to the dialog's own `m_stats`, not to the constructor's parameter, which
    // has been moved from and ends with the call.
    Model = new DomainTableModel(m_stats, this);
    Table = new QTableView(this);
    Table->setModel(Model);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setAlternatingRowColors(true);
    Table->setWordWrap(false);
    Table->verticalHeader()->hide();
    // The hidden vertical header still decides the row height.
    Table->verticalHeader()->setDefaultSectionSize(QFontMetrics(DialogFont()).height() + 6);
    // The domains take the width the numbers leave.
    Table->horizontalHeader()->setSectionResizeMode(DomainTableModel::DomainColumn, QHeaderView::Stretch);
    Table->setColumnWidth(DomainTableModel::LinesColumn, 64);
    Table->setColumnWidth(DomainTableModel::ShareColumn, 56);
    Table->setColumnWidth(DomainTableModel::CommonColumn, 64);
    // Shown as the list comes: most lines first. A click on a heading sorts by that column.
    Table->horizontalHeader()->setSortIndicator(DomainTableModel::LinesColumn, Qt::DescendingOrder);
    // Enabling sorting sorts at once by the current indicator, so the indicator has to be set
    // before this line. Descending by lines leaves a list that already has that order unchanged.
    Table->setSortingEnabled(true);

    CopyButton = new QPushButton(QStringLiteral("复制表格(&C)"), this);
    CopyButton->setToolTip(QStringLiteral("把表格按现在的排序复制到剪贴板（以制表符分隔）"));
    SaveCsvButton = new QPushButton(QStringLiteral("保存表格(&S)…"), this);
    SaveCsvButton->setToolTip(QStringLiteral("把全部域名及其行数存为 CSV 文件（与 quillmere stats --csv 相同）"));
    SavePngButton = new QPushButton(QStringLiteral("保存图表(&P)…"), this);
    SavePngButton->setToolTip(QStringLiteral("把图表存为 PNG 图片"));
    CloseButton = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* button : {CopyButton, SaveCsvButton, SavePngButton, CloseButton}) {
        // Push buttons in a QDialog are auto-default, so without this the Enter key could press
        // one of them, for instance while the table has the focus.
        button->setAutoDefault(false);
    }
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyTable(); });
    // The two saves can throw from WriteWholeFile, so they run inside Guarded; copying writes no
    // file and is called directly.
    connect(SaveCsvButton, &QPushButton::clicked, this, [this] { Guarded([this] { SaveCsv(); }); });
    connect(SavePngButton, &QPushButton::clicked, this, [this] { Guarded([this] { SavePng(); }); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CopyButton);
    buttons->addWidget(SaveCsvButton);
    buttons->addWidget(SavePngButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    // The chart and the table side by side; the user can move the line between them.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(ChartView);
    splitter->addWidget(Table);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({600, 380});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(Totals);
    layout->addLayout(buttons);
}

// Maps each bar's end from chart values to pixels and centres the label on it vertically. The
// category is `charted - 1 - i`, undoing the reversed order in which the bars were appended.
// Before the chart is built `BarLabels` is empty, so the loop touches neither `Chart` nor `Bars`.
void DomainStatsDialog::PlaceBarLabels() {
    const std::size_t charted = BarLabels.size();
    for (std::size_t i = 0; i < charted; ++i) {
        // Category 0 is the lowest bar: the least frequent of those charted.
        const QPointF end = Chart->mapToPosition(
            QPointF(static_cast<qreal>(m_stats.rows[i].lines), static_cast<qreal>(charted - 1 - i)), Bars);
        QGraphicsSimpleTextItem* label = BarLabels[i];
        label->setPos(end.x() + kLabelGap, end.y() - label->boundingRect().height() / 2);
    }
}

void DomainStatsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceBarLabels();
}

void DomainStatsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PlaceBarLabels();
}

// Reads through the model, so rows come in the current sort order and domains in their escaped
// form. A tab or line break inside a domain is thus written as \x09 or \x0a and cannot split a
// cell or a line.
QString DomainStatsDialog::TableText() const {
    QString text;
    const QString tab = QStringLiteral("\t");
    for (int column = 0; column < DomainTableModel::ColumnCount; ++column) {
        text += Model->headerData(column, Qt::Horizontal).toString();
        text += column + 1 < DomainTableModel::ColumnCount ? tab : QStringLiteral("\n");
    }
    for (int row = 0; row < Model->rowCount(); ++row) {
        for (int column = 0; column < DomainTableModel::ColumnCount; ++column) {
            text += Model->CellText(row, column);
            text += column + 1 < DomainTableModel::ColumnCount ? tab : QStringLiteral("\n");
        }
    }
    return text;
}

// Grabs the view as a widget, so the picture's size follows the current size of the chart area.
QImage DomainStatsDialog::ChartImage() const {
    return ChartView->grab().toImage();
}

void DomainStatsDialog::CopyTable() {
    QApplication::clipboard()->setText(TableText());
}

// Saves from `m_stats` rather than the model, so the file does not depend on how the table is
// sorted. A cancelled file dialog leaves everything untouched.
void DomainStatsDialog::SaveCsv() {
    if (!m_choose(m_csvDialog)) {
        return;
    }
    WriteWholeFile(QFile::encodeName(m_csvDialog.fileName).toStdString(), DomainStatsCsv(m_stats));
}

void DomainStatsDialog::SavePng() {
    if (!m_choose(m_pngDialog)) {
        return;
    }
    // The PNG is encoded in memory so that its bytes can go through WriteWholeFile like the CSV.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ChartImage().save(&buffer, "PNG");
    WriteWholeFile(QFile::encodeName(m_pngDialog.fileName).toStdString(),
                   std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

// A failure throws before Commit is reached, and Finish must precede Commit. Empty `bytes` skip
// the loop and still commit an empty file.
void WriteWholeFile(const std::string& path, std::string_view bytes) {
    quillmere::OutputSet outputs;
    const quillmere::OutputId output = outputs.Open(path);
    const int fd = outputs.Descriptor(output);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // The call was interrupted before anything was written, so the same bytes are tried
            // again.
            if (errno == EINTR) {
                continue;
            }
            throw quillmere::IoErrorFromErrno(errno, path, quillmere::FileRole::Output);
        }
        // write may accept fewer bytes than asked; of 10000 bytes with 4096 written, the next
        // round starts at byte 4096 with 5904 left.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    outputs.Finish(output);
    outputs.Commit();
}

}  // namespace mirevant
