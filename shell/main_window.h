// The main window: the tool bar with the four command buttons, the About button and the
// 更多工具 button with its menu of list tools, the three suffix edits, the common-domain memo,
// the status bar with the counts, and the file dialogs through which the commands ask for
// their files.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QDateTime>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include "processing/commands/command_table.h"
#include "processing/settings/settings_files.h"
#include "processing/settings/suffix_texts.h"
#include "processing/text/text_encoding.h"
#include "shell/controls.h"
#include "shell/domain_stats.h"
#include "shell/file_dialogs.h"
#include "shell/run_summary.h"
#include "shell/table_dialog.h"
#include "shell/tool_choice.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace mirevant {

// The captions of status-bar panels 0, 2 and 4, which name the counts of panels 1, 3 and 5.
struct CountCaptions {
    QString total;
    QString matched;
    QString unmatched;
    friend bool operator==(const CountCaptions&, const CountCaptions&) = default;
};

class TForm2;

// The answers to the check boxes of a command's options, in the order of its options.
using CheckBoxAnswers = std::vector<bool>;
using OptionsQuestion =
    std::function<std::optional<CheckBoxAnswers>(const quillmere::Command& command, const CheckBoxAnswers& offered)>;
// Asks which column of a table holds the addresses (the 选择邮箱列 dialog); nothing when cancelled.
using TableQuestion =
    std::function<std::optional<TableAnswer>(const TablePreview& preview, const TableAnswer& offered)>;

