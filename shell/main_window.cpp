#include "shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <csignal>

#include "processing/commands/command_table.h"
#include "processing/commands/domain_split.h"
#include "processing/commands/list_toolkit.h"
#include "processing/files/file_replace.h"
#include "processing/files/list_file.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"
#include "processing/platform/progress.h"
#include "processing/platform/stop_request.h"
#include "processing/settings/builtin_lists.h"
#include "processing/settings/settings_files.h"
#include "shell/about_box.h"
#include "shell/application.h"
#include "shell/error_report.h"
#include "shell/error_sentences.h"
#include "shell/maker.h"
#include "shell/memo_text.h"

namespace mirevant {

namespace {

// Client size at start and the fixed parts of the layout, in pixels.
constexpr int kStartWidth = 643;
constexpr int kStartHeight = 488;
constexpr int kToolBarHeight = 53;
constexpr int kStatusBarHeight = 19;
constexpr int kSuffixAreaHeight = 127;
constexpr int kTitleHeight = 23;
constexpr int kEditLeft = 80;
constexpr int kEditHeight = 20;
constexpr int kEditRightGap = 4;  // between an edit's right edge and the suffix area's
constexpr int kLabelLeft = 18;

// The status bar's panels: fixed captions on the even ones, counts on 1, 3 and 5.
constexpr int kTotalPanel = 1;
constexpr int kMatchedPanel = 3;
constexpr int kUnmatchedPanel = 5;
constexpr int kStatusPanel = 6;         // the support line; progress while a command runs
constexpr int kProgressInterval = 250;  // milliseconds between two progress updates
constexpr int kCancelButtonWidth = 60;
constexpr int kOpenFolderButtonWidth = 100;
constexpr int kSummaryButtonWidth = 44;
// The tool bar's buttons: 97 x 41, 6 from the top, side by side at a step of 104 from x = 8.
constexpr int kButtonLeft = 8;
constexpr int kButtonStep = 104;
constexpr int kButtonWidth = 97;
constexpr int kButtonHeight = 41;
constexpr int kButtonTop = 6;
constexpr int kToolBarButtons = 6;
// The smallest client size: every toolbar button stays whole, with the margin the five
// buttons of old had on their right.
constexpr int kMinimumWidth = kButtonLeft + (kToolBarButtons - 1) * kButtonStep + kButtonWidth + 9;
constexpr int kMinimumHeight = 260;

QString SupportLine() {
    return QStringLiteral("技术支持热线：") + kSupportPhone + QStringLiteral(" QQ:") + kSupportQq;
}

// A caption without its access key: "智能清理(&C)" gives "智能清理".
QString MenuText(const char* caption) {
    QString text = QString::fromUtf8(caption);
    const qsizetype key = text.indexOf(QStringLiteral("(&"));
    return key < 0 ? text : text.left(key);
}

// The box a command asks for its check-box options through: the command's text above its
// check boxes, ticked as `offered`; nothing when cancelled.
std::optional<CheckBoxAnswers> OptionsBox(QWidget* parent, const quillmere::Command& command,
                                          const CheckBoxAnswers& offered) {
    QDialog box(parent);
    box.setWindowTitle(MenuText(command.caption));
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(QString::fromUtf8(command.optionsText), &box));
    std::vector<QCheckBox*> checks;
    for (const quillmere::CommandOption& option : command.options) {
        if (option.window.checkBox != nullptr) {
            auto* check = new QCheckBox(QString::fromUtf8(option.window.checkBox), &box);
            check->setObjectName(QString::fromLatin1(option.name));
            check->setChecked(offered.at(checks.size()));
            layout->addWidget(check);
            checks.push_back(check);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);
    if (box.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    CheckBoxAnswers answers;
    for (const QCheckBox* check : checks) {
        answers.push_back(check->isChecked());
    }
    return answers;
}

QLabel* MakeLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->adjustSize();
    return label;
}

// A title spanning the top of its area, its text centred both ways.
QLabel* MakeTitle(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPlainTextEdit* MakeMemo(QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setTabChangesFocus(true);
    return memo;
}

// The captions over a command's counts.
CountCaptions CaptionsOf(const quillmere::Command& command) {
    const auto caption = [&](std::size_t i) {
        return i < command.countCaptions.size() ? QString::fromUtf8(command.countCaptions[i]) : QString();
    };
    return {caption(0), caption(1), caption(2)};
}

// "DedupAction" for "dedup": the object name of a menu entry, by which tests find it.
QString ActionName(const char* command) {
    QString name = QString::fromLatin1(command) + QStringLiteral("Action");
    name[0] = name[0].toUpper();
    return name;
}

std::string FileNameBytes(const QString& fileName) {
    // The core's names are UTF-8 on every system (QFile::encodeName would give the ANSI code
    // page on Windows).
    return fileName.toUtf8().toStdString();
}

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The name a save dialog offers for `input`: its name with the dialog's part ("名单.txt" gives
// "名单_符合.txt"; a table keeps its extension, "名单.csv" gives "名单_符合.csv"), in the dialog's
// last folder or else the input's.
QString OfferedName(const FileDialog& dialog, const char* namePart, const QString& input,
                    const QString& tableExtension) {
    const QFileInfo inputInfo(input);
    QString name = inputInfo.completeBaseName();
    if (namePart != nullptr && *namePart != '\0') {
        name += QLatin1Char('_') + QString::fromUtf8(namePart);
    }
    const QString extension = !tableExtension.isEmpty()     ? tableExtension
                              : dialog.defaultExt.isEmpty() ? QStringLiteral("txt")
                                                            : dialog.defaultExt;
    const QString folder = dialog.folder.isEmpty() ? inputInfo.absolutePath() : dialog.folder;
    return QDir::toNativeSeparators(QDir(folder).filePath(name + QLatin1Char('.') + extension));
}

// A pattern as the split takes it: its last four bytes must be "." and an extension of three,
// or the names made from it lose a letter of the name and of the extension.
QString PatternRefusal(const QString& pattern) {
    const std::string name = FileNameBytes(QFileInfo(pattern).fileName());
    if (name.size() >= 4 && name[name.size() - 4] == '.') {
        return {};
    }
    return QStringLiteral("文件名样式“") + QFileInfo(pattern).fileName() +
           QStringLiteral(
               "”须以“.”和三个字符的扩展名结尾（如 名单.txt）：分域文件名由它去掉最后四个字符、"
               "加上“_域名_行数.”和最后三个字符组成，否则名称和扩展名都会被截断，例如 ") +
           FromBytes(quillmere::BucketFileName(FileNameBytes(QFileInfo(pattern).fileName()), "qq.com", 2)) +
           QStringLiteral("。");
}

// The names the split makes from `pattern`, as the pattern dialog shows them while it is typed.
QString PatternExample(const QString& typed) {
    QString name = QFileInfo(typed).fileName();
    if (name.isEmpty()) {
        return QStringLiteral("分域文件名样式：每个常见域名一个文件，名称由此样式生成（本身不写入）。");
    }
    if (QFileInfo(name).suffix().isEmpty()) {
        name += QStringLiteral(".txt");  // as the dialog completes it
    }
    if (QString refusal = PatternRefusal(name); !refusal.isEmpty()) {
        return refusal;
    }
    const std::string bytes = FileNameBytes(name);
    return QStringLiteral("将生成：%1、%2 …（每个域名一个文件，数字为其行数；此名称本身不写入）")
        .arg(FromBytes(quillmere::BucketFileName(bytes, "qq.com", 120)),
             FromBytes(quillmere::BucketFileName(bytes, "163.com", 35)));
}

// The bucket files a split with `pattern` wrote for `domains` since `since`: the names it makes
// ("<pattern less 4>_<domain>_<lines>.<last 3>") of files changed in the run.
QStringList SplitFiles(const QString& pattern, const std::vector<std::string>& domains, const QDateTime& since) {
    const std::string name = FileNameBytes(QFileInfo(pattern).fileName());
    if (name.size() < 4) {
        return {};
    }
    const QDir folder = QFileInfo(pattern).absoluteDir();
    const QString stem = FromBytes(name.substr(0, name.size() - 4)) + QLatin1Char('_');
    const QString extension = QLatin1Char('.') + FromBytes(name.substr(name.size() - 3));
    QStringList files;
    for (const std::string& domain : domains) {
        const QString prefix = stem + FromBytes(domain) + QLatin1Char('_');
        const QStringList found = folder.entryList(
            {QString(prefix).replace(QLatin1Char('*'), QLatin1Char('?')) + QStringLiteral("*") + extension},
            QDir::Files);
        for (const QString& file : found) {
            const QString count = file.mid(prefix.size(), file.size() - prefix.size() - extension.size());
            bool number = false;
            count.toLongLong(&number);
            if (number && file.startsWith(prefix) && QFileInfo(folder.filePath(file)).lastModified() >= since) {
                files << QDir::toNativeSeparators(folder.filePath(file));
            }
        }
    }
    return files;
}

}  // namespace

QString MainWindowCaption() {
    return kApplicationTitle + QStringLiteral("    —") + kMakerWebAddress + QStringLiteral(" QQ:") + kSupportQq;
}

TForm1::TForm1(QWidget* parent) : TForm1(std::optional<std::string>(), parent) {}

TForm1::TForm1(std::string settingsFolder, QWidget* parent)
    : TForm1(std::optional<std::string>(std::move(settingsFolder)), parent) {}

TForm1::TForm1(std::optional<std::string> settingsFolder, QWidget* parent)
    : QWidget(parent), m_chooser(std::make_unique<QtFileChooser>()), m_settingsFolder(std::move(settingsFolder)) {
    setWindowTitle(MainWindowCaption());
    setFont(WindowFont());
    resize(kStartWidth, kStartHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    CreateToolBar();
    CreateToolsMenu();
    CreateSuffixArea();
    CreateDomainArea();
    CreateStatusBar();
    CreateFileDialogs();
    CreateQuestions();
    ConnectCommandButtons();
    CreateShortcuts();
    setAcceptDrops(true);

    LayoutControls();
    CentreOnScreen();
    Edit1->setFocus();

    Guarded([this] { FormCreate(); });
}

// Panel5 and its six buttons, in the order of the design; LayoutControls places them.
void TForm1::CreateToolBar() {
    Panel5 = Named(new BevelPanel(this), "Panel5");
    // The four commands' buttons take their captions and tips from the table of commands.
    const auto commandButton = [this](const char* command, const char* icon, const char* name) {
        const quillmere::Command& entry = *quillmere::FindCommand(command);
        return Named(new SpeedButton(QString::fromUtf8(entry.caption), QString::fromUtf8(entry.hint),
                                     QIcon(QString::fromLatin1(icon)), Panel5),
                     name);
    };
    SpeedButton6 = commandButton("common", ":/mirevant/common.png", "SpeedButton6");
    SpeedButton7 = commandButton("correct", ":/mirevant/correct.png", "SpeedButton7");
    SpeedButton1 = Named(new SpeedButton(QStringLiteral("关于软件"), QStringLiteral("软件版本信息"),
                                         QIcon(QStringLiteral(":/mirevant/about.png")), Panel5),
                         "SpeedButton1");
    SpeedButton2 = commandButton("format", ":/mirevant/format.png", "SpeedButton2");
    SpeedButton4 = commandButton("split", ":/mirevant/split.png", "SpeedButton4");
    ToolsButton = Named(
        new SpeedButton(QStringLiteral("更多工具"), QStringLiteral("去除重复、排除名单、提取邮箱、智能清理和域名统计"),
                        QIcon(QStringLiteral(":/mirevant/tools.png")), Panel5),
        "ToolsButton");
}

// The menu of ToolsButton: an entry for each command of the table that has no button of its
// own, each run through RunTool.
void TForm1::CreateToolsMenu() {
    ToolsMenu = Named(new QMenu(ToolsButton), "ToolsMenu");
    ToolsMenu->setWindowTitle(QStringLiteral("更多工具"));  // the menu's name on screen, where tests find it
    ToolsMenu->setToolTipsVisible(true);
    for (const quillmere::Command& command : quillmere::Commands()) {
        if (!command.inToolsMenu) {
            continue;
        }
        QAction* action = ToolsMenu->addAction(QString::fromUtf8(command.caption));
        action->setObjectName(ActionName(command.name));
        action->setToolTip(QString::fromUtf8(command.hint));
        action->setData(QString::fromLatin1(command.name));
        connect(action, &QAction::triggered, this, [this, action, &command] { RunTool(action, command); });
    }
    ToolsButton->setMenu(ToolsMenu);
    ToolsButton->setPopupMode(QToolButton::InstantPopup);
    // The last choice is highlighted when the menu opens: Enter runs it again.
    connect(ToolsMenu, &QMenu::aboutToShow, this, [this] { ToolsMenu->setActiveAction(m_lastTool); });
}

// Panel2, the work area, and in it Panel4: the three suffix edits with their labels and title.
void TForm1::CreateSuffixArea() {
    Panel2 = Named(new BevelPanel(this), "Panel2");
    Panel4 = Named(new BevelPanel(Panel2), "Panel4");
    Label3 = Named(MakeLabel(QStringLiteral("2位数域名"), Panel4), "Label3");
    Label4 = Named(MakeLabel(QStringLiteral("3位数域名"), Panel4), "Label4");
    Label5 = Named(MakeLabel(QStringLiteral("4位数域名"), Panel4), "Label5");
    Label2 = Named(MakeTitle(QStringLiteral("常见正确域名后缀"), Panel4), "Label2");
    Edit1 = Named(new QLineEdit(QString::fromUtf8(quillmere::kBuiltinSuffixText2), Panel4), "Edit1");
    Edit2 = Named(new QLineEdit(QString::fromUtf8(quillmere::kBuiltinSuffixText3), Panel4), "Edit2");
    Edit3 = Named(new QLineEdit(QString::fromUtf8(quillmere::kBuiltinSuffixText4), Panel4), "Edit3");
    for (QLineEdit* edit : {Edit1, Edit2, Edit3}) {
        edit->setCursorPosition(0);
    }
}

// Panel3, below the suffix area: the common-domain memo with its title. The tab goes from
// the edits to the memo.
void TForm1::CreateDomainArea() {
    Panel3 = Named(new BevelPanel(Panel2), "Panel3");
    Label1 = Named(MakeTitle(QStringLiteral("常见正确邮箱域名"), Panel3), "Label1");
    Memo1 = Named(MakeMemo(Panel3), "Memo1");
    SetMemoText(*Memo1, QString::fromStdString(quillmere::BuiltinCommonDomainText()));

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Memo1);
}

// StatusBar1: the counts under their captions and the support line, where a running command
// shows its progress (updated by m_progressTimer) beside the cancel button.
void TForm1::CreateStatusBar() {
    StatusBar1 = Named(new PanelStatusBar(this), "StatusBar1");
    StatusBar1->setFont(StatusBarFont());
    const CountCaptions captions = CaptionsOf(*quillmere::FindCommand("format"));
    StatusBar1->addPanel(40, captions.total);
    StatusBar1->addPanel(60);
    StatusBar1->addPanel(40, captions.matched);
    StatusBar1->addPanel(60);
    StatusBar1->addPanel(40, captions.unmatched);
    StatusBar1->addPanel(60);
    StatusBar1->addPanel(0, SupportLine());

    CancelButton = Named(new QPushButton(QStringLiteral("取消"), StatusBar1), "CancelButton");
    CancelButton->setToolTip(QStringLiteral("停止正在运行的命令，不改动任何输出文件"));
    CancelButton->setFocusPolicy(Qt::NoFocus);
    CancelButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelCommand(); });
    OpenFolderButton = Named(new QPushButton(QStringLiteral("打开所在文件夹"), StatusBar1), "OpenFolderButton");
    OpenFolderButton->setToolTip(QStringLiteral("在文件管理器中打开上次运行写入的文件所在的文件夹"));
    OpenFolderButton->hide();
    connect(OpenFolderButton, &QPushButton::clicked, this, [this] { m_openFolder(m_lastRun.folder); });
    SummaryButton = Named(new QPushButton(QStringLiteral("详情"), StatusBar1), "SummaryButton");
    SummaryButton->setToolTip(QStringLiteral("上次运行的结果：计数、写入的文件和所在文件夹"));
    SummaryButton->hide();
    connect(SummaryButton, &QPushButton::clicked, this, [this] { OpenSummary(); });
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(kProgressInterval);
    connect(m_progressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
}

// The dialogs the commands ask for their files through, one for each role of the table's
// files, and the 域名统计 dialog's.
void TForm1::CreateFileDialogs() {
    for (const quillmere::DialogSpec& dialogSpec : quillmere::DialogSpecs()) {
        const DialogKind kind = dialogSpec.kind == quillmere::DialogKind::Open       ? DialogKind::Open
                                : dialogSpec.kind == quillmere::DialogKind::OpenMany ? DialogKind::OpenMany
                                : dialogSpec.kind == quillmere::DialogKind::Pattern  ? DialogKind::Pattern
                                                                                     : DialogKind::Save;
        auto dialog = std::make_unique<FileDialog>(kind, QString::fromUtf8(dialogSpec.caption));
        if (dialogSpec.filter != nullptr) {
            dialog->filter = QString::fromUtf8(dialogSpec.filter);
        }
        if (dialogSpec.defaultExt != nullptr) {
            dialog->defaultExt = QString::fromUtf8(dialogSpec.defaultExt);
        }
        m_dialogs.push_back(std::move(dialog));
    }
    StatsCsvDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("统计表另存为"));
    StatsCsvDialog->filter = QStringLiteral("CSV Files(*.csv)|*.csv");
    StatsCsvDialog->defaultExt = QStringLiteral("csv");
    StatsPngDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("统计图另存为"));
    StatsPngDialog->filter = QStringLiteral("PNG Images(*.png)|*.png");
    StatsPngDialog->defaultExt = QStringLiteral("png");
}

