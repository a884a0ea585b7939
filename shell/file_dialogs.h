// The main window's file dialogs: what each asks for (title, filter, default extension,
// overwrite question) and the name it remembers between runs. Showing a dialog goes through
// a `FileChooser`, so that tests can answer the dialogs themselves.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace mirevant {

// OpenMany: one or more existing files, chosen together.
enum class DialogKind { Open, Save, OpenMany };

// One file dialog of the window. `fileName` is the full path last chosen in it (empty before
// the first choice); the dialog opens with it the next time. A dialog of kind OpenMany keeps
// all the paths chosen in `fileNames` (the first also in `fileName`) and opens with them.
struct FileDialog {
    FileDialog(DialogKind dialogKind, const QString& dialogTitle) : kind(dialogKind), title(dialogTitle) {}

    DialogKind kind;
    QString title;
    QString filter = QStringLiteral("Text Files(*.txt)|*.txt");  // label|pattern pairs
    QString defaultExt = QStringLiteral("txt");
    QString fileName;
    QStringList fileNames;
};

// Shows a file dialog modally and gives the chosen full path, or nothing when cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual std::optional<QString> choose(const FileDialog& dialog, QWidget* parent) = 0;
    // The same for a dialog of kind OpenMany: the chosen full paths (at least one).
    virtual std::optional<QStringList> chooseMany(const FileDialog& dialog, QWidget* parent) = 0;
};

// The real dialogs, built by `ConfigureFileDialog`.
class QtFileChooser : public FileChooser {
public:
    std::optional<QString> choose(const FileDialog& dialog, QWidget* parent) override;
    std::optional<QStringList> chooseMany(const FileDialog& dialog, QWidget* parent) override;
};

// Gives `box` the title, filter, default suffix, mode and start name of `dialog`: a save
// dialog asks before an existing file is replaced; an open dialog accepts a name that does
// not exist (the command then reports it), one of kind OpenMany takes only existing files,
// several at once; all can be resized. Always Qt's own dialog, not the desktop's.
void ConfigureFileDialog(QFileDialog& box, const FileDialog& dialog);

// "label|pattern|label|pattern" as Qt name filters "label (pattern)"; patterns separated by
// ";" become blank-separated.
QStringList QtNameFilters(const QString& filter);

}  // namespace mirevant