class TForm1 : public QWidget {
public:
    // The window whose settings files lie in the program's folder.
    explicit TForm1(QWidget* parent = nullptr);
    // The window whose settings files lie in `settingsFolder` (ending in "/"): the tests' way
    // to keep them in a scratch folder instead of beside the test program.
    explicit TForm1(std::string settingsFolder, QWidget* parent = nullptr);
    ~TForm1() override;  // runs FormDestroy
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The About box that 关于软件 shows; its owner creates and destroys it (the button does
    // nothing without one, or once it is gone).
    void SetAboutBox(TForm2* aboutBox);

    // Handlers. The command handlers throw what their command throws; a click runs them
    // through `Guarded`, so that the error reaches `ErrorReport`.
    void SpeedButton2Click();  // format screen
    void SpeedButton7Click();  // address correction
    void SpeedButton6Click();  // common-domain screen
    void SpeedButton4Click();  // domain split
    void SpeedButton1Click();  // About box
    // The 更多工具 menu holds an entry for each other command of the table of commands.

    // The menu entry chosen last (this run or, remembered in the settings file, an earlier
    // one): the menu shows it in bold and highlights it when it opens. Null when none.
    QAction* LastTool() const { return m_lastTool; }
    // The 域名统计 dialog of the last statistics run, while it is open; null otherwise.
    DomainStatsDialog* StatsDialog() const { return m_statsDialog; }

    // The dialogs the four commands ask for their files through: the input (OpenDialog1), the
    // matching lines (SaveDialog1) and the others (SaveDialog2).
    const FileDialog& InputDialog() const { return Dialog(quillmere::DialogRole::Input); }
    const FileDialog& MatchDialog() const { return Dialog(quillmere::DialogRole::Match); }
    const FileDialog& RejectDialog() const { return Dialog(quillmere::DialogRole::Reject); }
    // Replaces the file dialogs' chooser (tests answer the dialogs through it).
    void SetFileChooser(std::unique_ptr<FileChooser> chooser);

    // Commands run on a worker thread once their dialogs are answered; meanwhile the window
    // repaints, the command buttons are disabled, the status bar's last panel shows the
    // progress and a cancel button (取消, CancelButton) stands beside it.
    bool CommandRunning() const { return m_running; }
    // Handles events until the running command (if any) has ended and shown its results.
    void WaitForCommand();
    // Asks the running command to stop; it ends within a fraction of a second, leaving its
    // outputs as they were.
    void CancelCommand();

    // Replaces the question asked when the window is closed during a run: true stops the run
    // and closes the window. The default is a question box; tests replace it.
    void SetStopOnCloseQuestion(std::function<bool()> ask);
    // A file dropped onto the window: a menu of the commands asks which to run on it (tests
    // replace it; null: none chosen), and the chosen one starts with the file as its input.
    using DropQuestion = std::function<const quillmere::Command*(const QString& file)>;
    void SetDropQuestion(DropQuestion ask);
    void DropFile(const QString& file);
    // Replaces what opens a folder for 打开所在文件夹 (the desktop's file manager).
    void SetFolderOpener(std::function<void(const QString& folder)> open);
    // What the last run that succeeded did (empty before one), and its 运行结果 box while open.
    const RunSummary& LastRun() const { return m_lastRun; }
    RunSummaryDialog* SummaryDialog() const { return m_summaryDialog; }
    // Closes the window as its close box does, without the question: open dialogs are closed
    // and a running command is stopped; the settings are stored when the window goes. What a
    // stop request of the system (SIGINT, SIGTERM, SIGHUP) does.
    void CloseOnRequest();

    // Replaces the question asked before the files of a command with check-box options (智能清理:
    // whether typos of common domains are fixed), offered as last answered (at first ticked);
    // nothing when cancelled. The default is a box with the check boxes; tests replace it.
    void SetOptionsQuestion(OptionsQuestion ask);
    // Replaces the question asked when a command's input is a table, or a .txt that looks like
    // one: which column holds the addresses, and whether the first row is data. It is offered as
    // last answered for a file with the same first row, else as detected. Tests replace it.
    void SetTableQuestion(TableQuestion ask);
    // Asks that question as the command does.
    std::optional<CheckBoxAnswers> AskOptions(const quillmere::Command& command, const CheckBoxAnswers& offered) const;

    // The entries of a memo-held list as the commands read them: one entry a line, an empty
    // line between others included but no empty last line, each at most 4096 bytes.
    std::vector<std::string> MemoList(const QPlainTextEdit& memo) const;
    // The bytes of the text of an edit or a memo, as the commands and the settings files see
    // them: encoded as the file that the control is loaded from held its text (Edit1-3: the
    // settings file, Memo1: the domain-list file; UTF-8 for a new file and any other memo).
    // The one place where window text becomes bytes.
    std::string TextBytes(const QWidget& control) const;
    // The three suffix texts as the edits hold them now.
    quillmere::SuffixTexts CurrentSuffixTexts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TForm1(std::optional<std::string> settingsFolder, QWidget* parent);
    // The steps of the constructor, in order: the controls of each part of the window, the
    // file dialogs, the questions, the buttons' handlers, and the window's place on screen.
    void CreateToolBar();
    void CreateToolsMenu();
    void CreateSuffixArea();
    void CreateDomainArea();
    void CreateStatusBar();
    void CreateFileDialogs();
    void CreateQuestions();
    void ConnectCommandButtons();
    void CreateShortcuts();
    void CentreOnScreen();
    // FormCreate ends by loading Edit1-3 from the settings file and Memo1 from the domain-list
    // file; FormDestroy ends by storing them there (see the .cpp for what a failure skips).
    void FormCreate();
    void FormDestroy();
    // The program's folder, or the one a test gives, ending in "/"; the settings files are
    // kept there when it can be written, else in the per-user folder.
    std::string SettingsFolder() const;

    // The dialog of each role of the table's files.
    FileDialog& Dialog(quillmere::DialogRole role) const;
    // Runs a dialog that takes one or more existing files; false when it is cancelled.
    bool ExecuteManyDialog(FileDialog& dialog, std::vector<std::string>& files);
    bool ExecuteDialog(FileDialog& dialog);
    // Asks for the command's options and files (the input given when it is not empty), then
    // runs it beside the window (see RunBeside) and shows its results (ShowResult).
    void RunCommand(const quillmere::Command& command, const QString& givenInput = {});
    bool ChooseOptions(const quillmere::Command& command, std::vector<std::optional<std::string>>& options);
    static std::string CheckBoxKey(const quillmere::Command& command, const quillmere::CommandOption& option);
    bool ChooseOptionFiles(const quillmere::Command& command, quillmere::CommandArgs& args);
    bool ChooseFiles(const quillmere::Command& command, quillmere::CommandArgs& args, const QString& givenInput);
    // For a command that reads tables: asks how `input` is read when it is a table (or looks
    // like one) and sets the table options of `args` by the answer; false when cancelled.
    bool ChooseTable(const quillmere::Command& command, const QString& input, quillmere::CommandArgs& args);
    // Before a dialog of a command whose input is `input` is shown: the name it offers and
    // what it refuses, given the files chosen before it.
    void PrepareDialog(FileDialog& dialog, const QString& input, const QStringList& read, const QStringList& written);
    // Shows why a file chosen to be read cannot be; false then.
    bool Readable(const QString& file, quillmere::FileRole role);
    // The summary of a run about to start, as far as the chosen files tell it.
    RunSummary StartSummary(const quillmere::Command& command, const quillmere::CommandArgs& args) const;
    // Shows `summary` of a finished run: its result line (in the status bar when `inStatusBar`,
    // whole in the bar's tooltip) and the buttons 打开所在文件夹 and 详情.
    void ShowSummary(RunSummary summary, bool inStatusBar);
    void OpenSummary();
    void ShowResult(const quillmere::Command& command, const quillmere::CommandResult& result, RunSummary summary,
                    const std::vector<std::string>& commonDomains);
    // Shows `captions` (see UseCaptions) and writes the counts to panels 1, 3 and 5 in turn; a
    // panel without a count is left as it is.
    void ShowCounts(const CountCaptions& captions, const std::vector<std::int64_t>& counts);
    // Shows `captions` on panels 0, 2 and 4; when they change, the counts beside them, which
    // another command wrote, are emptied first. Called by every command before it writes a count.
    void UseCaptions(const CountCaptions& captions);
    // A count a running command tells of (see CommandArgs::showCount).
    void ShowCount(const CountCaptions& captions, std::size_t count, std::optional<std::int64_t> value);
    // Warns after the results that a Ctrl-Z at the start of a line ended the input early.
    void WarnOfLineEnds(const QString& input, const quillmere::CommandResult& result);
    // Runs the menu entry `action` (as its click does) and remembers it as the last choice.
    void RunTool(QAction* action, const quillmere::Command& command);
    // The name under which a menu entry is remembered, and the entry of a name (null for none).
    QString ToolKey(const QAction* action) const;
    QAction* ToolOfKey(const QString& key) const;
    void ShowDomainStats(const quillmere::DomainCounts& counts, const std::vector<std::string>& commonDomains,
                         const QString& input);
    void LayoutControls();
    // Runs `work` on the worker thread, then `done` on the window's thread; an error that
    // escapes either reaches `ErrorReport`, a cancel shows in the status bar.
    void RunBeside(std::function<void()> work, std::function<void()> done);
    void FinishRun(const std::exception_ptr& failure, const std::function<void()>& done);
    // Runs `step` on the window's thread, after what was posted before it (for the steps a
    // command reports while it runs).
    std::function<void()> OnWindowThread(std::function<void()> step);
    void ShowProgress();

    // Controls, in declared order. Each carries its name as its object name too, by which
    // tests find it.
    BevelPanel* Panel5;
    SpeedButton* SpeedButton6;
    SpeedButton* SpeedButton7;
    SpeedButton* SpeedButton1;
    SpeedButton* SpeedButton2;
    BevelPanel* Panel2;
    BevelPanel* Panel4;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    BevelPanel* Panel3;
    QLabel* Label1;
    QPlainTextEdit* Memo1;
    PanelStatusBar* StatusBar1;
    SpeedButton* SpeedButton4;
    // The sixth tool bar button, right of 关于软件: it opens the menu of the list tools.
    SpeedButton* ToolsButton;
    QMenu* ToolsMenu;
    QPushButton* CancelButton;  // 取消, beside the progress of a running command
    // After a run: 打开所在文件夹 opens the folder of its outputs, 详情 its 运行结果 box.
    QPushButton* OpenFolderButton;
    QPushButton* SummaryButton;

    // The dialogs the commands ask through, one per role (OpenDialog1 is the input's, SaveDialog1
    // the matching lines', SaveDialog2 the others'). Each keeps the name last chosen in it.
    std::vector<std::unique_ptr<FileDialog>> m_dialogs;
    std::unique_ptr<FileDialog> StatsCsvDialog;  // 统计表另存为
    std::unique_ptr<FileDialog> StatsPngDialog;  // 统计图另存为

    QPointer<TForm2> m_aboutBox;
    std::function<bool()> m_askStopOnClose;
    OptionsQuestion m_askOptions;
    TableQuestion m_askTable;
    std::unique_ptr<FileChooser> m_chooser;
    std::optional<std::string> m_settingsFolder;  // none: the program's folder
    std::unique_ptr<quillmere::SettingsFiles> m_settings;
    std::unique_ptr<ToolChoiceStore> m_toolChoice;
    std::unique_ptr<FolderStore> m_folderStore;
    std::unique_ptr<FolderStore> m_tableStore;
    std::map<std::string, std::string> m_tableAnswers;  // given this run, by TableKey, as stored
    QString m_outputExtension;  // of the names the save dialogs offer: the table's, or none for a list
    DropQuestion m_askDropCommand;
    std::function<void(const QString& folder)> m_openFolder;
    RunSummary m_lastRun;
    QPointer<RunSummaryDialog> m_summaryDialog;
    bool m_closeRequested = false;  // by the system: no question, the run is stopped
    bool m_toolChoiceLoaded = false;
    QAction* m_lastTool = nullptr;
    std::map<std::string, bool> m_checkBoxes;  // the check boxes as last answered, by command and option
    QPointer<DomainStatsDialog> m_statsDialog;
    // The encodings the two files were read in, and written back in.
    quillmere::TextEncoding m_settingsEncoding = quillmere::TextEncoding::Utf8;
    quillmere::TextEncoding m_domainListEncoding = quillmere::TextEncoding::Utf8;
    // Whether FormCreate read each file (or found it missing): a file that could not be read
    // is not overwritten at the end with texts that did not come from it.
    bool m_settingsLoaded = false;
    bool m_domainListLoaded = false;

    std::thread m_worker;
    bool m_running = false;
    QDateTime m_runStarted;  // a little before the running command started
    QTimer* m_progressTimer;
};

// The warning shown after a pass whose input a Ctrl-Z at the start of a line ended early.
QString CtrlZWarningSentence(const quillmere::CtrlZStop& stop);
// The warning of lone CRs that a command of the first design dropped from its input's lines.
QString LoneCrWarningSentence(std::int64_t dropped);
// The warnings of a table's rows that had no address field, and of where they went.
QStringList TableRowsWarningSentences(const quillmere::CommandResult& result);

// The main window's caption: the title, four spaces, an em dash, the maker's web address and QQ.
QString MainWindowCaption();

}  // namespace mirevant