FileDialog& TForm1::Dialog(quillmere::DialogRole role) const {
    return *m_dialogs.at(static_cast<std::size_t>(role));
}

// The questions the window asks besides the file dialogs; tests replace them.
void TForm1::CreateQuestions() {
    m_askOptions = [this](const quillmere::Command& command, const CheckBoxAnswers& offered) {
        return OptionsBox(this, command, offered);
    };
    m_askTable = [this](const TablePreview& preview, const TableAnswer& offered) {
        return AskTableColumn(this, preview, offered);
    };
    m_askDropCommand = [this](const QString&) -> const quillmere::Command* {
        QMenu menu(this);
        menu.setWindowTitle(QStringLiteral("用哪个命令处理此文件"));
        for (const quillmere::Command& command : quillmere::Commands()) {
            menu.addAction(QString::fromUtf8(command.caption))->setData(QString::fromLatin1(command.name));
        }
        const QAction* chosen = menu.exec(QCursor::pos());
        return chosen == nullptr ? nullptr : quillmere::FindCommand(chosen->data().toString().toStdString());
    };
    m_openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    m_askStopOnClose = [this] {
        return QMessageBox::question(this, ApplicationTitle(), QStringLiteral("命令正在运行。要停止它并关闭窗口吗？"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
}

// The command buttons and 关于软件 run their handlers through `Guarded`.
void TForm1::ConnectCommandButtons() {
    const std::pair<SpeedButton*, void (TForm1::*)()> handlers[] = {
        {SpeedButton2, &TForm1::SpeedButton2Click}, {SpeedButton7, &TForm1::SpeedButton7Click},
        {SpeedButton6, &TForm1::SpeedButton6Click}, {SpeedButton4, &TForm1::SpeedButton4Click},
        {SpeedButton1, &TForm1::SpeedButton1Click},
    };
    for (const auto& entry : handlers) {
        // A variable of its own, as clang before 16 lets no lambda capture a structured binding.
        const auto handler = entry.second;
        connect(entry.first, &QToolButton::clicked, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    }
}

// Each of the six buttons has a key (Ctrl+1 to Ctrl+6, left to right), named in its tooltip;
// the captions stay as they are. 更多工具's key opens its menu.
void TForm1::CreateShortcuts() {
    int number = 1;
    for (SpeedButton* button : {SpeedButton2, SpeedButton7, SpeedButton6, SpeedButton4, SpeedButton1, ToolsButton}) {
        const QKeySequence key(QStringLiteral("Ctrl+%1").arg(number++));
        button->setToolTip(button->toolTip() + QStringLiteral("（") + key.toString(QKeySequence::NativeText) +
                           QStringLiteral("）"));
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, button] {
            if (!button->isEnabled()) {
                return;
            }
            if (button == ToolsButton) {
                ToolsButton->showMenu();
            } else {
                button->click();
            }
        });
    }
}

// Centred on the desktop.
void TForm1::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TForm1::~TForm1() {
    if (m_running) {
        CancelCommand();
        WaitForCommand();
    }
    Guarded([this] { FormDestroy(); });
}

void TForm1::FormCreate() {
    m_settings = std::make_unique<quillmere::SettingsFiles>(quillmere::LocateSettings(SettingsFolder()));
    const quillmere::SuffixTexts texts = m_settings->LoadSuffixTexts();
    m_settingsEncoding = m_settings->SettingsEncoding();
    const std::pair<QLineEdit*, const std::string*> edits[] = {
        {Edit1, &texts.two}, {Edit2, &texts.three}, {Edit3, &texts.four}};
    for (const auto& [edit, text] : edits) {
        edit->setText(DecodedText(*text, m_settingsEncoding));
        edit->setCursorPosition(0);
    }
    m_settingsLoaded = true;

    m_toolChoice = std::make_unique<ToolChoiceStore>(quillmere::LocateSettings(SettingsFolder()));
    m_lastTool = ToolOfKey(QString::fromStdString(m_toolChoice->Load()));
    ToolsMenu->setDefaultAction(m_lastTool);
    m_toolChoiceLoaded = true;

    // The dialogs' folders as URLs (see FolderStore); one that is gone counts as none.
    m_folderStore = std::make_unique<FolderStore>(quillmere::LocateSettings(SettingsFolder()));
    for (std::size_t i = 0; i < m_dialogs.size(); ++i) {
        const QUrl url(QString::fromStdString(m_folderStore->Load(quillmere::DialogSpecs()[i].key)));
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
            m_dialogs[i]->folder = url.toLocalFile();
        }
    }

    m_tableStore = std::make_unique<FolderStore>(quillmere::LocateSettings(SettingsFolder()), kTablesSection);

    // A domain-list file that exists but cannot be read throws here; Memo1 then keeps its
    // built-in entries, and FormDestroy leaves the file as it is.
    const std::optional<std::string> domainList = m_settings->LoadDomainListText();
    if (domainList) {
        m_domainListEncoding = m_settings->DomainListEncoding();
        SetMemoText(*Memo1, MemoTextOfFile(*domainList, m_domainListEncoding));
    }
    m_domainListLoaded = true;
}

void TForm1::FormDestroy() {
    if (!m_settingsLoaded) {
        return;
    }
    // Each file is written only when the window holds something else than was read. A store
    // that fails says so; one of the settings file also ends the store, so that the domain
    // list is then not written either.
    m_settings->StoreSuffixTexts(CurrentSuffixTexts());
    if (m_domainListLoaded) {
        m_settings->StoreDomainListText(TextBytes(*Memo1));
    }
    // Last, as the least of what is kept: the menu's last choice, in a section of its own.
    if (m_toolChoiceLoaded && m_lastTool != nullptr) {
        m_toolChoice->Store(ToolKey(m_lastTool).toStdString());
    }
    if (m_folderStore) {
        std::map<std::string, std::string> folders;
        for (std::size_t i = 0; i < m_dialogs.size(); ++i) {
            if (!m_dialogs[i]->folder.isEmpty()) {
                folders[quillmere::DialogSpecs()[i].key] =
                    QUrl::fromLocalFile(m_dialogs[i]->folder).toEncoded().toStdString();
            }
        }
        m_folderStore->Store(folders);
    }
    if (m_tableStore) {
        m_tableStore->Store(m_tableAnswers);
    }
}

std::string TForm1::SettingsFolder() const {
    return m_settingsFolder ? *m_settingsFolder : quillmere::ProgramFolder();
}

void TForm1::SetFileChooser(std::unique_ptr<FileChooser> chooser) {
    m_chooser = std::move(chooser);
}

void TForm1::SetAboutBox(TForm2* aboutBox) {
    m_aboutBox = aboutBox;
}

void TForm1::SetStopOnCloseQuestion(std::function<bool()> ask) {
    m_askStopOnClose = std::move(ask);
}

void TForm1::SetTableQuestion(TableQuestion ask) {
    m_askTable = std::move(ask);
}

void TForm1::SetOptionsQuestion(OptionsQuestion ask) {
    m_askOptions = std::move(ask);
}

std::optional<CheckBoxAnswers> TForm1::AskOptions(const quillmere::Command& command,
                                                  const CheckBoxAnswers& offered) const {
    return m_askOptions(command, offered);
}

// The four commands of the tool bar. The correction and the common-domain screen redraw the
// window before their dialogs too.
void TForm1::SpeedButton2Click() {
    RunCommand(*quillmere::FindCommand("format"));
}

void TForm1::SpeedButton7Click() {
    repaint();
    RunCommand(*quillmere::FindCommand("correct"));
}

void TForm1::SpeedButton6Click() {
    repaint();
    RunCommand(*quillmere::FindCommand("common"));
}

void TForm1::SpeedButton4Click() {
    RunCommand(*quillmere::FindCommand("split"));
}

// The 更多工具 menu: each entry runs its command as a button does, and is remembered.
void TForm1::RunTool(QAction* action, const quillmere::Command& command) {
    m_lastTool = action;
    ToolsMenu->setDefaultAction(action);
    Guarded([this, &command] { RunCommand(command); });
}

QString TForm1::ToolKey(const QAction* action) const {
    return action == nullptr ? QString() : action->data().toString();
}

QAction* TForm1::ToolOfKey(const QString& key) const {
    for (QAction* action : ToolsMenu->actions()) {
        if (!key.isEmpty() && ToolKey(action) == key) {
            return action;
        }
    }
    return nullptr;
}

// A command asks for its check-box options, then its files in turn (a cancel of either ends it
// with nothing done), reads the lists as the window holds them, and runs beside the window.
void TForm1::RunCommand(const quillmere::Command& command, const QString& givenInput) {
    quillmere::CommandArgs args;
    if (!ChooseOptions(command, args.options) || !ChooseFiles(command, args, givenInput) ||
        !ChooseOptionFiles(command, args)) {
        return;
    }
    for (std::size_t i = 0; i < command.options.size(); ++i) {
        if (command.options[i].window.fromFiles != nullptr) {
            args.options[i] = command.options[i].window.fromFiles(args.files);
        }
    }
    auto domains = std::make_shared<const std::vector<std::string>>(
        command.lists == quillmere::ListNeed::None ? std::vector<std::string>() : MemoList(*Memo1));
    args.domains = [domains] { return *domains; };
    args.suffixes = [suffixes = CurrentSuffixTexts()] { return suffixes; };
    args.showCount = [this, captions = CaptionsOf(command)](std::size_t count, std::optional<std::int64_t> value) {
        OnWindowThread([this, captions, count, value] { ShowCount(captions, count, value); })();
    };
    // The counts of the run before are no longer true; the captions are this command's.
    UseCaptions(CaptionsOf(command));
    for (const int panel : {kTotalPanel, kMatchedPanel, kUnmatchedPanel}) {
        StatusBar1->setPanelText(panel, {});
    }
    RunSummary summary = StartSummary(command, args);
    repaint();
    auto result = std::make_shared<quillmere::CommandResult>();
    RunBeside([result, args, &command] { *result = command.run(args); },
              [this, result, &command, summary, domains] { ShowResult(command, *result, summary, *domains); });
}

RunSummary TForm1::StartSummary(const quillmere::Command& command, const quillmere::CommandArgs& args) const {
    RunSummary summary;
    summary.command = MenuText(command.caption);
    summary.input = FromBytes(args.File(0));
    for (std::size_t i = 0; i < command.files.size(); ++i) {
        if (quillmere::DialogOf(command.files[i].dialog).kind == quillmere::DialogKind::Save) {
            summary.files << FromBytes(args.File(i));
        }
    }
    for (std::size_t i = 0; i < command.options.size(); ++i) {
        if ((command.options[i].window.fromFiles != nullptr || command.options[i].window.saveAs) && args.options[i]) {
            summary.files << FromBytes(*args.options[i]);  // the audit file beside the clean file, the roles file
        }
    }
    // The folder of the first file written, or of the split's names.
    QString firstOutput = summary.files.isEmpty() ? summary.input : summary.files.constFirst();
    for (std::size_t i = 0; i < command.files.size(); ++i) {
        if (quillmere::DialogOf(command.files[i].dialog).kind == quillmere::DialogKind::Pattern) {
            firstOutput = FromBytes(args.File(i));
        }
    }
    summary.folder = QDir::toNativeSeparators(QFileInfo(firstOutput).absolutePath());
    return summary;
}

// The options a command's check boxes set, offered as last answered; the others as the
// command line leaves them by default. False when the box is cancelled.
bool TForm1::ChooseOptions(const quillmere::Command& command, std::vector<std::optional<std::string>>& options) {
    CheckBoxAnswers offered;
    for (const quillmere::CommandOption& option : command.options) {
        if (option.window.checkBox != nullptr) {
            const auto answered = m_checkBoxes.find(CheckBoxKey(command, option));
            // A box that asks for one more file is offered unticked until it is ticked once.
            offered.push_back(answered == m_checkBoxes.end() ? !option.window.saveAs && option.window.firstTicked
                                                             : answered->second);
        }
    }
    if (!offered.empty()) {
        const std::optional<CheckBoxAnswers> answers = AskOptions(command, offered);
        if (!answers) {
            return false;
        }
        offered = *answers;
    }
    options.clear();
    std::size_t box = 0;
    for (const quillmere::CommandOption& option : command.options) {
        if (option.window.checkBox != nullptr) {
            const bool checked = offered.at(box++);
            m_checkBoxes[CheckBoxKey(command, option)] = checked;
            if (option.window.checkedValue != nullptr) {
                const char* value = checked ? option.window.checkedValue : option.defaultValue;
                options.emplace_back(value == nullptr ? std::optional<std::string>()
                                                      : std::optional<std::string>(value));
                continue;
            }
            options.push_back(checked != option.window.checkedMeansOff ? std::optional<std::string>("1")
                                                                       : std::nullopt);
        } else {
            options.push_back(option.defaultValue == nullptr ? std::optional<std::string>()
                                                             : std::optional<std::string>(option.defaultValue));
        }
    }
    return true;
}

std::string TForm1::CheckBoxKey(const quillmere::Command& command, const quillmere::CommandOption& option) {
    return std::string(command.name) + " " + option.name;
}

// Asks for the file of each ticked box that names one, after the command's own files (none of
// which it may be); false when a dialog is cancelled.
bool TForm1::ChooseOptionFiles(const quillmere::Command& command, quillmere::CommandArgs& args) {
    QStringList read;
    QStringList written;
    for (std::size_t i = 0; i < command.files.size(); ++i) {
        const DialogKind kind = Dialog(command.files[i].dialog).kind;
        for (const std::string& name : args.files[i]) {
            (kind == DialogKind::Open || kind == DialogKind::OpenMany ? read : written) << FromBytes(name);
        }
    }
    for (std::size_t i = 0; i < command.options.size(); ++i) {
        const std::optional<quillmere::DialogRole> saveAs = command.options[i].window.saveAs;
        if (!saveAs || !args.options[i]) {
            continue;
        }
        FileDialog& dialog = Dialog(*saveAs);
        PrepareDialog(dialog, FromBytes(args.File(0)), read, written);
        if (!ExecuteDialog(dialog)) {
            return false;
        }
        args.options[i] = FileNameBytes(dialog.fileName);
        written << dialog.fileName;
    }
    return true;
}

// Runs each file's dialog in turn into `files` (the first, the input, is `givenInput` when that
// is not empty); false as soon as one is cancelled, or a file to be read cannot be: that is
// told at once, before the dialogs that follow.
bool TForm1::ChooseFiles(const quillmere::Command& command, quillmere::CommandArgs& args, const QString& givenInput) {
    std::vector<std::vector<std::string>>& files = args.files;
    files.clear();
    m_outputExtension.clear();
    QString input = givenInput;
    QStringList read;
    QStringList written;
    for (const quillmere::CommandFile& file : command.files) {
        FileDialog& dialog = Dialog(file.dialog);
        std::vector<std::string> names;
        if (files.empty() && !givenInput.isEmpty()) {
            dialog.fileName = givenInput;
            dialog.folder = QFileInfo(givenInput).absolutePath();
            names.push_back(FileNameBytes(givenInput));
        } else {
            PrepareDialog(dialog, input, read, written);
            if (dialog.kind == DialogKind::OpenMany ? !ExecuteManyDialog(dialog, names) : !ExecuteDialog(dialog)) {
                return false;
            }
            if (dialog.kind != DialogKind::OpenMany) {
                names.push_back(FileNameBytes(dialog.fileName));
            }
        }
        const bool reads = dialog.kind == DialogKind::Open || dialog.kind == DialogKind::OpenMany;
        for (const std::string& name : names) {
            const QString path = FromBytes(name);
            const quillmere::FileRole role =
                files.empty() ? quillmere::FileRole::Input : quillmere::FileRole::SuppressionList;
            if (reads && !Readable(path, role)) {
                return false;
            }
            (reads ? read : written) << path;
        }
        if (files.empty()) {
            input = FromBytes(names.front());
            if (!ChooseTable(command, input, args)) {
                return false;
            }
        }
        files.push_back(std::move(names));
    }
    return true;
}

bool TForm1::ChooseTable(const quillmere::Command& command, const QString& input, quillmere::CommandArgs& args) {
    // Only a file's start can be looked at and read again: a pipe or a FIFO would lose it.
    if (!quillmere::TakesTables(command) || !QFileInfo(input).isFile()) {
        return true;
    }
    // The request of a run cancelled before is done with (no command runs while files are
    // chosen), and the look at the file's start must not take it for its own.
    quillmere::ClearStopRequest();
    const quillmere::TablePeek peek = quillmere::PeekTable(FileNameBytes(input));
    if (!peek.looksLikeTable) {
        return true;
    }
    const std::string key = TableKey(peek);
    TableAnswer offered = DetectedAnswer(peek);
    if (const auto given = m_tableAnswers.find(key); given != m_tableAnswers.end()) {
        offered = AnswerOfStored(given->second).value_or(offered);
    } else if (m_tableStore) {
        offered = AnswerOfStored(m_tableStore->Load(key)).value_or(offered);
    }
    const TablePreview preview = PreviewOf(input, peek);
    if (offered.asPlainText && !preview.offerPlainText) {
        offered = DetectedAnswer(peek);
    }
    const std::optional<TableAnswer> answer = m_askTable(preview, offered);
    if (!answer) {
        return false;
    }
    m_tableAnswers[key] = StoredAnswer(*answer);
    if (answer->asPlainText) {
        return true;
    }
    args.options.at(command.Option(quillmere::kColumnOption)) = std::to_string(answer->column + 1);
    args.options.at(command.Option(quillmere::kNoHeaderOption)) =
        answer->firstRowIsData ? std::optional<std::string>("1") : std::nullopt;
    // The outputs are tables too: their offered names keep the input's extension.
    m_outputExtension = QFileInfo(input).suffix();
    return true;
}

void TForm1::PrepareDialog(FileDialog& dialog, const QString& input, const QStringList& read,
                           const QStringList& written) {
    const quillmere::DialogSpec& described = quillmere::DialogSpecs().at(static_cast<std::size_t>(
        std::find_if(m_dialogs.begin(), m_dialogs.end(), [&](const auto& each) { return each.get() == &dialog; }) -
        m_dialogs.begin()));
    const bool saves = dialog.kind == DialogKind::Save || dialog.kind == DialogKind::Pattern;
    // A name chosen for this input is offered again; for another input, one made from its name.
    if (saves && !input.isEmpty() && dialog.forInput != input) {
        dialog.fileName = OfferedName(dialog, described.namePart, input,
                                      dialog.kind == DialogKind::Save ? m_outputExtension : QString());
    }
    dialog.forInput = input;
    dialog.example = dialog.kind == DialogKind::Pattern ? NameCheck(PatternExample) : NameCheck();
    if (dialog.kind == DialogKind::Pattern) {
        dialog.refuse = PatternRefusal;
    } else if (dialog.kind == DialogKind::Save) {
        dialog.refuse = [read, written](const QString& path) {
            if (QString reason = OutputRefusal(path, read); !reason.isEmpty()) {
                return reason;
            }
            return OutputRefusal(path, written).isEmpty()
                       ? QString()
                       : QStringLiteral("无法写入输出文件“") + QFileInfo(path).fileName() +
                             QStringLiteral("”：该文件已选作本次的另一个输出文件。");
        };
    } else {
        dialog.refuse = {};
    }
}

bool TForm1::Readable(const QString& file, quillmere::FileRole role) {
    const QString problem = InputProblem(file);
    if (problem.isEmpty()) {
        return true;
    }
    // The sentence names the role of an input; a list says so itself.
    QString sentence = problem;
    if (role == quillmere::FileRole::SuppressionList) {
        sentence.replace(QStringLiteral("输入文件"), QStringLiteral("排除名单"));
    }
    // Below it, what the system would say, as the run would have reported it.
    const QFileInfo info(file);
    const std::string detail = !info.exists() ? quillmere::FileErrorMessage(quillmere::kFileNotFoundCode,
                                                                            QFileInfo(info.absolutePath()).isDir())
                               : info.isDir() ? std::string("Is a directory")
                                              : std::string("File access denied");
    ErrorReport(sentence.toStdString() + "\n" + detail, FileNameBytes(file));
    return false;
}

// The end of a run: its counts under its captions, its note, the 域名统计 dialog of counted
// domains, and a warning of a Ctrl-Z that ended its input.
void TForm1::ShowResult(const quillmere::Command& command, const quillmere::CommandResult& result, RunSummary summary,
                        const std::vector<std::string>& commonDomains) {
    const CountCaptions captions = CaptionsOf(command);
    ShowCounts(captions, result.counts);
    const QString captionTexts[] = {captions.total, captions.matched, captions.unmatched};
    for (std::size_t i = 0; i < result.counts.size() && i < 3; ++i) {
        summary.counts << captionTexts[i] + QString::number(result.counts[i]);
    }
    summary.result = FromBytes(result.note);
    const bool split = command.files.size() > 1 && command.files[1].dialog == quillmere::DialogRole::SplitPattern;
    // A line of its own in the status bar: the command's note, or the split's files.
    const bool told = !summary.result.isEmpty() || split;
    if (split) {
        // Its own files: their number and folder, and the list in the summary.
        const QStringList buckets = SplitFiles(Dialog(command.files[1].dialog).fileName, commonDomains, m_runStarted);
        summary.result = QStringLiteral("已写入 %1 个分域文件和其余数据文件，位于“%2”")
                             .arg(buckets.size())
                             .arg(QDir::toNativeSeparators(summary.folder));
        summary.files = buckets + summary.files;
    } else if (summary.result.isEmpty()) {
        summary.result = QStringLiteral("已写入 %1 个文件，位于“%2”")
                             .arg(summary.files.size())
                             .arg(QDir::toNativeSeparators(summary.folder));
    }
    ShowSummary(std::move(summary), told);
    if (result.domains) {
        ShowDomainStats(*result.domains, commonDomains, m_lastRun.input);
    }
    WarnOfLineEnds(m_lastRun.input, result);
}

void TForm1::ShowSummary(RunSummary summary, bool inStatusBar) {
    m_lastRun = std::move(summary);
    if (inStatusBar) {
        // Until the next command ends; whole in the tooltip and in 详情 when the panel cuts it.
        StatusBar1->setPanelText(kStatusPanel, m_lastRun.result);
    }
    StatusBar1->setToolTip(m_lastRun.result);
    OpenFolderButton->show();
    SummaryButton->show();
    LayoutControls();
}

void TForm1::OpenSummary() {
    if (m_summaryDialog) {
        m_summaryDialog->close();
    }
    auto* dialog = new RunSummaryDialog(
        m_lastRun, [this](const QString& folder) { m_openFolder(folder); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_summaryDialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void TForm1::ShowDomainStats(const quillmere::DomainCounts& counts, const std::vector<std::string>& commonDomains,
                             const QString& input) {
    if (m_statsDialog) {
        m_statsDialog->close();
    }
    auto* dialog = new DomainStatsDialog(
        MakeDomainStats(counts, commonDomains), input,
        [this](FileDialog& fileDialog) { return ExecuteDialog(fileDialog); }, *StatsCsvDialog, *StatsPngDialog, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_statsDialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void TForm1::RunBeside(std::function<void()> work, std::function<void()> done) {
    quillmere::ClearStopRequest();
    quillmere::CurrentProgress().Reset();
    m_running = true;
    m_runStarted = QDateTime::currentDateTime().addSecs(-2);  // file times are kept in whole seconds or two
    for (SpeedButton* button : {SpeedButton2, SpeedButton7, SpeedButton6, SpeedButton4, ToolsButton}) {
        button->setEnabled(false);
    }
    OpenFolderButton->hide();
    SummaryButton->hide();
    StatusBar1->setToolTip({});
    CancelButton->show();
    m_progressTimer->start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_worker = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this, failure, done = std::move(done)] { FinishRun(failure, done); }, Qt::QueuedConnection);
    });
}

void TForm1::FinishRun(const std::exception_ptr& failure, const std::function<void()>& done) {
    m_worker.join();
    m_progressTimer->stop();
    QApplication::restoreOverrideCursor();
    CancelButton->hide();
    // What the last run left there (a cancel, an audit file) gives way to the support line.
    StatusBar1->setPanelText(kStatusPanel, SupportLine());
    for (SpeedButton* button : {SpeedButton2, SpeedButton7, SpeedButton6, SpeedButton4, ToolsButton}) {
        button->setEnabled(true);
    }
    m_running = false;
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const quillmere::Stopped&) {
        // Asked for: nothing was replaced, which the status bar says until the next command.
        StatusBar1->setPanelText(kStatusPanel, QStringLiteral("已取消：输出文件未改动"));
        return;
    } catch (...) {
        Guarded([&] { throw; });
        return;
    }
    Guarded([&] { done(); });
}

std::function<void()> TForm1::OnWindowThread(std::function<void()> step) {
    return [this, step = std::move(step)] { QMetaObject::invokeMethod(this, step, Qt::QueuedConnection); };
}

void TForm1::ShowProgress() {
    const quillmere::RunProgress& progress = quillmere::CurrentProgress();
    const double share = progress.Share();
    QString text = QStringLiteral("正在处理：");
    if (share >= 0) {
        text += QStringLiteral("已读 %1%，").arg(static_cast<int>(share * 100));
    }
    text += QStringLiteral("%1 行").arg(progress.lines.load(std::memory_order_relaxed));
    StatusBar1->setPanelText(kStatusPanel, text);
}

void TForm1::WaitForCommand() {
    while (m_running) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void TForm1::CancelCommand() {
    if (m_running) {
        quillmere::RequestStop(SIGINT);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_running) {
        if (!m_closeRequested && !m_askStopOnClose()) {
            event->ignore();
            return;
        }
        CancelCommand();
        WaitForCommand();
    }
    event->accept();
}

void TForm1::CloseOnRequest() {
    m_closeRequested = true;
    // A dialog's own loop ends once it is closed; the command that asked it then ends too.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        if (QApplication::activeModalWidget() == modal) {
            break;  // one that will not close keeps the rest open
        }
    }
    close();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!m_running && urls.size() == 1 && urls.constFirst().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString file = event->mimeData()->urls().constFirst().toLocalFile();
    event->acceptProposedAction();
    // After the drop has ended: the source waits for its answer while a menu or dialog is open.
    QTimer::singleShot(0, this, [this, file] { DropFile(file); });
}

