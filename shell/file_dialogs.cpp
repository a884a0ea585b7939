#include "shell/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>

#include "shell/error_report.h"

namespace mirevant {

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that names its patterns already, as "Text Files(*.txt)" does, is
        // shown as it is; Qt reads the patterns from its parentheses.
        if (parts[i].endsWith(QLatin1Char('(') + patterns + QLatin1Char(')'))) {
            filters << parts[i];
        } else {
            filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
        }
    }
    return filters;
}

void ConfigureFileDialog(QFileDialog& box, const FileDialog& dialog) {
    // Qt's own dialog on every desktop: the same dialog everywhere, which a user (or a test)
    // can type a full path into. Set first, as the other properties go to the chosen dialog.
    box.setOption(QFileDialog::DontUseNativeDialog, true);
    box.setWindowTitle(dialog.title);
    box.setNameFilters(QtNameFilters(dialog.filter));
    box.setDefaultSuffix(dialog.defaultExt);
    const bool saves = dialog.kind == DialogKind::Save || dialog.kind == DialogKind::Pattern;
    box.setAcceptMode(saves ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(dialog.kind == DialogKind::OpenMany ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite, dialog.kind != DialogKind::Save);
    box.setSizeGripEnabled(true);
    QSize size(kFileDialogWidth, kFileDialogHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableSize());
    }
    box.resize(size);
    if (!dialog.fileName.isEmpty()) {
        const QFileInfo remembered(dialog.fileName);
        box.setDirectory(remembered.absolutePath());
        box.selectFile(remembered.fileName());
    } else if (!dialog.folder.isEmpty() && QFileInfo(dialog.folder).isDir()) {
        box.setDirectory(dialog.folder);
    }
    if (dialog.kind == DialogKind::OpenMany && dialog.fileNames.size() > 1) {
        // Several names stand in the name field as the dialog writes them: each in quotes,
        // relative to the folder shown.
        const QDir folder = box.directory();
        QStringList quoted;
        for (const QString& name : dialog.fileNames) {
            quoted << QLatin1Char('"') + folder.relativeFilePath(name) + QLatin1Char('"');
        }
        if (auto* nameField = box.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            nameField->setText(quoted.join(QLatin1Char(' ')));
        }
    }
}

namespace {

// Qt's dialog, which refuses a name its `FileDialog` refuses (the reason in a box over it, the
// dialog still open), shows a pattern's example names under the name field, and fits its
// columns to what they show once a folder is read.
class CheckingDialog : public QFileDialog {
public:
    CheckingDialog(const FileDialog& dialog, QWidget* parent) : QFileDialog(parent), m_dialog(dialog) {
        ConfigureFileDialog(*this, dialog);
        FitColumns();
        if (m_dialog.example) {
            AddExample();
        }
    }

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (m_dialog.refuse && !chosen.isEmpty() && !QFileInfo(chosen.constFirst()).isDir()) {
            if (const QString reason = m_dialog.refuse(chosen.constFirst()); !reason.isEmpty()) {
                MakeErrorBox(reason, this)->exec();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    // The size, type and date columns follow the width of their texts as the folder is read;
    // the name takes the rest.
    void FitColumns() {
        if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = view->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < header->count(); ++column) {
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
            }
        }
    }

    void AddExample() {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (grid == nullptr || nameField == nullptr) {
            return;
        }
        auto* example = new QLabel(this);
        example->setObjectName(QStringLiteral("patternExample"));
        example->setWordWrap(true);
        grid->addWidget(example, grid->rowCount(), 0, 1, grid->columnCount());
        const auto update = [this, example](const QString& typed) { example->setText(m_dialog.example(typed)); };
        connect(nameField, &QLineEdit::textChanged, this, update);
        update(nameField->text());
    }

    const FileDialog& m_dialog;
};

}  // namespace

std::optional<QString> QtFileChooser::choose(const FileDialog& dialog, QWidget* parent) {
    CheckingDialog box(dialog, parent);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return box.selectedFiles().constFirst();
}

std::optional<QStringList> QtFileChooser::chooseMany(const FileDialog& dialog, QWidget* parent) {
    CheckingDialog box(dialog, parent);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return box.selectedFiles();
}

}  // namespace mirevant
