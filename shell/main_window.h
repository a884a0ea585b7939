// The main window: the tool bar with the four command buttons, the About button and the
// 更多工具 button with its menu of list tools, the three suffix edits, the common-domain memo,
// the status bar with the counts, and the file dialogs through which the commands ask for
// their files.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include "processing/commands/batch_pass.h"
#include "processing/settings/settings_files.h"
#include "processing/settings/suffix_texts.h"
#include "processing/text/text_encoding.h"
#include "shell/controls.h"
#include "shell/domain_stats.h"
#include "shell/file_dialogs.h"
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
    // The entries of the 更多工具 menu.
    void DedupClick();     // removes duplicate addresses
    void SuppressClick();  // removes the addresses of suppression lists
    void ExtractClick();   // finds the addresses in any text
    void CleanClick();     // the cleaning pass, with an audit file beside the clean file
    void StatsClick();     // counts the lines of each domain and shows 域名统计

    // The menu entry chosen last (this run or, remembered in the settings file, an earlier
    // one): the menu shows it in bold and highlights it when it opens. Null when none.
    QAction* LastTool() const { return m_lastTool; }
    // The 域名统计 dialog of the last statistics run, while it is open; null otherwise.
    DomainStatsDialog* StatsDialog() const { return m_statsDialog; }

    // The dialogs the four commands ask for their files through: the input (OpenDialog1), the
    // matching lines (SaveDialog1) and the others (SaveDialog2).
    const FileDialog& InputDialog() const { return *OpenDialog1; }
    const FileDialog& MatchDialog() const { return *SaveDialog1; }
    const FileDialog& RejectDialog() const { return *SaveDialog2; }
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
    // Replaces the question asked before 智能清理's files: whether typos of common domains are
    // fixed, offered with the last answer; nothing when cancelled. The default is a box with a
    // check box; tests replace it.
    void SetCleanOptionsQuestion(std::function<std::optional<bool>(bool fixTypos)> ask);
    // Asks that question as 智能清理 does.
    std::optional<bool> AskCleanOptions(bool fixTypos) const;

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
    void CentreOnScreen();
    // FormCreate ends by loading Edit1-3 from the settings file and Memo1 from the domain-list
    // file; FormDestroy ends by storing them there (see the .cpp for what a failure skips).
    void FormCreate();
    void FormDestroy();
    // The program's folder, or the one a test gives, ending in "/"; the settings files are
    // kept there when it can be written, else in the per-user folder.
    std::string SettingsFolder() const;

    // Runs OpenDialog1, SaveDialog1, SaveDialog2 in turn; false as soon as one is cancelled.
    bool ChooseFiles(quillmere::PassFiles& files);
    // Runs `input`, `match` and `reject` in turn into `files`; false as soon as one is cancelled.
    bool ChooseFiles(quillmere::PassFiles& files, FileDialog& input, FileDialog& match, FileDialog& reject);
    // Runs a dialog that takes one or more existing files; false when it is cancelled.
    bool ExecuteManyDialog(FileDialog& dialog, std::vector<std::string>& files);
    bool ExecuteDialog(FileDialog& dialog);
    // A pass over chosen files, ready to run beside the window; and what makes it for the files
    // (on the window's thread, where it may read the controls).
    using PassRun = std::function<quillmere::PassCounts()>;
    using PassMaker = std::function<PassRun(const quillmere::PassFiles&)>;
    // Asks for the input (OpenDialog1), match and reject files in turn (a cancel ends the
    // command with nothing done), redraws the window and runs the pass that `makePass` makes
    // for the files. Without dialogs: SaveDialog1 and SaveDialog2, the counts under the
    // captions of the four commands.
    void RunPassOnChosenFiles(const PassMaker& makePass);
    void RunPassOnChosenFiles(const PassMaker& makePass, const CountCaptions& captions, FileDialog& match,
                              FileDialog& reject);
    // Runs `pass` beside the window (see RunBeside), then shows its counts under `captions`
    // and warns of a Ctrl-Z that ended its input.
    void RunPass(PassRun pass, const CountCaptions& captions);
    // Shows `captions` (see UseCaptions) and writes the counts to panels 1, 3 and 5; panel 5
    // is left as it is when there is no `unmatched` count.
    void ShowCounts(const CountCaptions& captions, std::int64_t total, std::int64_t matched,
                    std::optional<std::int64_t> unmatched = std::nullopt);
    // Shows `captions` on panels 0, 2 and 4; when they change, the counts beside them, which
    // another command wrote, are emptied first. Called by every command before it writes a count.
    void UseCaptions(const CountCaptions& captions);
    void EmptyMatchPanels();
    // Warns after the results that a Ctrl-Z at the start of a line ended the input early.
    void WarnOfCtrlZ(const QString& input, const std::optional<quillmere::CtrlZStop>& stop);
    // Runs the menu entry `action` (as its click does) and remembers it as the last choice.
    void RunTool(QAction* action, void (TForm1::*handler)());
    // The name under which a menu entry is remembered, and the entry of a name (null for none).
    QString ToolKey(const QAction* action) const;
    QAction* ToolOfKey(const QString& key) const;
    void ShowDomainStats(const quillmere::DomainCounts& counts, const std::vector<std::string>& commonDomains);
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
    QAction* DedupAction;       // 去除重复
    QAction* SuppressAction;    // 排除名单
    QAction* ExtractAction;     // 提取邮箱
    QAction* CleanAction;       // 智能清理
    QAction* StatsAction;       // 域名统计
    QPushButton* CancelButton;  // 取消, beside the progress of a running command

    // The dialogs the four commands ask through. Each keeps the name last chosen in it.
    std::unique_ptr<FileDialog> OpenDialog1;
    std::unique_ptr<FileDialog> SaveDialog1;
    std::unique_ptr<FileDialog> SaveDialog2;
    // The dialogs the list tools ask through besides OpenDialog1 (their input).
    std::unique_ptr<FileDialog> KeptDialog;         // 保留数据另存为: dedup's and suppress's kept lines
    std::unique_ptr<FileDialog> DuplicatesDialog;   // 重复数据另存为
    std::unique_ptr<FileDialog> ListsDialog;        // 打开排除名单: one or more suppression lists
    std::unique_ptr<FileDialog> RemovedDialog;      // 排除数据另存为
    std::unique_ptr<FileDialog> ExtractOpenDialog;  // 打开要提取邮箱的文件: any text
    std::unique_ptr<FileDialog> ExtractSaveDialog;  // 提取结果另存为
    std::unique_ptr<FileDialog> CleanDialog;        // 清理结果另存为: the clean addresses
    std::unique_ptr<FileDialog> RejectedDialog;     // 无法清理数据另存为: the lines without one
    std::unique_ptr<FileDialog> StatsCsvDialog;     // 统计表另存为
    std::unique_ptr<FileDialog> StatsPngDialog;     // 统计图另存为

    QPointer<TForm2> m_aboutBox;
    std::function<bool()> m_askStopOnClose;
    std::function<std::optional<bool>(bool fixTypos)> m_askCleanOptions;
    std::unique_ptr<FileChooser> m_chooser;
    std::optional<std::string> m_settingsFolder;  // none: the program's folder
    std::unique_ptr<quillmere::SettingsFiles> m_settings;
    std::unique_ptr<ToolChoiceStore> m_toolChoice;
    bool m_toolChoiceLoaded = false;
    QAction* m_lastTool = nullptr;
    bool m_fixTypos = true;  // 智能清理's check box, as last answered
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
    QTimer* m_progressTimer;
};

// The warning shown after a pass whose input a Ctrl-Z at the start of a line ended early.
QString CtrlZWarningText(const QString& input, const quillmere::CtrlZStop& stop);

// The main window's caption: the title, four spaces, an em dash, the maker's web address and QQ.
QString MainWindowCaption();

}  // namespace mirevant
