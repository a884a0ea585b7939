// Helpers for the window tests: the controls of a window by their names, a chooser that
// answers the file dialogs from a script, a recorder of what `ErrorReport` would show, a log
// of the main window's redraws, main windows whose settings files live in a scratch folder of
// their own, and the short names every window test uses.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QTest>

#include "shell/error_report.h"
#include "shell/file_dialogs.h"
#include "shell/main_window.h"
#include "tests/support/temp_dir.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace mirevant::testing {

// The control of `window` called `name` in the window's design (its Qt object name): a widget
// or a menu entry. A control that is missing, of another type or not the only one of its name
// fails the test at once, naming it.
template <class T>
T& Control(const QWidget& window, const char* name) {
    const QList<QObject*> found = window.findChildren<QObject*>(QLatin1String(name));
    T* control = found.size() == 1 ? dynamic_cast<T*>(found.constFirst()) : nullptr;
    if (control == nullptr) {
        const std::string what = "the window \"" + window.windowTitle().toStdString() + "\" has " +
                                 std::to_string(found.size()) + " controls named " + name +
                                 (found.size() == 1 ? ", not of the asked type" : "");
        ADD_FAILURE() << what;
        throw std::logic_error(what);
    }
    return *control;
}

// What happened, in order: "dialog <title>" for every dialog shown, "redraw" for every
// repaint of the whole main window.
using EventLog = std::vector<QString>;

// Answers each dialog with the next scripted answer: a path, `kOffered` (accept the name the
// dialog offers) or `kCancel`. A dialog of several files takes its paths in one answer, as
// `many` joins them.
class ScriptedChooser : public FileChooser {
public:
    static inline const std::optional<QString> kCancel = std::nullopt;
    static inline const std::optional<QString> kOffered = QString();

    explicit ScriptedChooser(EventLog& log) : m_log(log) {}

    static QString many(const QStringList& paths) { return paths.join(QLatin1Char('\n')); }

    std::optional<QString> choose(const FileDialog& dialog, QWidget*) override {
        const std::optional<QString> answer = next(dialog, dialog.fileName);
        if (answer && answer->isEmpty()) {
            return dialog.fileName;
        }
        return answer;
    }

    std::optional<QStringList> chooseMany(const FileDialog& dialog, QWidget*) override {
        const std::optional<QString> answer = next(dialog, many(dialog.fileNames));
        if (!answer) {
            return std::nullopt;
        }
        return answer->isEmpty() ? dialog.fileNames : answer->split(QLatin1Char('\n'));
    }

    std::deque<std::optional<QString>> answers;
    std::vector<QString> offered;  // the name each dialog opened with

    // Answers a box of the window titled `title` that is no file dialog, from the same script.
    std::optional<QString> answerBox(const QString& title, const QString& offeredAnswer) {
        return next(title, offeredAnswer);
    }

private:
    std::optional<QString> next(const FileDialog& dialog, const QString& offeredName) {
        return next(dialog.title, offeredName);
    }
    std::optional<QString> next(const QString& title, const QString& offeredName) {
        m_log.push_back(QStringLiteral("dialog ") + title);
        offered.push_back(offeredName);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected dialog " << title.toStdString();
            return std::nullopt;
        }
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }

    EventLog& m_log;
};

// Logs the paint events of one widget (not those of its children). Qt paints no part of a
// window that opaque children cover, so the log watches a part of the window that only a
// repaint of the whole window draws, such as a title label.
class RedrawLog : public QObject {
public:
    RedrawLog(QWidget& widget, EventLog& log) : m_widget(widget), m_log(log) { widget.installEventFilter(this); }
    ~RedrawLog() override { m_widget.removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_widget && event->type() == QEvent::Paint) {
            m_log.push_back(QStringLiteral("redraw"));
        }
        return false;
    }

private:
    QWidget& m_widget;
    EventLog& m_log;
};

// Replaces the error display for its lifetime and keeps what it would have shown.
class ErrorRecorder {
public:
    struct Shown {
        QString caption;
        QString text;
    };
    ErrorRecorder() {
        m_previous = SetErrorDisplay([this](const QString& caption, const QString& text) {
            shown.push_back({caption, text});
        });
    }
    ~ErrorRecorder() { SetErrorDisplay(std::move(m_previous)); }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    std::vector<Shown> shown;

private:
    ErrorDisplay m_previous;
};

// `dir` as the window takes a settings folder: with a final separator.
inline std::string SettingsFolder(const quillmere::testing::TempDir& dir) {
    return quillmere::testing::NameOf(dir.Path() / "");
}