void TForm1::DropFile(const QString& file) {
    if (m_running) {
        return;
    }
    if (const quillmere::Command* command = m_askDropCommand(file)) {
        Guarded([this, command, &file] { RunCommand(*command, file); });
    }
}

void TForm1::SetDropQuestion(DropQuestion ask) {
    m_askDropCommand = std::move(ask);
}

void TForm1::SetFolderOpener(std::function<void(const QString& folder)> open) {
    m_openFolder = std::move(open);
}

void TForm1::SpeedButton1Click() {
    if (m_aboutBox) {
        m_aboutBox->ShowModal();
    }
}

bool TForm1::ExecuteManyDialog(FileDialog& dialog, std::vector<std::string>& files) {
    const std::optional<QStringList> chosen = m_chooser->chooseMany(dialog, this);
    if (!chosen || chosen->isEmpty()) {
        return false;
    }
    dialog.fileNames = *chosen;
    dialog.fileName = chosen->constFirst();
    dialog.folder = QFileInfo(dialog.fileName).absolutePath();
    files.clear();
    for (const QString& name : *chosen) {
        files.push_back(FileNameBytes(name));
    }
    return true;
}

bool TForm1::ExecuteDialog(FileDialog& dialog) {
    const std::optional<QString> chosen = m_chooser->choose(dialog, this);
    if (!chosen) {
        return false;
    }
    // Qt's dialog refuses such a name itself; a chooser that gives one anyway ends the command.
    if (dialog.refuse) {
        if (const QString reason = dialog.refuse(*chosen); !reason.isEmpty()) {
            ErrorReport(reason.toStdString() + "\nThe output file is one this command reads or writes",
                        FileNameBytes(*chosen));
            return false;
        }
    }
    dialog.fileName = *chosen;
    dialog.folder = QFileInfo(*chosen).absolutePath();
    return true;
}

