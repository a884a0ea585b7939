#include "shell/error_report.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>

#include "processing/platform/errors.h"
#include "shell/application.h"
#include "shell/error_sentences.h"

namespace mirevant {

namespace {

ErrorDisplay& Display() {
    static ErrorDisplay display;
    return display;
}

// A message box that, like the desktop's own on Windows, copies its caption, text and buttons
// to the clipboard on Ctrl+C, so that a user can paste an error into a support request.
class ErrorBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QApplication::clipboard()->setText(MessageBoxCopyText(*this));
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

}  // namespace

QString MessageBoxCopyText(const QMessageBox& box) {
    const QString rule = QStringLiteral("---------------------------\n");
    QString buttons;
    for (const QAbstractButton* button : box.buttons()) {
        buttons += button->text() + QStringLiteral("   ");
    }
    return rule + box.windowTitle() + QLatin1Char('\n') + rule + box.text() + QLatin1Char('\n') + rule + buttons +
           QLatin1Char('\n') + rule;
}

ErrorDisplay SetErrorDisplay(ErrorDisplay display) {
    ErrorDisplay previous = std::move(Display());
    Display() = std::move(display);
    return previous;
}

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent) {
    return std::make_unique<ErrorBox>(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, parent);
}

void ErrorReport(std::string_view message, std::string_view file) {
    // The messages name files as the core does, in UTF-8; a relative name is shown as a full path.
    QString shown = QString::fromUtf8(quillmere::ErrorReportText(message));
    if (!file.empty()) {
        const QString path = QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size()));
        shown += QLatin1Char('\n');
        shown += QDir::isAbsolutePath(path) ? path : QDir::toNativeSeparators(QDir::current().absoluteFilePath(path));
    }
    if (Display()) {
        Display()(ApplicationTitle(), shown);
        return;
    }
    MakeErrorBox(shown, QApplication::activeWindow())->exec();
}

void ErrorReport(const quillmere::Error& error) {
    // The core's sentence stays below, as it is: what a support request quotes.
    const std::string sentence = ErrorSentence(error).toStdString();
    ErrorReport(sentence + "\n" + quillmere::ErrorReportText(error.what()), error.file());
}

void WarningReport(const QString& text) {
    if (Display()) {
        Display()(ApplicationTitle(), text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace mirevant
