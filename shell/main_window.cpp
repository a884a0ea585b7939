#include "shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <csignal>

#include "processing/commands/address_correction.h"
#include "processing/commands/clean.h"
#include "processing/commands/common_domain_screen.h"
#include "processing/commands/dedup.h"
#include "processing/commands/domain_split.h"
#include "processing/commands/format_screen.h"
#include "processing/commands/list_toolkit.h"
#include "processing/files/file_replace.h"
#include "processing/files/list_file.h"
#include "processing/platform/errors.h"
#include "processing/platform/progress.h"
#include "processing/platform/stop_request.h"
#include "processing/settings/builtin_lists.h"
#include "processing/settings/settings_files.h"
#include "shell/about_box.h"
#include "shell/application.h"
#include "shell/error_report.h"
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

// The captions over the counts, by the kind of command.
const CountCaptions kPassCaptions{QStringLiteral("总数："), QStringLiteral("符合："), QStringLiteral("不符：")};
const CountCaptions kDedupCaptions{QStringLiteral("总数："), QStringLiteral("保留："), QStringLiteral("重复：")};
const CountCaptions kSuppressCaptions{QStringLiteral("总数："), QStringLiteral("保留："), QStringLiteral("排除：")};
const CountCaptions kCleanCaptions{QStringLiteral("总数："), QStringLiteral("有效："), QStringLiteral("拒绝：")};
const CountCaptions kExtractCaptions{QStringLiteral("找到："), QStringLiteral("写入："), QString()};
const CountCaptions kStatsCaptions{QStringLiteral("总数："), QStringLiteral("域名："), QStringLiteral("无址：")};

QString SupportLine() {
    return QStringLiteral("技术支持热线：") + kSupportPhone + QStringLiteral(" QQ:") + kSupportQq;
}