void TForm1::ShowCounts(const CountCaptions& captions, const std::vector<std::int64_t>& counts) {
    UseCaptions(captions);
    for (std::size_t i = 0; i < counts.size() && i < 3; ++i) {
        StatusBar1->setPanelText(kTotalPanel + 2 * static_cast<int>(i), QString::number(counts[i]));
    }
}

void TForm1::WarnOfLineEnds(const QString& input, const quillmere::CommandResult& result) {
    // Files from old DOS and Mac editors end lines or the text so; what was left out is never
    // left out in silence. One box tells both.
    QStringList sentences;
    if (result.loneCrsDropped > 0) {
        sentences << LoneCrWarningSentence(result.loneCrsDropped);
    }
    if (result.endedAtCtrlZ) {
        sentences << CtrlZWarningSentence(*result.endedAtCtrlZ);
    }
    // A table's rows that had no address field are never lost: the sentence says where they went.
    sentences << TableRowsWarningSentences(result);
    if (!sentences.isEmpty()) {
        repaint();
        WarningReport(sentences.join(QLatin1Char('\n')) + QLatin1Char('\n') + input);
    }
}

void TForm1::UseCaptions(const CountCaptions& captions) {
    const CountCaptions shown{StatusBar1->panelText(kTotalPanel - 1), StatusBar1->panelText(kMatchedPanel - 1),
                              StatusBar1->panelText(kUnmatchedPanel - 1)};
    if (shown == captions) {
        return;
    }
    for (const int panel : {kTotalPanel, kMatchedPanel, kUnmatchedPanel}) {
        StatusBar1->setPanelText(panel, {});
    }
    StatusBar1->setPanelText(kTotalPanel - 1, captions.total);
    StatusBar1->setPanelText(kMatchedPanel - 1, captions.matched);
    StatusBar1->setPanelText(kUnmatchedPanel - 1, captions.unmatched);
}

