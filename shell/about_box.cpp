/*
 * Builds the About box with fixed pixel positions inside one panel that fills it, and runs it
 * modally. ShowModal enters the dialog's event loop, showEvent centres the box each time, and the
 * OK button or the window's close button ends the loop. Closing only hides the box, so the same
 * object can be shown again.
 */
#include "shell/about_box.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "shell/application.h"
#include "shell/maker.h"

namespace mirevant {

namespace {

constexpr int kClientWidth = 272;
constexpr int kClientHeight = 190;
const QColor kBlue(0, 0, 255);

QFont SongFont(bool bold) {
    QFont font = WindowFont();
    font.setBold(bold);
    return font;
}

QLabel* MakePicture(const QString& resource, QWidget* parent) {
    auto* picture = new QLabel(parent);
    picture->setPixmap(QPixmap(resource));
    return picture;
}

QLabel* MakeBlueLabel(const QString& caption, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setFont(font);
    // Changes one role in a copy of the label's palette, so its other colours stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kBlue);
    label->setPalette(palette);
    // Must follow setFont, as the size depends on the font; callers only move the label.
    label->adjustSize();
    return label;
}

TcwHyperLink* MakeLink(const QString& caption, const QString& url, QWidget* parent) {
    auto* link = new TcwHyperLink(parent);
    link->SetCaption(caption);
    link->SetURL(url);
    return link;
}

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("关于本软件"));
    QFont boxFont = WithCjkFallbacks(QFont(QStringLiteral("MS Sans Serif")),
                                     {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
    // A size in pixels keeps the text in step with the fixed pixel layout, whatever the screen's
    // resolution.
    boxFont.setPixelSize(11);
    setFont(boxFont);
    setFixedSize(kClientWidth, kClientHeight);

    Panel1 = Named(new BevelPanel(this), "Panel1");
    Panel1->setGeometry(0, 0, kClientWidth, kClientHeight);

    ProgramIcon = Named(MakePicture(QStringLiteral(":/mirevant/logo.png"), Panel1), "ProgramIcon");
    ProgramIcon->setGeometry(20, 8, 66, 46);

    ProductName = Named(MakeBlueLabel(QStringLiteral("Quillmere"), SongFont(true), Panel1), "ProductName");
    ProductName->move(104, 16);

    // Arial, or a face of the same metrics or at least of the same kind.
    QFont arial =
        WithCjkFallbacks(QFont(QStringLiteral("Arial")),
                         {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")});
    arial.setPixelSize(13);
    Version = Named(MakeBlueLabel(QStringLiteral("Ver 2.1"), arial, Panel1), "Version");
    Version->move(216, 14);

    OKButton = Named(new QPushButton(QStringLiteral("确 定"), Panel1), "OKButton");
    OKButton->setFont(SongFont(false));
    OKButton->setGeometry(207, 156, 50, 25);
    OKButton->setDefault(true);

    cwHyperLink1 = Named(MakeLink(kMakerWebAddress, kMakerWebAddress, Panel1), "cwHyperLink1");
    cwHyperLink1->move(16, 88);
    // The caption shows the QQ numbers, but the link's target is the mail address.
    cwHyperLink2 = Named(MakeLink(QStringLiteral("QQ:") + kSupportQq + QStringLiteral("  QQ:") + kSecondSupportQq,
                                  kSupportMailAddress, Panel1),
                         "cwHyperLink2");
    cwHyperLink2->move(16, 130);

    Image1 = Named(MakePicture(QStringLiteral(":/mirevant/credit.png"), Panel1), "Image1");
    Image1->setGeometry(20, 64, 188, 18);

    // Caption and target differ here too: the second web address is shown, the download address is
    // opened.
    cwHyperLink3 = Named(MakeLink(kMakerSecondWebAddress, kMakerDownloadAddress, Panel1), "cwHyperLink3");
    cwHyperLink3->move(16, 108);

    OKButton->setFocus();
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TForm2::OKButtonClick() {
    // For a visible QDialog, close() acts as a rejection, so exec() returns Rejected for OK just
    // as for the close button; the result does not tell them apart.
    close();
}

int TForm2::ShowModal() {
    return exec();
}

// Enter presses the default button (the base class does that); Escape does nothing.
void TForm2::keyPressEvent(QKeyEvent* event) {
    // The base class would reject the dialog on Escape. Accepting the event also keeps it from
    // travelling on to a parent.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent* event) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // For 272 by 190 the box's centre is (135, 94), so a free area of 1920 by 1080 puts it at
        // (824, 445). Moving comes before the base call, which positions only a dialog not yet
        // moved.
        move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

}  // namespace mirevant
