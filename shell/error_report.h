// The application's display of an error that no command catches: a message box captioned
// with the application title, with a stop icon and one OK button. Tests replace the display
// to read what would be shown.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include <QMessageBox>
#include <QString>

namespace mirevant {

// Shows `text` under `caption`; the default is a modal message box from `MakeErrorBox`.
using ErrorDisplay = std::function<void(const QString& caption, const QString& text)>;

// Replaces the display and gives back the one before; an empty display restores the message box.
ErrorDisplay SetErrorDisplay(ErrorDisplay display);

// The message box `ErrorReport` shows for `text`, not yet shown. Ctrl+C in it copies
// `MessageBoxCopyText` to the clipboard.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent);

// A message box as text, the way the Windows desktop copies one: caption, text and buttons,
// each followed by a line of dashes.
QString MessageBoxCopyText(const QMessageBox& box);

// Shows an error's message (bytes, as the core gives it) with the full stop rule applied.
void ErrorReport(std::string_view message);

// Runs `handler`; an error that escapes it goes to `ErrorReport` and the program goes on.
template <class Handler>
void Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ErrorReport(error.what());
    }
}

}  // namespace mirevant
