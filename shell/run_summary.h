// What the window tells of a finished run beyond its three counts: a summary that holds the
// whole result line (which the status bar may cut), the files written and their folder, in a
// small box (运行结果) that the status bar's 详情 button opens.
#pragma once

#include <functional>

#include <QDialog>
#include <QString>
#include <QStringList>

namespace mirevant {

struct RunSummary {
    QString command;     // the caption of the command, without its access key
    QString input;       // full path
    QStringList counts;  // "总数：3", as the status bar shows them
    QString result;      // the 结果 line: the command's note, or what it wrote
    QString folder;      // where its outputs are
    QStringList files;   // the files written, full paths
};

// The 运行结果 box of one summary: its lines, the list of files written (FileList) and a
// button (打开所在文件夹) that calls `openFolder` with the summary's folder.
class RunSummaryDialog : public QDialog {
public:
    RunSummaryDialog(const RunSummary& summary, std::function<void(const QString& folder)> openFolder, QWidget* parent);
};

}  // namespace mirevant