// A path as the window shows a folder or a name it made: with the system's separators.
inline QString Native(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

// What the error box says after the sentence of a full disk: the system's code (ENOSPC; under
// Wine /dev/full gives Windows' ERROR_DISK_FULL).
#ifdef _WIN32
inline constexpr const char* kDiskFullDetail = "I/O error 112.";
#else
inline constexpr const char* kDiskFullDetail = "I/O error 28.";
#endif

// A main window (not shown) that starts from no settings files and stores its own into a
// scratch folder, never beside the test program.
struct ScratchMainWindow {
    quillmere::testing::TempDir settings;
    TForm1 form{SettingsFolder(settings)};
};

// A shown main window whose dialogs are answered by a script. Its settings files lie in
// `settingsFolder`, or in a scratch folder of its own when that is empty.
struct ShownMainWindow {
    explicit ShownMainWindow(const std::string& settingsFolder = {})
        : form(settingsFolder.empty() ? SettingsFolder(scratch) : settingsFolder) {
        auto scripted = std::make_unique<ScriptedChooser>(log);
        chooser = scripted.get();
        form.SetFileChooser(std::move(scripted));
        // Other commands' boxes answer `otherBoxAnswers`, or as offered while it is empty.
        // 智能清理's box takes its answer from the script too: kOffered keeps the offered checks,
        // kFixTypos and kKeepTypos set the first and leave the others as offered, kSeparate ticks
        // every box, kCancel cancels.
        form.SetOptionsQuestion([this](const quillmere::Command& command,
                                       const CheckBoxAnswers& offered) -> std::optional<CheckBoxAnswers> {
            if (std::string_view(command.name) != "clean") {
                boxesShown.push_back(offered);
                return otherBoxAnswers.value_or(offered);
            }
            const bool fixTypos = offered.at(0);
            const std::optional<QString> answer =
                chooser->answerBox(QStringLiteral("智能清理"), fixTypos ? kFixTypos : kKeepTypos);
            if (!answer) {
                return std::nullopt;
            }
            CheckBoxAnswers answers = offered;
            if (*answer == kSeparate) {
                answers.assign(offered.size(), true);
            } else if (!answer->isEmpty()) {
                answers.at(0) = *answer == kFixTypos;
            }
            return answers;
        });
        // The 选择邮箱列 dialog answers from `tableAnswers`, or as offered while it is empty.
        form.SetTableQuestion(
            [this](const TablePreview& preview, const TableAnswer& offered) -> std::optional<TableAnswer> {
                tablesShown.emplace_back(preview, offered);
                if (tableAnswers.empty()) {
                    return offered;
                }
                std::optional<TableAnswer> answer = tableAnswers.front();
                tableAnswers.pop_front();
                return answer;
            });
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        log.clear();
    }

    // Clicks `button` as the user would; the handler, and the command it started on the
    // worker thread, have finished when this returns.
    void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        form.WaitForCommand();
    }

    void click(const char* button) { click(&Control<QAbstractButton>(form, button)); }

    // Chooses `entry` of the 更多工具 menu as the user would; its command has finished when
    // this returns.
    void choose(QAction* entry) {
        entry->trigger();
        form.WaitForCommand();
    }
    void choose(const char* entry) { choose(&Control<QAction>(form, entry)); }

    PanelStatusBar& statusBar() const { return Control<PanelStatusBar>(form, "StatusBar1"); }
    QStringList panels() const {
        QStringList texts;
        for (int i = 0; i < statusBar().panelCount(); ++i) {
            texts << statusBar().panelText(i);
        }
        return texts;
    }
    // Panels 1, 3 and 5.
    QStringList counts() const { return {panels()[1], panels()[3], panels()[5]}; }
    void setCounts(const QString& total, const QString& matched, const QString& unmatched) {
        statusBar().setPanelText(1, total);
        statusBar().setPanelText(3, matched);
        statusBar().setPanelText(5, unmatched);
    }

    static inline const QString kFixTypos = QStringLiteral("fix typos");
    static inline const QString kKeepTypos = QStringLiteral("keep typos");
    static inline const QString kSeparate = QStringLiteral("fix typos, separate roles and throwaway domains");

    EventLog log;
    quillmere::testing::TempDir scratch;
    TForm1 form;
    ScriptedChooser* chooser = nullptr;
    RedrawLog redraws{Control<QLabel>(form, "Label1"), log};
    ErrorRecorder errors;
    std::optional<CheckBoxAnswers> otherBoxAnswers;
    std::vector<CheckBoxAnswers> boxesShown;  // as offered, by the boxes of commands other than clean
    std::deque<std::optional<TableAnswer>> tableAnswers;
    std::vector<std::pair<TablePreview, TableAnswer>> tablesShown;  // each table dialog, as offered
};

}  // namespace mirevant::testing

namespace mirevant {

// What the window tests use by their short names: the scratch folder and file helpers and the
// shown window with its scripted dialogs.
using quillmere::testing::Exists;
using quillmere::testing::ReadBytes;
using quillmere::testing::TempDir;
using quillmere::testing::WriteBytes;
using testing::Control;
using testing::ScriptedChooser;
using testing::ShownMainWindow;

// A path as a dialog takes it.
inline QString Q(const std::string& path) {
    return QString::fromStdString(path);
}

}  // namespace mirevant
