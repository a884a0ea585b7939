// The main window's file dialogs: what each asks for (title, filter, default extension,
// overwrite question) and the name it remembers between runs. Showing a dialog goes through
// a `FileChooser`, so that tests can answer the dialogs themselves.
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace mirevant {

// OpenMany: one or more existing files, chosen together. Pattern: a name asked as Save asks
// it, which nothing is written to (no question before an existing file is named).
enum class DialogKind { Open, Save, OpenMany, Pattern };

// For a name chosen in a dialog: why it will not do (a sentence for the user), or empty.
using NameCheck = std::function<QString(const QString& path)>;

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
    // The folder the dialog opens in while it has no name to offer: the one last chosen in
    // it, also in an earlier run of the program.
    QString folder;
    // The input `fileName` was chosen or made for; a save dialog offers a name made from a new
    // input's instead (see TForm1).
    QString forInput;
    // Set by the command that asks: a chosen name it refuses is refused in the dialog itself,
    // which stays open with the reason shown; and, for a pattern, the names it will give,
    // shown under the name as it is typed.
    NameCheck refuse;
    NameCheck example;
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

// The size a file dialog opens in, so that none of its columns (name, size, type, date) is cut.
inline constexpr int kFileDialogWidth = 900;
inline constexpr int kFileDialogHeight = 560;

// Gives `box` the title, filter, default suffix, mode and start name of `dialog`: a save
// dialog asks before an existing file is replaced; an open dialog accepts a name that does
// not exist (the command then reports it), one of kind OpenMany takes only existing files,
// several at once; all can be resized, and open at the size above (or the screen's, if less).
// Always Qt's own dialog, not the desktop's. A dialog with a remembered name opens in its
// folder; one without, in `folder`.
void ConfigureFileDialog(QFileDialog& box, const FileDialog& dialog);

// "label|pattern|label|pattern" as Qt name filters "label (pattern)"; patterns separated by
// ";" become blank-separated.
QStringList QtNameFilters(const QString& filter);

}  // namespace mirevant
