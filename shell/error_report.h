// The application's display of an error that no command catches: a message box captioned
// with the application title, with a stop icon and one OK button. Tests replace the display
// to read what would be shown.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string_view>

#include <QMessageBox>
#include <QString>

#include "processing/platform/errors.h"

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

// Shows an error's message (bytes, as the core gives it) with the full stop rule applied and,
// when the error is about a file, the file's full path on a second line.
void ErrorReport(std::string_view message, std::string_view file = {});

// Shows `error` as a Chinese sentence that names its file's role and fault (`ErrorSentence`),
// then the core's message and the file's full path as `ErrorReport` shows them.
void ErrorReport(const quillmere::Error& error);

// Shows a warning that is no failure (the results were written) under the application title.
void WarningReport(const QString& text);

// Runs `handler`; an error that escapes it goes to `ErrorReport` and the program goes on.
// Running out of memory is reported as such, never as an abort.
template <class Handler>
void Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const quillmere::Error& error) {
        ErrorReport(error);
    } catch (const std::bad_alloc&) {
        ErrorReport("内存不足，命令未能完成。\nOut of memory");
    } catch (const std::exception& error) {
        ErrorReport(error.what());
    }
}

}  // namespace mirevant
