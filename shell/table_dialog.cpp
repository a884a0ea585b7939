#include "shell/table_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace mirevant {

namespace {

constexpr int kDialogWidth = 640;
constexpr int kDialogHeight = 360;
constexpr int kLongestCell = 40;  // characters of a cell shown before it is cut with "…"

qsizetype ColumnCount(const std::vector<QStringList>& rows) {
    qsizetype columns = 0;
    for (const QStringList& row : rows) {
        columns = std::max(columns, row.size());
    }
    return columns;
}

QString Shown(const QString& cell) {
    QString shown = cell;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return shown.size() > kLongestCell ? shown.left(kLongestCell) + QStringLiteral("…") : shown;
}

QString Description(const TablePreview& preview) {
    const QString how = QStringLiteral("文件“%1”是表格（%2分隔，%3）。")
                            .arg(QFileInfo(preview.fileName).fileName(), preview.delimiterName, preview.encodingName);
    return how + (preview.column ? QStringLiteral("请确认邮箱地址所在的列：")
                                 : QStringLiteral("无法判断哪一列是邮箱地址，请选择："));
}

}  // namespace

QString ColumnCaption(int column, const QString& headerCell) {
    const QString number = QStringLiteral("第 %1 列").arg(column + 1);
    return headerCell.isEmpty() ? number : number + QStringLiteral("：") + Shown(headerCell);
}

TableColumnDialog::TableColumnDialog(const TablePreview& preview, const TableAnswer& offered, QWidget* parent)
    : QDialog(parent), m_preview(preview) {
    setObjectName(QStringLiteral("TableColumnDialog"));
    setWindowTitle(QStringLiteral("选择邮箱列"));
    resize(kDialogWidth, kDialogHeight);
    auto* layout = new QVBoxLayout(this);
    DescriptionLabel = new QLabel(Description(preview), this);
    DescriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
    DescriptionLabel->setWordWrap(true);
    layout->addWidget(DescriptionLabel);

    RowsTable = new QTableWidget(this);
    RowsTable->setObjectName(QStringLiteral("RowsTable"));
    RowsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RowsTable->setSelectionBehavior(QAbstractItemView::SelectColumns);
    RowsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    RowsTable->setColumnCount(static_cast<int>(ColumnCount(preview.rows)));
    RowsTable->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(RowsTable, 1);

    auto* columnLine = new QHBoxLayout;
    auto* columnLabel = new QLabel(QStringLiteral("邮箱列(&L)："), this);
    ColumnBox = new QComboBox(this);
    ColumnBox->setObjectName(QStringLiteral("ColumnBox"));
    columnLabel->setBuddy(ColumnBox);
    columnLine->addWidget(columnLabel);
    columnLine->addWidget(ColumnBox, 1);
    layout->addLayout(columnLine);

    FirstRowIsDataCheck = new QCheckBox(QStringLiteral("第一行是数据，不是标题(&D)"), this);
    FirstRowIsDataCheck->setObjectName(QStringLiteral("FirstRowIsDataCheck"));
    layout->addWidget(FirstRowIsDataCheck);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    if (preview.offerPlainText) {
        QPushButton* plain = buttons->addButton(QStringLiteral("按纯文本处理(&T)"), QDialogButtonBox::AcceptRole);
        plain->setObjectName(QStringLiteral("PlainTextButton"));
        connect(plain, &QPushButton::clicked, this, [this] { m_asPlainText = true; });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    connect(ColumnBox, &QComboBox::currentIndexChanged, this, [this, ok](int column) {
        ok->setEnabled(column >= 0);
        ShowColumn(column);
    });
    connect(RowsTable, &QTableWidget::cellClicked, this,
            [this](int, int column) { ColumnBox->setCurrentIndex(column); });
    connect(RowsTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ColumnBox->setCurrentIndex(column); });
    connect(FirstRowIsDataCheck, &QCheckBox::toggled, this,
            [this](bool firstRowIsData) { ShowHeaderRow(firstRowIsData); });

    const bool firstRowIsData = !preview.headerRow || offered.firstRowIsData;
    FirstRowIsDataCheck->setChecked(firstRowIsData);
    ShowHeaderRow(firstRowIsData);
    const int columns = RowsTable->columnCount();
    const int chosen = offered.column < columns && offered.column >= 0 ? offered.column : -1;
    ColumnBox->setCurrentIndex(chosen);
    ok->setEnabled(chosen >= 0);
    ShowColumn(chosen);
}

