/*
 * Builds the main window and starts the file passes from its tool bar. A click goes through
 * Guarded to its handler, which asks for an input and two output files, reads the lists afresh
 * from the memos and edits, runs the pass and puts its counts in the status bar. The passes run on
 * the window's own thread, so the handlers repaint before the work starts. LayoutControls places
 * the controls by hand, at construction and on each resize.
 */
#include "Unit1.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include "Unit4.h"
#include "application.h"
#include "builtin_lists.h"
#include "common_domain_screen.h"
#include "error_report.h"
#include "format_screen.h"
#include "list_file.h"
#include "maker.h"

namespace mirevant {

TForm1* Form1 = nullptr;

namespace {

// Client size at start and the fixed parts of the layout, in pixels.
constexpr int kStartWidth = 643;
constexpr int kStartHeight = 488;
constexpr int kToolBarHeight = 53;
constexpr int kStatusBarHeight = 19;
// The lowest edit starts at 100 and is 20 high, so it ends at 120; a smaller value than that would
// cut it off.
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

QLabel* MakeLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    // LayoutControls only moves these labels and never sizes them, so they must get their size
    // here. Titles get theirs from the layout.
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
    // Tab leaves the memo instead of putting a tab character into a list entry.
    memo->setTabChangesFocus(true);
    return memo;
}

// A fixed list as a memo holds it: every entry followed by a line break.
QString ListText(const std::vector<std::string>& entries) {
    QString text;
    for (const auto& entry : entries) {
        text += QString::fromStdString(entry);
        text += QLatin1Char('\n');
    }
    return text;
}

std::string FileNameBytes(const QString& fileName) {
    // File names take the encoding Qt uses for the file system, unlike the list texts, which
    // TextBytes passes on as UTF-8.
    return QFile::encodeName(fileName).toStdString();
}

}  // namespace

