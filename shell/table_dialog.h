// The 选择邮箱列 dialog: when a command's input is a table, its first rows are shown as a table
// with the address column chosen, and the user may choose another column, say that the first
// row is data, or (for a .txt that only looks like a table) have the file read as a plain list.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processing/files/table_file.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace mirevant {

// What the dialog shows: the file's first rows as cells (its header row first when it has
// one), how the file was read, and the column taken for the addresses.
struct TablePreview {
    QString fileName;
    QString delimiterName;  // "逗号", "制表符", …
    QString encodingName;   // "UTF-8", "GBK", "UTF-16"
    std::vector<QStringList> rows;
    bool headerRow = true;        // the first row names the columns
    std::optional<int> column;    // the address column, from 0; none when it cannot be told
    bool offerPlainText = false;  // a .txt: 按纯文本处理 is the other choice
};

// The user's answer.
struct TableAnswer {
    bool asPlainText = false;  // read the file as a list, line by line, as before
    int column = 0;            // the address column, from 0
    bool firstRowIsData = false;
    friend bool operator==(const TableAnswer&, const TableAnswer&) = default;
};

class TableColumnDialog : public QDialog {
    Q_OBJECT

public:
    TableColumnDialog(const TablePreview& preview, const TableAnswer& offered, QWidget* parent = nullptr);

    // The answer as the dialog stands (after exec, the one the user gave).
    TableAnswer Answer() const;

    QTableWidget* RowsTable = nullptr;
    QComboBox* ColumnBox = nullptr;
    QCheckBox* FirstRowIsDataCheck = nullptr;
    QLabel* DescriptionLabel = nullptr;

private:
    void ShowColumn(int column);
    void ShowHeaderRow(bool firstRowIsData);

    TablePreview m_preview;
    bool m_asPlainText = false;
};

// Runs the dialog; nothing when it is cancelled.
std::optional<TableAnswer> AskTableColumn(QWidget* parent, const TablePreview& preview, const TableAnswer& offered);

// The caption of column `column` (from 0) for the column box: "第 2 列：邮箱".
QString ColumnCaption(int column, const QString& headerCell);

// What the dialog shows of `file`, as `peek` read it; a file not named as a table (a .txt) may
// be read as a plain list instead.
TablePreview PreviewOf(const QString& file, const quillmere::TablePeek& peek);

// What the dialog offers at first: the detected column and header row.
TableAnswer DetectedAnswer(const quillmere::TablePeek& peek);

// The key under which an answer is remembered for every file whose first row is the same: an
// ASCII digest of its cells, so that any header survives a settings file in a legacy encoding.
std::string TableKey(const quillmere::TablePeek& peek);

// An answer as it is stored: "plain", or the column's number from 1, with " data" when the first
// row is data ("2", "2 data"); and back, nothing for a text that is no answer.
std::string StoredAnswer(const TableAnswer& answer);
std::optional<TableAnswer> AnswerOfStored(std::string_view stored);

}  // namespace mirevant
