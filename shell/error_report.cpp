#include "error_report.h"

#include <QApplication>
#include <QFile>

#include "application.h"
#include "errors.h"

namespace mirevant {

namespace {

ErrorDisplay& Display() {
    static ErrorDisplay display;
    return display;
}

}  // namespace

ErrorDisplay SetErrorDisplay(ErrorDisplay display) {
    ErrorDisplay previous = std::move(Display());
    Display() = std::move(display);
    return previous;
}

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent) {
    return std::make_unique<QMessageBox>(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, parent);
}

void ErrorReport(std::string_view message) {
    // The messages name files by their bytes on disk; decode them as file names are decoded.
    const std::string text = quillmere::ErrorReportText(message);
    const QString shown = QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (Display()) {
        Display()(ApplicationTitle(), shown);
        return;
    }
    MakeErrorBox(shown, QApplication::activeWindow())->exec();
}

}  // namespace mirevant