QString MainWindowCaption() {
    return kApplicationTitle + QStringLiteral("    —") + kMakerWebAddress + QStringLiteral(" QQ:") + kSupportQq;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent), m_chooser(std::make_unique<QtFileChooser>()) {
    setWindowTitle(MainWindowCaption());
    setFont(WindowFont());
    // The window is still hidden, so Qt holds the resize event back until it is shown.
    // LayoutControls therefore does not run before the controls it uses exist.
    resize(kStartWidth, kStartHeight);

    Panel5 = new BevelPanel(this);
    SpeedButton6 = new SpeedButton(QStringLiteral("筛选免费"), QStringLiteral("分离出正确邮箱域名的电邮"),
                                   QIcon(QStringLiteral(":/mirevant/common.png")), Panel5);
    SpeedButton7 = new SpeedButton(QStringLiteral("校正分离"), QStringLiteral("自动纠正错误格式电邮并分离"),
                                   QIcon(QStringLiteral(":/mirevant/correct.png")), Panel5);
    SpeedButton1 = new SpeedButton(QStringLiteral("关于软件"), QStringLiteral("软件版本信息"),
                                   QIcon(QStringLiteral(":/mirevant/about.png")), Panel5);
    SpeedButton2 = new SpeedButton(QStringLiteral("筛选正确"), QStringLiteral("筛选出格式正确的电邮"),
                                   QIcon(QStringLiteral(":/mirevant/format.png")), Panel5);

    Panel2 = new BevelPanel(this);
    Panel4 = new BevelPanel(Panel2);
    Label3 = MakeLabel(QStringLiteral("2位数域名"), Panel4);
    Label4 = MakeLabel(QStringLiteral("3位数域名"), Panel4);
    Label5 = MakeLabel(QStringLiteral("4位数域名"), Panel4);
    Label2 = MakeTitle(QStringLiteral("常见正确域名后缀"), Panel4);
    Edit1 = new QLineEdit(QString::fromUtf8(quillmere::kBuiltinSuffixText2), Panel4);
    Edit2 = new QLineEdit(QString::fromUtf8(quillmere::kBuiltinSuffixText3), Panel4);
    Edit3 = new QLineEdit(QString::fromUtf8(quillmere::kBuiltinSuffixText4), Panel4);
    for (QLineEdit* edit : {Edit1, Edit2, Edit3}) {
        // A line edit starts with its cursor at the end of the text; at 0 a long suffix list shows
        // its beginning.
        edit->setCursorPosition(0);
    }

    Panel3 = new BevelPanel(Panel2);
    Label1 = MakeTitle(QStringLiteral("常见正确邮箱域名"), Panel3);
    Memo1 = MakeMemo(Panel3);
    SetMemoText(*Memo1, QString::fromStdString(quillmere::BuiltinCommonDomainText()));

    StatusBar1 = new PanelStatusBar(this);
    StatusBar1->setFont(StatusBarFont());
    // The order of these calls gives the panels their numbers from 0, which kTotalPanel,
    // kMatchedPanel and kUnmatchedPanel rely on. A panel added in between shifts the counts.
    StatusBar1->addPanel(40, QStringLiteral("总数："));
    StatusBar1->addPanel(60);
    StatusBar1->addPanel(40, QStringLiteral("符合："));
    StatusBar1->addPanel(60);
    StatusBar1->addPanel(40, QStringLiteral("不符："));
    StatusBar1->addPanel(60);
    StatusBar1->addPanel(0, QStringLiteral("技术支持热线：") + kSupportPhone + QStringLiteral(" QQ:") + kSupportQq);

    // The dialogs live as long as the window, so each keeps the file name last chosen in it.
    OpenDialog1 = std::make_unique<FileDialog>(DialogKind::Open, QStringLiteral("打开文件"));
    SaveDialog1 = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("符合条件数据另存为"));
    SaveDialog2 = std::make_unique<FileDialog>(DialogKind::Save, QStringLiteral("不符合条件数据另存为"));

    // The fixed lists of the format screen; never shown, never loaded or stored.
    Memo2 = MakeMemo(Panel3);
    // Hidden or not, the memo holds its text, and SpeedButton2Click reads it back through MemoList
    // like the visible one.
    SetMemoText(*Memo2, ListText(quillmere::FormatSuffixList()));
    Memo2->hide();
    Memo3 = MakeMemo(Panel3);
    SetMemoText(*Memo3, ListText(quillmere::LeadCharList()));
    Memo3->hide();

    SpeedButton4 = new SpeedButton(QStringLiteral("分离域名"), QStringLiteral("分离为独立域名邮址文件"),
                                   QIcon(QStringLiteral(":/mirevant/split.png")), Panel5);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Memo1);

    connect(SpeedButton2, &QToolButton::clicked, this, [this] { Guarded([this] { SpeedButton2Click(); }); });
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { Guarded([this] { SpeedButton7Click(); }); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { Guarded([this] { SpeedButton6Click(); }); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { Guarded([this] { SpeedButton4Click(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Guarded([this] { SpeedButton1Click(); }); });

    // Needed here because the controls have no geometry yet and the first resize event comes only
    // with showing.
    LayoutControls();

    // Centred on the desktop.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // On a free area of 1920 by 1080 at the origin the centres are (959, 539) and, for 643 by
        // 488, (321, 243), so the window goes to (638, 296).
        move(screen->availableGeometry().center() - rect().center());
    }
    Edit1->setFocus();

    // Comes last, when every control exists. It also creates the two lists that SpeedButton4Click
    // dereferences without a check.
    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    // The controls can still be read here, as the QWidget base deletes its children only after
    // this body.
    Guarded([this] { FormDestroy(); });
}

void TForm1::FormCreate() {
    WorkList = std::make_unique<quillmere::WorkList>();
    WorkList->Clear();
    BucketList = std::make_unique<quillmere::BucketList>();
    BucketList->Clear();

    // Settings: load SuffixText2-4 from the settings file, then Memo1 from the domain-list
    // file if it exists. The settings layer is wired in here.
}

void TForm1::FormDestroy() {
    WorkList.reset();
    BucketList.reset();

    // Settings: store Edit1-3 in the settings file, then Memo1 in the domain-list file (a
    // failure of the latter is dropped silently). The settings layer is wired in here.
}

// The window takes ownership. The chooser must not be null, because ExecuteDialog calls it
// unchecked.
void TForm1::setFileChooser(std::unique_ptr<FileChooser> chooser) {
    m_chooser = std::move(chooser);
}

void TForm1::SpeedButton2Click() {
    quillmere::PassFiles files;
    if (!ChooseFiles(files)) {
        return;
    }
    // The event loop stands still until the pass returns. repaint draws at once, whereas update
    // would leave the area behind the closed dialogs undrawn until then.
    repaint();
    // Lead characters go first and suffixes second; both are lists of the same type, so the
    // compiler would not notice a swap.
    const quillmere::PassCounts counts = quillmere::FormatScreen(files, MemoList(*Memo3), MemoList(*Memo2));
    ShowCounts(counts);
}

void TForm1::SpeedButton7Click() {
    repaint();
    quillmere::PassFiles files;
    if (!ChooseFiles(files)) {
        return;
    }
    repaint();
    // The pass itself calls the hook that empties the matched and unmatched panels. The total
    // panel keeps the count of the previous run until ShowCounts.
    const quillmere::PassCounts counts =
        quillmere::AddressCorrection(files, MemoList(*Memo1), CurrentSuffixTexts(), [this] { EmptyMatchPanels(); });
    ShowCounts(counts);
}

void TForm1::SpeedButton6Click() {
    repaint();
    quillmere::PassFiles files;
    if (!ChooseFiles(files)) {
        return;
    }
    // Emptied ahead of the repaint, so that no matched or unmatched counts of an earlier run stand
    // there while the pass works.
    EmptyMatchPanels();
    repaint();
    const quillmere::PassCounts counts = quillmere::CommonDomainScreen(files, MemoList(*Memo1));
    ShowCounts(counts);
}

// The split loads the whole input into WorkList and shows the loaded count at once, then the
// moved and remaining counts once the bucket files are written, before the remainder.
void TForm1::SpeedButton4Click() {
    quillmere::PassFiles files;
    if (!ChooseFiles(files)) {
        return;
    }
    repaint();
    quillmere::SplitHooks hooks;
    // The counts reach the status bar through these hooks while the split is running, so there is
    // no ShowCounts at the end.
    hooks.afterLoad = [this](std::int64_t loaded) { StatusBar1->setPanelText(kTotalPanel, QString::number(loaded)); };
    hooks.afterBuckets = [this](const quillmere::SplitCounts& counts) {
        StatusBar1->setPanelText(kMatchedPanel, QString::number(counts.moved));
        StatusBar1->setPanelText(kUnmatchedPanel, QString::number(counts.left));
    };
    quillmere::DomainSplit({files.input, files.match, files.reject}, MemoList(*Memo1), *WorkList, *BucketList, hooks);
}

void TForm1::SpeedButton1Click() {
    if (Form2 != nullptr) {
        Form2->ShowModal();
    }
}

bool TForm1::ChooseFiles(quillmere::PassFiles& files) {
    // Cancelling one dialog skips the later ones and leaves `files` untouched. A dialog already
    // confirmed keeps its new name: after cancelling the second, OpenDialog1 still holds the input
    // just chosen.
    if (!ExecuteDialog(*OpenDialog1) || !ExecuteDialog(*SaveDialog1) || !ExecuteDialog(*SaveDialog2)) {
        return false;
    }
    files.input = FileNameBytes(OpenDialog1->fileName);
    files.match = FileNameBytes(SaveDialog1->fileName);
    files.reject = FileNameBytes(SaveDialog2->fileName);
    return true;
}

bool TForm1::ExecuteDialog(FileDialog& dialog) {
    const std::optional<QString> chosen = m_chooser->choose(dialog, this);
    // No value means the user cancelled; the name from the last confirmed choice then stays in the
    // dialog.
    if (!chosen) {
        return false;
    }
    dialog.fileName = *chosen;
    return true;
}

void TForm1::ShowCounts(const quillmere::PassCounts& counts) {
    StatusBar1->setPanelText(kTotalPanel, QString::number(counts.total));
    StatusBar1->setPanelText(kMatchedPanel, QString::number(counts.matched));
    StatusBar1->setPanelText(kUnmatchedPanel, QString::number(counts.unmatched));
}

void TForm1::EmptyMatchPanels() {
    StatusBar1->setPanelText(kMatchedPanel, {});
    StatusBar1->setPanelText(kUnmatchedPanel, {});
}

std::vector<std::string> TForm1::MemoList(const QPlainTextEdit& memo) const {
    QString text = memo.toPlainText();
    // The memo's text has bare line feeds, and MemoEntries is handed CR LF pairs: "a.com\nb.com"
    // goes in as "a.com\r\nb.com".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return quillmere::MemoEntries(TextBytes(text));
}

void TForm1::SetMemoText(QPlainTextEdit& memo, const QString& text) {
    QString lines = text;
    // Pairs must go before single carriage returns. The other way round "a\r\nb" would become
    // "a\n\nb", with an empty line between the entries.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    memo.setPlainText(lines);
}

std::string TForm1::TextBytes(const QString& text) const {
    return text.toStdString();
}

quillmere::SuffixTexts TForm1::CurrentSuffixTexts() const {
    // The order is that of the labels: two-, three- and four-letter suffixes.
    return {TextBytes(Edit1->text()), TextBytes(Edit2->text()), TextBytes(Edit3->text())};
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
    int left = 8;
    // Left to right on the bar, which is not the order of creation. The buttons start at 8, 112,
    // 216, 320 and 424, with gaps of 7, and the last ends at 521.
    for (SpeedButton* button : {SpeedButton2, SpeedButton7, SpeedButton6, SpeedButton4, SpeedButton1}) {
        button->setGeometry(left, 6, 97, 41);
        left += 104;
    }

    StatusBar1->setGeometry(0, height - kStatusBarHeight, width, kStatusBarHeight);
    // At the start height this gives 488 - 53 - 19 = 416. A window lower than its two bars gets 0
    // instead of a negative height.
    Panel2->setGeometry(0, kToolBarHeight, width, std::max(0, height - kToolBarHeight - kStatusBarHeight));

    const int innerWidth = std::max(0, Panel2->width() - 2 * frame);
    const int innerHeight = std::max(0, Panel2->height() - 2 * frame);
    // With an inner height of 100 the suffix area shrinks to 100 and the domain area gets 0.
    // Panel4 must be placed first, since the next line reads its height.
    Panel4->setGeometry(frame, frame, innerWidth, std::min(kSuffixAreaHeight, innerHeight));
    Panel3->setGeometry(frame, frame + Panel4->height(), innerWidth, innerHeight - Panel4->height());

    Label2->setGeometry(frame, frame, std::max(0, Panel4->width() - 2 * frame), kTitleHeight);
    // In a suffix area 640 wide the edits get 640 - 80 - 4 = 556 and end at 636.
    const int editWidth = std::max(0, Panel4->width() - kEditLeft - kEditRightGap);
    Edit1->setGeometry(kEditLeft, 31, editWidth, kEditHeight);
    Edit2->setGeometry(kEditLeft, 65, editWidth, kEditHeight);
    Edit3->setGeometry(kEditLeft, 100, editWidth, kEditHeight);
    // Each label sits 5 below the top of its edit (31, 65 and 100), so that the captions line up
    // with the text; move both together.
    Label3->move(kLabelLeft, 36);
    Label4->move(kLabelLeft, 70);
    Label5->move(kLabelLeft, 105);

    const int domainWidth = std::max(0, Panel3->width() - 2 * frame);
    Label1->setGeometry(frame, frame, domainWidth, kTitleHeight);
    // Starts right below the title, so the title's height and both frame edges come off the
    // height.
    Memo1->setGeometry(frame, frame + kTitleHeight, domainWidth,
                       std::max(0, Panel3->height() - 2 * frame - kTitleHeight));
}

}  // namespace mirevant
