#include "shell/run_summary.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirevant {

namespace {

// A line of the box: selectable, so that a path can be copied, and wrapped, never cut.
QLabel* Line(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

}  // namespace

RunSummaryDialog::RunSummaryDialog(const RunSummary& summary, std::function<void(const QString& folder)> openFolder,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("RunSummaryDialog"));
    setWindowTitle(QStringLiteral("运行结果"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("命令："), Line(summary.command, this));
    form->addRow(QStringLiteral("输入："), Line(QDir::toNativeSeparators(summary.input), this));
    form->addRow(QStringLiteral("计数："), Line(summary.counts.join(QStringLiteral("  ")), this));
    QLabel* result = Line(summary.result, this);
    result->setObjectName(QStringLiteral("ResultLine"));
    form->addRow(QStringLiteral("结果："), result);
    form->addRow(QStringLiteral("文件夹："), Line(QDir::toNativeSeparators(summary.folder), this));
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("写入的文件（%1 个）：").arg(summary.files.size()), this));
    auto* files = new QListWidget(this);
    files->setObjectName(QStringLiteral("FileList"));
    for (const QString& file : summary.files) {
        files->addItem(QDir::toNativeSeparators(file));
    }
    layout->addWidget(files);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* open = buttons->addButton(QStringLiteral("打开所在文件夹(&O)"), QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("OpenFolderButton"));
    connect(open, &QPushButton::clicked, this,
            [openFolder = std::move(openFolder), folder = summary.folder] { openFolder(folder); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 380);
}

}  // namespace mirevant
