// The program as a whole: its title, its fonts and pictures, and the start-up and shut-down
// of its two windows.
#pragma once

#include <QFont>
#include <QString>

namespace mirevant {

// Sets the application title and the program icon, makes the compiled-in pictures available
// and loads Qt's Simplified Chinese texts. Needs an existing QApplication; the tests call it too.
void PrepareApplication();

// Loads Qt's own Simplified Chinese texts (qtbase_zh_CN); false when they are not installed.
bool LoadQtTranslations();

// The application title as set by `PrepareApplication` (empty before).
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The main window's font: "宋体" 12 pixels high, with Song-style CJK faces found on Linux as
// fallbacks so that Chinese never shows as boxes.
QFont WindowFont();
// The status bar's font: the system's general font with the same CJK fallbacks.
QFont StatusBarFont();
// `font` with the CJK fallbacks appended to its families.
QFont WithCjkFallbacks(QFont font, const QStringList& families);

// Runs the program: `--version` prints "mirevant <version>" and returns at once; otherwise
// title, main window (and its creation handler), hidden About box, the message loop until the
// main window is closed; then the About box is destroyed, then the main window. Gives the exit
// status of the message loop.
int RunMirevant(int& argc, char** argv);

}  // namespace mirevant