QString CtrlZWarningSentence(const quillmere::CtrlZStop& stop) {
    return QStringLiteral("输入文件第 %1 行的行首是 Ctrl-Z（文件结束符），读取到此为止：其后的 %2 字节没有读取。")
        .arg(stop.line)
        .arg(stop.bytesLeft);
}

QStringList TableRowsWarningSentences(const quillmere::CommandResult& result) {
    const QString restFile = QFileInfo(FromBytes(result.tableRestFile)).fileName();
    const QString where = restFile.isEmpty() ? QStringLiteral("按没有邮箱地址的行计数。")
                                             : QStringLiteral("已原样写入“%1”。").arg(restFile);
    QStringList sentences;
    if (result.rowsWithoutColumn > 0) {
        sentences << QStringLiteral("表格中有 %1 行没有邮箱列（行太短或是空行），").arg(result.rowsWithoutColumn) +
                         where;
    }
    if (result.rowsUnended > 0) {
        sentences << QStringLiteral("表格中有 %1 行的引号没有结束（每行只取其第一行），").arg(result.rowsUnended) +
                         where;
    }
    return sentences;
}

QString LoneCrWarningSentence(std::int64_t dropped) {
    return QStringLiteral("%1 个单独的回车符被删除，文件可能使用旧式换行。").arg(dropped);
}

