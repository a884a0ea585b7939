// What the window tells its user when a file will not do: a Chinese sentence that names the
// file by the part it plays (输入文件, 输出文件, ...) and says what is wrong with it, above the
// core's own message. Also the checks the window makes as a file is chosen, so that a wrong
// choice is refused before anything runs.
#pragma once

#include <QString>
#include <QStringList>

#include "processing/platform/errors.h"

namespace mirevant {

// The sentence an error box opens with for `error`, ending in "。"; never empty.
QString ErrorSentence(const quillmere::Error& error);

// Why `path`, just chosen as a command's input, cannot be read (it is missing, a folder, or
// unreadable), as the sentence of the error box; empty when it can be read.
QString InputProblem(const QString& path);

// Why `output`, just chosen in a save dialog, cannot be written by a command that reads
// `readFiles` (its input and lists): it is one of them (by any spelling or link), or a folder.
// Empty when nothing stands against it; whether its folder takes files shows when it is written.
QString OutputRefusal(const QString& output, const QStringList& readFiles);

}  // namespace mirevant