// The box 智能清理 asks through: its check box offered as `fixTypos`; nothing when cancelled.
std::optional<bool> CleanOptionsBox(QWidget* parent, bool fixTypos) {
    QDialog box(parent);
    box.setWindowTitle(QStringLiteral("智能清理"));
    auto* text = new QLabel(QStringLiteral("取出每行中的邮箱地址，只修正确定的错误；找不到有效地址的行另存。\n"
                                           "每一处修改和拒绝记在清理结果旁的 .audit.csv 文件里。"),
                            &box);
    auto* typos = new QCheckBox(QStringLiteral("修正常见邮箱域名的拼写错误（如 qq.con → qq.com）(&T)"), &box);
    typos->setObjectName(QStringLiteral("fixTypos"));
    typos->setChecked(fixTypos);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(typos);
    layout->addWidget(buttons);
    if (box.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return typos->isChecked();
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

std::string FileNameBytes(const QString& fileName) {
    // The core's names are UTF-8 on every system (QFile::encodeName would give the ANSI code
    // page on Windows).
    return fileName.toUtf8().toStdString();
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

    LayoutControls();
    CentreOnScreen();
    Edit1->setFocus();

    Guarded([this] { FormCreate(); });
}

// Panel5 and its six buttons, in the order of the design; LayoutControls places them.
void TForm1::CreateToolBar() {
    Panel5 = Named(new BevelPanel(this), "Panel5");
    SpeedButton6 = Named(new SpeedButton(QStringLiteral("筛选免费"), QStringLiteral("分离出正确邮箱域名的电邮"),
                                         QIcon(QStringLiteral(":/mirevant/common.png")), Panel5),
                         "SpeedButton6");
    SpeedButton7 = Named(new SpeedButton(QStringLiteral("校正分离"), QStringLiteral("自动纠正错误格式电邮并分离"),
                                         QIcon(QStringLiteral(":/mirevant/correct.png")), Panel5),
                         "SpeedButton7");
    SpeedButton1 = Named(new SpeedButton(QStringLiteral("关于软件"), QStringLiteral("软件版本信息"),
                                         QIcon(QStringLiteral(":/mirevant/about.png")), Panel5),
                         "SpeedButton1");
    SpeedButton2 = Named(new SpeedButton(QStringLiteral("筛选正确"), QStringLiteral("筛选出格式正确的电邮"),
                                         QIcon(QStringLiteral(":/mirevant/format.png")), Panel5),
                         "SpeedButton2");
    SpeedButton4 = Named(new SpeedButton(QStringLiteral("分离域名"), QStringLiteral("分离为独立域名邮址文件"),
                                         QIcon(QStringLiteral(":/mirevant/split.png")), Panel5),
                         "SpeedButton4");
    ToolsButton = Named(
        new SpeedButton(QStringLiteral("更多工具"), QStringLiteral("去除重复、排除名单、提取邮箱、智能清理和域名统计"),
                        QIcon(QStringLiteral(":/mirevant/tools.png")), Panel5),
        "ToolsButton");
}

// The menu of ToolsButton: one entry a list tool, each run through RunTool.
void TForm1::CreateToolsMenu() {
    ToolsMenu = Named(new QMenu(ToolsButton), "ToolsMenu");
    ToolsMenu->setWindowTitle(QStringLiteral("更多工具"));  // the menu's name on screen, where tests find it
    ToolsMenu->setToolTipsVisible(true);
    const auto addTool = [this](const char* name, const QString& caption, const QString& hint,
                                void (TForm1::*handler)()) {
        QAction* action = Named(ToolsMenu->addAction(caption), name);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, [this, action, handler] { RunTool(action, handler); });
        return action;
    };
    DedupAction = addTool("DedupAction", QStringLiteral("去除重复(&D)"),
                          QStringLiteral("每个地址只留第一次出现的一行，重复的行另存"), &TForm1::DedupClick);
    SuppressAction =
        addTool("SuppressAction", QStringLiteral("排除名单(&S)"),
                QStringLiteral("去掉退订、退信等名单中的地址（名单中的“@域名”去掉整个域名）"), &TForm1::SuppressClick);
    ExtractAction =
        addTool("ExtractAction", QStringLiteral("提取邮箱(&E)"),
                QStringLiteral("从网页、CSV、邮件等任何文本中找出邮箱地址，每个只写一次"), &TForm1::ExtractClick);
    CleanAction = addTool(
        "CleanAction", QStringLiteral("智能清理(&C)"),
        QStringLiteral("取出每行中的邮箱地址，只修正确定的错误，可修正常见邮箱域名的拼写；修改记录写在清理结果旁"),
        &TForm1::CleanClick);
    StatsAction = addTool("StatsAction", QStringLiteral("域名统计(&T)"),
                          QStringLiteral("统计每个域名的行数，以图表和表格显示"), &TForm1::StatsClick);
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
    StatusBar1->addPanel(40, kPassCaptions.total);
    StatusBar1->addPanel(60);
    StatusBar1->addPanel(40, kPassCaptions.matched);
    StatusBar1->addPanel(60);
    StatusBar1->addPanel(40, kPassCaptions.unmatched);
    StatusBar1->addPanel(60);
    StatusBar1->addPanel(0, SupportLine());

    CancelButton = Named(new QPushButton(QStringLiteral("取消"), StatusBar1), "CancelButton");
    CancelButton->setToolTip(QStringLiteral("停止正在运行的命令，不改动任何输出文件"));
    CancelButton->setFocusPolicy(Qt::NoFocus);
    CancelButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelCommand(); });
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(kProgressInterval);
    connect(m_progressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
}

// The dialogs the commands ask for their files through: the four commands', then the list tools'.
void TForm1::CreateFileDialogs() {
    OpenDialog1 = std::make_unique<FileDialog>(DialogKind::Open, QStringLiteral("打开文件"));
    SaveDialog1 = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("符合条件数据另存为"));
    SaveDialog2 = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("不符合条件数据另存为"));

    KeptDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("保留数据另存为"));
    DuplicatesDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("重复数据另存为"));
    ListsDialog = std::make_unique<FileDialog>(DialogKind::OpenMany, QStringLiteral("打开排除名单（可多选）"));
    RemovedDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("排除数据另存为"));
    ExtractOpenDialog = std::make_unique<FileDialog>(DialogKind::Open, QStringLiteral("打开要提取邮箱的文件"));
    // Addresses are found in any text: web pages, CSV exports, saved mails.
    ExtractOpenDialog->filter = QStringLiteral("所有文件(*)|*|Text Files(*.txt)|*.txt");
    ExtractOpenDialog->defaultExt.clear();
    ExtractSaveDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("提取结果另存为"));
    CleanDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("清理结果另存为"));
    RejectedDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("无法清理数据另存为"));
    StatsCsvDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("统计表另存为"));
    StatsCsvDialog->filter = QStringLiteral("CSV Files(*.csv)|*.csv");
    StatsCsvDialog->defaultExt = QStringLiteral("csv");
    StatsPngDialog = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("统计图另存为"));
    StatsPngDialog->filter = QStringLiteral("PNG Images(*.png)|*.png");
    StatsPngDialog->defaultExt = QStringLiteral("png");
}