// A count a running command tells of: under its captions, or emptied.
void TForm1::ShowCount(const CountCaptions& captions, std::size_t count, std::optional<std::int64_t> value) {
    const int panel = kTotalPanel + 2 * static_cast<int>(count);
    if (value) {
        UseCaptions(captions);
        StatusBar1->setPanelText(panel, QString::number(*value));
    } else {
        StatusBar1->setPanelText(panel, {});
    }
}

std::vector<std::string> TForm1::MemoList(const QPlainTextEdit& memo) const {
    return quillmere::MemoEntries(TextBytes(memo));
}

std::string TForm1::TextBytes(const QWidget& control) const {
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(&control)) {
        return EncodedText(MemoText(*memo), memo == Memo1 ? m_domainListEncoding : quillmere::TextEncoding::Utf8);
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        return EncodedText(edit->text(), m_settingsEncoding);
    }
    return {};
}

quillmere::SuffixTexts TForm1::CurrentSuffixTexts() const {
    return {TextBytes(*Edit1), TextBytes(*Edit2), TextBytes(*Edit3)};
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

// The tool bar and the status bar keep their heights; the work area takes the rest. In it the
// suffix area keeps its height and the domain area takes the rest; the edits keep their left
// edge and the memo takes all the extra width and height.
void TForm1::LayoutControls() {
    constexpr int frame = BevelPanel::kFrameWidth;
    const int width = this->width();
    const int height = this->height();

    Panel5->setGeometry(0, 0, width, kToolBarHeight);
    int left = kButtonLeft;
    for (SpeedButton* button : {SpeedButton2, SpeedButton7, SpeedButton6, SpeedButton4, SpeedButton1, ToolsButton}) {
        button->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
        left += kButtonStep;
    }

    StatusBar1->setGeometry(0, height - kStatusBarHeight, width, kStatusBarHeight);
    CancelButton->setGeometry(width - kCancelButtonWidth - 16, 0, kCancelButtonWidth, kStatusBarHeight);
    SummaryButton->setGeometry(width - kSummaryButtonWidth - 16, 0, kSummaryButtonWidth, kStatusBarHeight);
    OpenFolderButton->setGeometry(SummaryButton->x() - kOpenFolderButtonWidth, 0, kOpenFolderButtonWidth,
                                  kStatusBarHeight);
    Panel2->setGeometry(0, kToolBarHeight, width, std::max(0, height - kToolBarHeight - kStatusBarHeight));

    const int innerWidth = std::max(0, Panel2->width() - 2 * frame);
    const int innerHeight = std::max(0, Panel2->height() - 2 * frame);
    Panel4->setGeometry(frame, frame, innerWidth, std::min(kSuffixAreaHeight, innerHeight));
    Panel3->setGeometry(frame, frame + Panel4->height(), innerWidth, innerHeight - Panel4->height());

    Label2->setGeometry(frame, frame, std::max(0, Panel4->width() - 2 * frame), kTitleHeight);
    const int editWidth = std::max(0, Panel4->width() - kEditLeft - kEditRightGap);
    Edit1->setGeometry(kEditLeft, 31, editWidth, kEditHeight);
    Edit2->setGeometry(kEditLeft, 65, editWidth, kEditHeight);
    Edit3->setGeometry(kEditLeft, 100, editWidth, kEditHeight);
    Label3->move(kLabelLeft, 36);
    Label4->move(kLabelLeft, 70);
    Label5->move(kLabelLeft, 105);

    const int domainWidth = std::max(0, Panel3->width() - 2 * frame);
    Label1->setGeometry(frame, frame, domainWidth, kTitleHeight);
    Memo1->setGeometry(frame, frame + kTitleHeight, domainWidth,
                       std::max(0, Panel3->height() - 2 * frame - kTitleHeight));
}

}  // namespace mirevant
