// What Qt draws for the window speaks Chinese: the file dialogs, the overwrite question, the
// buttons of message boxes; and the file-type filter reads as it is written.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "shell/application.h"
#include "shell/error_report.h"
#include "shell/file_dialogs.h"
#include "tests/shell/shell_test_support.h"

namespace mirevant {
namespace {

// The texts of the visible widgets of kind `Widget` (buttons, labels) in `dialog`, sorted.
template <class Widget>
QStringList VisibleTexts(const QWidget& dialog) {
    QStringList texts;
    for (const Widget* widget : dialog.findChildren<Widget*>()) {
        if (widget->isVisible() && !widget->text().isEmpty()) {
            texts << widget->text();
        }
    }
    texts.sort();
    return texts;
}

TEST(QtTexts, FileDialogsReadChinese) {
    ASSERT_TRUE(LoadQtTranslations()) << "qtbase_zh_CN is missing: scripts/setup.sh installs qt6-translations-l10n";
    for (const DialogKind kind : {DialogKind::Open, DialogKind::Save}) {
        FileDialog dialog(kind, QStringLiteral("打开文件"));
        QFileDialog box;
        ConfigureFileDialog(box, dialog);
        box.show();
        const bool save = kind == DialogKind::Save;
        QStringList buttons{save ? QStringLiteral("保存(&S)") : QStringLiteral("打开(&O)"), QStringLiteral("取消")};
        buttons.sort();
        EXPECT_EQ(VisibleTexts<QAbstractButton>(box), buttons);
        EXPECT_EQ(VisibleTexts<QLabel>(box), (QStringList{QStringLiteral("文件名称(&N)："),
                                                          QStringLiteral("文件类型："), QStringLiteral("查找范围：")}));
        EXPECT_EQ(box.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText(),
                  QStringLiteral("Text Files(*.txt)"));
        box.close();
    }
}

TEST(QtTexts, MessageBoxButtonsReadChinese) {
    ASSERT_TRUE(LoadQtTranslations());
    const auto box = MakeErrorBox(QStringLiteral("File not found."), nullptr);
    EXPECT_EQ(box->buttons().at(0)->text(), QStringLiteral("确定"));
    QMessageBox question(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    QStringList texts;
    for (const QAbstractButton* button : question.buttons()) {
        texts << button->text();
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));
}

}  // namespace
}  // namespace mirevant
