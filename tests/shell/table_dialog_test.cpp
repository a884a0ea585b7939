// The 选择邮箱列 dialog: the rows as a table with the address column chosen, another column
// chosen by a click, the first row taken as data, and a .txt read as a plain list instead.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>

#include "shell/table_dialog.h"
#include "tests/shell/shell_test_support.h"

namespace mirevant {
namespace {

TablePreview Export() {
    return {.fileName = QStringLiteral("/tmp/名单.csv"),
            .delimiterName = QStringLiteral("逗号"),
            .encodingName = QStringLiteral("UTF-8"),
            .rows = {{QStringLiteral("姓名"), QStringLiteral("邮箱"), QStringLiteral("城市")},
                     {QStringLiteral("张三"), QStringLiteral("zhangsan@qq.com"), QStringLiteral("北京")},
                     {QStringLiteral("李四"), QStringLiteral("lisi@163.com")}},
            .headerRow = true,
            .column = 1};
}

QStringList HeaderLabels(const QTableWidget& table) {
    QStringList labels;
    for (int column = 0; column < table.columnCount(); ++column) {
        labels << table.horizontalHeaderItem(column)->text();
    }
    return labels;
}

QPushButton* OkButton(const TableColumnDialog& dialog) {
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

TEST(TableColumnDialog, ShowsTheRowsUnderTheHeaderWithTheAddressColumnChosen) {
    TableColumnDialog dialog(Export(), {.column = 1});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选择邮箱列"));
    EXPECT_EQ(dialog.DescriptionLabel->text(),
              QStringLiteral("文件“名单.csv”是表格（逗号分隔，UTF-8）。请确认邮箱地址所在的列："));
    EXPECT_EQ(HeaderLabels(*dialog.RowsTable), (QStringList{"姓名", "邮箱", "城市"}));
    ASSERT_EQ(dialog.RowsTable->rowCount(), 2);
    EXPECT_EQ(dialog.RowsTable->item(0, 1)->text(), QStringLiteral("zhangsan@qq.com"));
    EXPECT_EQ(dialog.RowsTable->item(1, 2)->text(), QString());  // a short row
    EXPECT_EQ(dialog.ColumnBox->currentText(), QStringLiteral("第 2 列：邮箱"));
    EXPECT_TRUE(dialog.RowsTable->selectionModel()->isColumnSelected(1, {}));
    EXPECT_TRUE(OkButton(dialog)->isEnabled());
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("PlainTextButton")), nullptr);
    EXPECT_EQ(dialog.Answer(), (TableAnswer{.column = 1}));
}

TEST(TableColumnDialog, AClickChoosesAColumnAndTheFirstRowCanBeData) {
    TableColumnDialog dialog(Export(), {.column = 1});
    dialog.show();
    dialog.RowsTable->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(dialog.ColumnBox->currentIndex(), 2);
    dialog.FirstRowIsDataCheck->setChecked(true);
    EXPECT_EQ(HeaderLabels(*dialog.RowsTable), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(dialog.RowsTable->rowCount(), 3);
    EXPECT_EQ(dialog.ColumnBox->currentText(), QStringLiteral("第 3 列"));
    EXPECT_EQ(dialog.Answer(), (TableAnswer{.column = 2, .firstRowIsData = true}));
}

// Where no column can be told, none is chosen and 确定 waits for a choice.
TEST(TableColumnDialog, WithoutADetectedColumnOkWaitsForAChoice) {
    TablePreview preview = Export();
    preview.column.reset();
    TableColumnDialog dialog(preview, {.column = -1});
    EXPECT_EQ(dialog.DescriptionLabel->text(),
              QStringLiteral("文件“名单.csv”是表格（逗号分隔，UTF-8）。无法判断哪一列是邮箱地址，请选择："));
    EXPECT_EQ(dialog.ColumnBox->currentIndex(), -1);
    EXPECT_FALSE(OkButton(dialog)->isEnabled());
    dialog.ColumnBox->setCurrentIndex(0);
    EXPECT_TRUE(OkButton(dialog)->isEnabled());
}

TEST(TableColumnDialog, ATextFileCanBeReadAsAPlainList) {
    TablePreview preview = Export();
    preview.offerPlainText = true;
    TableColumnDialog dialog(preview, {.column = 1});
    dialog.show();
    auto* plain = dialog.findChild<QPushButton*>(QStringLiteral("PlainTextButton"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->text(), QStringLiteral("按纯文本处理(&T)"));
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Answer().asPlainText);
}

}  // namespace
}  // namespace mirevant
