#include "shell/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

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
    box.setAcceptMode(dialog.kind == DialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(dialog.kind == DialogKind::OpenMany ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite, dialog.kind != DialogKind::Save);
    box.setSizeGripEnabled(true);
    if (!dialog.fileName.isEmpty()) {
        const QFileInfo remembered(dialog.fileName);
        box.setDirectory(remembered.absolutePath());
        box.selectFile(remembered.fileName());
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

std::optional<QString> QtFileChooser::choose(const FileDialog& dialog, QWidget* parent) {
    QFileDialog box(parent);
    ConfigureFileDialog(box, dialog);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return box.selectedFiles().constFirst();
}

std::optional<QStringList> QtFileChooser::chooseMany(const FileDialog& dialog, QWidget* parent) {
    QFileDialog box(parent);
    ConfigureFileDialog(box, dialog);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return box.selectedFiles();
}

}  // namespace mirevant