// The rows again: the first one as the header when it names the columns, else as data under
// numbered columns; the column box follows.
void TableColumnDialog::ShowHeaderRow(bool firstRowIsData) {
    const auto& rows = m_preview.rows;
    const bool header = !firstRowIsData && !rows.empty();
    const int columns = RowsTable->columnCount();
    QStringList headerCells;
    for (int column = 0; column < columns; ++column) {
        headerCells << (header && column < rows.front().size() ? rows.front().at(column) : QString());
    }
    const std::size_t first = header ? 1 : 0;
    RowsTable->setRowCount(static_cast<int>(rows.size() - first));
    for (std::size_t row = first; row < rows.size(); ++row) {
        for (int column = 0; column < columns; ++column) {
            const QString cell = column < rows[row].size() ? rows[row].at(column) : QString();
            auto* item = new QTableWidgetItem(Shown(cell));
            item->setToolTip(cell);
            RowsTable->setItem(static_cast<int>(row - first), column, item);
        }
    }
    QStringList labels;
    const int current = ColumnBox->currentIndex();
    ColumnBox->blockSignals(true);
    ColumnBox->clear();
    for (int column = 0; column < columns; ++column) {
        labels << (headerCells[column].isEmpty() ? QString::number(column + 1) : Shown(headerCells[column]));
        ColumnBox->addItem(ColumnCaption(column, headerCells[column]));
    }
    ColumnBox->setCurrentIndex(current);
    ColumnBox->blockSignals(false);
    RowsTable->setHorizontalHeaderLabels(labels);
    RowsTable->resizeColumnsToContents();
    ShowColumn(current);
}

void TableColumnDialog::ShowColumn(int column) {
    RowsTable->clearSelection();
    if (column >= 0) {
        RowsTable->selectColumn(column);
        if (RowsTable->rowCount() > 0) {
            RowsTable->scrollToItem(RowsTable->item(0, column));
        }
    }
}

TableAnswer TableColumnDialog::Answer() const {
    return {.asPlainText = m_asPlainText,
            .column = std::max(ColumnBox->currentIndex(), 0),
            .firstRowIsData = FirstRowIsDataCheck->isChecked()};
}

namespace {

QString DelimiterName(char delimiter) {
    switch (delimiter) {
        case ';':
            return QStringLiteral("分号");
        case '\t':
            return QStringLiteral("制表符");
        case '|':
            return QStringLiteral("竖线");
        default:
            return QStringLiteral("逗号");
    }
}

QString EncodingName(quillmere::TableEncoding encoding) {
    switch (encoding) {
        case quillmere::TableEncoding::Gbk:
            return QStringLiteral("GBK");
        case quillmere::TableEncoding::Utf16Le:
        case quillmere::TableEncoding::Utf16Be:
            return QStringLiteral("UTF-16");
        default:
            return QStringLiteral("UTF-8");
    }
}

}  // namespace

TablePreview PreviewOf(const QString& file, const quillmere::TablePeek& peek) {
    TablePreview preview;
    preview.fileName = file;
    preview.delimiterName = DelimiterName(peek.delimiter);
    preview.encodingName = EncodingName(peek.encoding);
    preview.headerRow = peek.header;
    preview.offerPlainText = !quillmere::IsTableFileName(file.toStdString());
    for (const std::vector<std::string>& row : peek.rows) {
        QStringList cells;
        for (const std::string& cell : row) {
            cells << QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
        }
        preview.rows.push_back(std::move(cells));
    }
    if (peek.addressColumn) {
        preview.column = static_cast<int>(*peek.addressColumn);
    }
    return preview;
}

TableAnswer DetectedAnswer(const quillmere::TablePeek& peek) {
    return {.column = peek.addressColumn ? static_cast<int>(*peek.addressColumn) : -1, .firstRowIsData = !peek.header};
}

std::string TableKey(const quillmere::TablePeek& peek) {
    QCryptographicHash digest(QCryptographicHash::Sha1);
    if (!peek.rows.empty()) {
        for (const std::string& cell : peek.rows.front()) {
            digest.addData(QByteArrayView(cell.data(), static_cast<qsizetype>(cell.size())));
            digest.addData(QByteArrayView("\x1f", 1));
        }
    }
    return "header-" + digest.result().toHex().left(16).toStdString();
}

std::string StoredAnswer(const TableAnswer& answer) {
    if (answer.asPlainText) {
        return "plain";
    }
    return std::to_string(answer.column + 1) + (answer.firstRowIsData ? " data" : "");
}

std::optional<TableAnswer> AnswerOfStored(std::string_view stored) {
    if (stored == "plain") {
        return TableAnswer{.asPlainText = true};
    }
    TableAnswer answer;
    constexpr std::string_view kData = " data";
    if (stored.ends_with(kData)) {
        answer.firstRowIsData = true;
        stored.remove_suffix(kData.size());
    }
    int number = 0;
    const auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), number);
    if (error != std::errc() || end != stored.data() + stored.size() || number < 1) {
        return std::nullopt;
    }
    answer.column = number - 1;
    return answer;
}

std::optional<TableAnswer> AskTableColumn(QWidget* parent, const TablePreview& preview, const TableAnswer& offered) {
    TableColumnDialog dialog(preview, offered, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Answer();
}

}  // namespace mirevant