// The questions the window asks besides the file dialogs; tests replace them.
void TForm1::CreateQuestions() {
    m_askCleanOptions = [this](bool fixTypos) { return CleanOptionsBox(this, fixTypos); };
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

void TForm1::SetCleanOptionsQuestion(std::function<std::optional<bool>(bool fixTypos)> ask) {
    m_askCleanOptions = std::move(ask);
}

std::optional<bool> TForm1::AskCleanOptions(bool fixTypos) const {
    return m_askCleanOptions(fixTypos);
}

void TForm1::SpeedButton2Click() {
    RunPassOnChosenFiles([](const quillmere::PassFiles& files) -> PassRun {
        return [files] {
            return quillmere::FormatScreen(files, quillmere::LeadCharList(), quillmere::FormatSuffixList());
        };
    });
}

void TForm1::SpeedButton7Click() {
    repaint();
    RunPassOnChosenFiles([this](const quillmere::PassFiles& files) -> PassRun {
        return [files, domains = MemoList(*Memo1), suffixes = CurrentSuffixTexts(),
                afterOpen = OnWindowThread([this] { EmptyMatchPanels(); })] {
            return quillmere::AddressCorrection(files, domains, suffixes, afterOpen);
        };
    });
}

void TForm1::SpeedButton6Click() {
    repaint();
    RunPassOnChosenFiles([this](const quillmere::PassFiles& files) -> PassRun {
        EmptyMatchPanels();
        return [files, domains = MemoList(*Memo1)] { return quillmere::CommonDomainScreen(files, domains); };
    });
}

// The split shows the loaded count once the whole input is read, then the moved and remaining
// counts once the bucket files are written, before the remainder.
void TForm1::SpeedButton4Click() {
    quillmere::PassFiles files;
    if (!ChooseFiles(files)) {
        return;
    }
    repaint();
    quillmere::SplitHooks hooks;
    hooks.afterLoad = [this](std::int64_t loaded) {
        OnWindowThread([this, loaded] {
            UseCaptions(kPassCaptions);
            StatusBar1->setPanelText(kTotalPanel, QString::number(loaded));
        })();
    };
    hooks.afterBuckets = [this](const quillmere::SplitCounts& counts) {
        OnWindowThread([this, counts] {
            UseCaptions(kPassCaptions);
            StatusBar1->setPanelText(kMatchedPanel, QString::number(counts.moved));
            StatusBar1->setPanelText(kUnmatchedPanel, QString::number(counts.left));
        })();
    };
    RunBeside(
        [=, domains = MemoList(*Memo1)] {
            quillmere::DomainSplit({files.input, files.match, files.reject}, domains, hooks);
        },
        [] {});
}

// The 更多工具 menu. Each entry asks for its files (a cancel ends it with nothing done), runs
// its command beside the window and shows the counts under captions of its own.

void TForm1::RunTool(QAction* action, void (TForm1::*handler)()) {
    m_lastTool = action;
    ToolsMenu->setDefaultAction(action);
    Guarded([this, handler] { (this->*handler)(); });
}

QString TForm1::ToolKey(const QAction* action) const {
    const std::pair<const QAction*, const char*> keys[] = {
        {DedupAction, "dedup"}, {SuppressAction, "suppress"}, {ExtractAction, "extract"},
        {CleanAction, "clean"}, {StatsAction, "stats"},
    };
    for (const auto& [known, key] : keys) {
        if (action == known) {
            return QString::fromLatin1(key);
        }
    }
    return {};
}

QAction* TForm1::ToolOfKey(const QString& key) const {
    for (QAction* action : ToolsMenu->actions()) {
        if (!key.isEmpty() && ToolKey(action) == key) {
            return action;
        }
    }
    return nullptr;
}

void TForm1::DedupClick() {
    RunPassOnChosenFiles(
        [](const quillmere::PassFiles& files) -> PassRun { return [files] { return quillmere::Dedup(files); }; },
        kDedupCaptions, *KeptDialog, *DuplicatesDialog);
}

void TForm1::SuppressClick() {
    std::vector<std::string> lists;
    if (!ExecuteDialog(*OpenDialog1) || !ExecuteManyDialog(*ListsDialog, lists) || !ExecuteDialog(*KeptDialog) ||
        !ExecuteDialog(*RemovedDialog)) {
        return;
    }
    const quillmere::PassFiles files{FileNameBytes(OpenDialog1->fileName), FileNameBytes(KeptDialog->fileName),
                                     FileNameBytes(RemovedDialog->fileName)};
    repaint();
    RunPass(
        [=] {
            // The lists stay held until the pass has ended, so that none can be one of its outputs.
            quillmere::OpenFileHold held;
            const quillmere::SuppressionList list = quillmere::LoadSuppressionLists(lists, held);
            return quillmere::Suppress(files, list);
        },
        kSuppressCaptions);
}

void TForm1::ExtractClick() {
    if (!ExecuteDialog(*ExtractOpenDialog) || !ExecuteDialog(*ExtractSaveDialog)) {
        return;
    }
    const std::string input = FileNameBytes(ExtractOpenDialog->fileName);
    const std::string output = FileNameBytes(ExtractSaveDialog->fileName);
    repaint();
    auto counts = std::make_shared<quillmere::ExtractCounts>();
    RunBeside([=] { *counts = quillmere::Extract(input, output); },
              [=, this] { ShowCounts(kExtractCaptions, counts->found, counts->distinct); });
}

void TForm1::CleanClick() {
    const std::optional<bool> fixTypos = AskCleanOptions(m_fixTypos);
    if (!fixTypos) {
        return;
    }
    m_fixTypos = *fixTypos;
    quillmere::PassFiles files;
    if (!ChooseFiles(files, *OpenDialog1, *CleanDialog, *RejectedDialog)) {
        return;
    }
    quillmere::CleanOptions options;
    options.commonDomains = MemoList(*Memo1);
    options.fixTypos = m_fixTypos;
    options.audit = quillmere::AuditFileBeside(files.match);
    const QString auditName = QFileInfo(QString::fromStdString(options.audit)).fileName();
    repaint();
    auto counts = std::make_shared<quillmere::CleanCounts>();
    RunBeside([=] { *counts = quillmere::Clean(files, options); },
              [=, this] {
                  ShowCounts(kCleanCaptions, counts->total, counts->clean, counts->rejected);
                  // Until the next command ends: what was changed, and where it is told line by line.
                  StatusBar1->setPanelText(kStatusPanel, QStringLiteral("已修正 %1 行（拼写 %2 行）；修改记录：%3")
                                                             .arg(counts->changed)
                                                             .arg(counts->typos)
                                                             .arg(auditName));
                  WarnOfCtrlZ(OpenDialog1->fileName, counts->endedAtCtrlZ);
              });
}

void TForm1::StatsClick() {
    if (!ExecuteDialog(*OpenDialog1)) {
        return;
    }
    const std::string input = FileNameBytes(OpenDialog1->fileName);
    repaint();
    auto counts = std::make_shared<quillmere::DomainCounts>();
    RunBeside([=] { *counts = quillmere::CountDomains(input); },
              [=, this, domains = MemoList(*Memo1)] { ShowDomainStats(*counts, domains); });
}

void TForm1::ShowDomainStats(const quillmere::DomainCounts& counts, const std::vector<std::string>& commonDomains) {
    ShowCounts(kStatsCaptions, counts.total, static_cast<std::int64_t>(counts.domains.size()), counts.withoutAddress);
    if (m_statsDialog) {
        m_statsDialog->close();
    }
    auto* dialog = new DomainStatsDialog(
        MakeDomainStats(counts, commonDomains), OpenDialog1->fileName,
        [this](FileDialog& fileDialog) { return ExecuteDialog(fileDialog); }, *StatsCsvDialog, *StatsPngDialog, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_statsDialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    WarnOfCtrlZ(OpenDialog1->fileName, counts.endedAtCtrlZ);
}

void TForm1::RunBeside(std::function<void()> work, std::function<void()> done) {
    quillmere::ClearStopRequest();
    quillmere::CurrentProgress().Reset();
    m_running = true;
    for (SpeedButton* button : {SpeedButton2, SpeedButton7, SpeedButton6, SpeedButton4, ToolsButton}) {
        button->setEnabled(false);
    }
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
        if (!m_askStopOnClose()) {
            event->ignore();
            return;
        }
        CancelCommand();
        WaitForCommand();
    }
    event->accept();
}

void TForm1::SpeedButton1Click() {
    if (m_aboutBox) {
        m_aboutBox->ShowModal();
    }
}

bool TForm1::ChooseFiles(quillmere::PassFiles& files) {
    return ChooseFiles(files, *OpenDialog1, *SaveDialog1, *SaveDialog2);
}

bool TForm1::ChooseFiles(quillmere::PassFiles& files, FileDialog& input, FileDialog& match, FileDialog& reject) {
    if (!ExecuteDialog(input) || !ExecuteDialog(match) || !ExecuteDialog(reject)) {
        return false;
    }
    files.input = FileNameBytes(input.fileName);
    files.match = FileNameBytes(match.fileName);
    files.reject = FileNameBytes(reject.fileName);
    return true;
}

bool TForm1::ExecuteManyDialog(FileDialog& dialog, std::vector<std::string>& files) {
    const std::optional<QStringList> chosen = m_chooser->chooseMany(dialog, this);
    if (!chosen || chosen->isEmpty()) {
        return false;
    }
    dialog.fileNames = *chosen;
    dialog.fileName = chosen->constFirst();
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
    dialog.fileName = *chosen;
    return true;
}

void TForm1::RunPassOnChosenFiles(const PassMaker& makePass) {
    RunPassOnChosenFiles(makePass, kPassCaptions, *SaveDialog1, *SaveDialog2);
}

void TForm1::RunPassOnChosenFiles(const PassMaker& makePass, const CountCaptions& captions, FileDialog& match,
                                  FileDialog& reject) {
    quillmere::PassFiles files;
    if (!ChooseFiles(files, *OpenDialog1, match, reject)) {
        return;
    }
    PassRun pass = makePass(files);
    repaint();
    RunPass(std::move(pass), captions);
}

void TForm1::RunPass(PassRun pass, const CountCaptions& captions) {
    auto counts = std::make_shared<quillmere::PassCounts>();
    RunBeside([counts, pass = std::move(pass)] { *counts = pass(); },
              [this, counts, captions] {
                  ShowCounts(captions, counts->total, counts->matched, counts->unmatched);
                  WarnOfCtrlZ(OpenDialog1->fileName, counts->endedAtCtrlZ);
              });
}

void TForm1::ShowCounts(const CountCaptions& captions, std::int64_t total, std::int64_t matched,
                        std::optional<std::int64_t> unmatched) {
    UseCaptions(captions);
    StatusBar1->setPanelText(kTotalPanel, QString::number(total));
    StatusBar1->setPanelText(kMatchedPanel, QString::number(matched));
    if (unmatched) {
        StatusBar1->setPanelText(kUnmatchedPanel, QString::number(*unmatched));
    }
}

void TForm1::WarnOfCtrlZ(const QString& input, const std::optional<quillmere::CtrlZStop>& stop) {
    if (stop) {
        // Files from old DOS editors end so; what follows is never read, but never in silence.
        repaint();
        WarningReport(CtrlZWarningText(input, *stop));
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

QString CtrlZWarningText(const QString& input, const quillmere::CtrlZStop& stop) {
    return QStringLiteral("输入文件第 %1 行的行首是 Ctrl-Z（文件结束符），读取到此为止：其后的 %2 字节没有读取。\n%3")
        .arg(stop.line)
        .arg(stop.bytesLeft)
        .arg(input);
}

void TForm1::EmptyMatchPanels() {
    StatusBar1->setPanelText(kMatchedPanel, {});
    StatusBar1->setPanelText(kUnmatchedPanel, {});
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
