// The About box and its hyperlink labels: layout, keys, the press that opens an address, the
// colours under the mouse, and the size that follows the caption.
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "shell/about_box.h"
#include "shell/hyperlink_label.h"
#include "shell/main_window.h"
#include "tests/shell/shell_test_support.h"

namespace mirevant {
namespace {

// A link is drawn blue at rest, red under the mouse, and fuchsia away from the mouse once it has
// been pressed.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kFuchsia(255, 0, 255);

// Replaces the desktop opener for its lifetime and keeps the addresses handed to it.
class OpenedUrls {
public:
    OpenedUrls() {
        // SetUrlOpener hands back the opener that was in place, which is kept for the destructor.
        // The new opener refers to this object, so it must not outlive it.
        m_previous = SetUrlOpener([this](const QUrl& url) { urls.push_back(url.toString()); });
    }
    // Puts the earlier opener back; without this, later links would call into a destroyed object.
    ~OpenedUrls() { SetUrlOpener(std::move(m_previous)); }
    // A copy would restore the opener a second time, and the opener in place would still add to
    // the original's list.
    OpenedUrls(const OpenedUrls&) = delete;
    OpenedUrls& operator=(const OpenedUrls&) = delete;

    std::vector<QString> urls;

private:
    UrlOpener m_previous;
};

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    // Qt passes the widget's events through this object first and drops the filter by itself when
    // the object is destroyed.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        // Returning false lets the event go on to the widget, so counting does not suppress the
        // painting.
        return false;
    }
};

// A shown About box with the mouse over an empty part of it; the opener is replaced so that
// nothing reaches the desktop.
struct ShownAboutBox {
    ShownAboutBox() {
        box.show();
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        QCoreApplication::processEvents();
        // Qt tells a widget that the mouse entered it only when the mouse comes from another
        // widget of the window, so the mouse starts on the panel.
        QTest::mouseMove(box.windowHandle(), QPoint(4, 186));
    }
    // Declared before the box, so the opener is replaced before the box is built and put back
    // after it is gone.
    OpenedUrls opened;
    TForm2 box;
};

// Mouse actions go through the box's window, as the window system delivers them: Qt then
// derives enter and leave, and turns a second press in quick succession into a double click.
QWindow* WindowOf(const QWidget& widget) {
    // The handle is null until the native window exists, so a box has to be shown before mouse
    // actions are sent to it.
    return widget.window()->windowHandle();
}
QPoint Inside(const QWidget& widget) {
    // The centre of the widget in window coordinates, as the events are sent to the window and not
    // to the widget.
    return widget.mapTo(widget.window(), widget.rect().center());
}

void Enter(TcwHyperLink& link) {
    QTest::mouseMove(WindowOf(link), Inside(link));
}
// Moves onto another widget of the same window, from which Qt derives the leave event for the
// link.
void Leave(TForm2& box) {
    QTest::mouseMove(WindowOf(box), Inside(Control<QPushButton>(box, "OKButton")));
}
// Pressing and releasing are separate steps, so a test can look at the state between them or
// release over another widget.
void Press(QWidget& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(WindowOf(at), button, {}, Inside(at));
}
void Release(QWidget& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(WindowOf(at), button, {}, Inside(at));
}
void Click(QWidget& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(WindowOf(at), button, {}, Inside(at));
}

TEST(AboutBox, ShowsNameVersionPicturesAndContacts) {
    TForm2 box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("关于本软件"));
    EXPECT_EQ(box.size(), QSize(272, 190));
    // Equal limits mean that the user cannot resize the box.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Building the box does not show it.
    EXPECT_FALSE(box.isVisible());

    EXPECT_EQ(Control<BevelPanel>(box, "Panel1").geometry(), QRect(0, 0, 272, 190));
    EXPECT_EQ(Control<QLabel>(box, "ProgramIcon").geometry(), QRect(20, 8, 66, 46));
    // The picture has exactly the size of its label, so it is neither cut nor surrounded by a
    // margin.
    EXPECT_EQ(Control<QLabel>(box, "ProgramIcon").pixmap().size(), QSize(66, 46));
    EXPECT_EQ(Control<QLabel>(box, "Image1").geometry(), QRect(20, 64, 188, 18));
    EXPECT_EQ(Control<QLabel>(box, "Image1").pixmap().size(), QSize(188, 18));
    EXPECT_EQ(Control<QLabel>(box, "ProductName").text(), QStringLiteral("Quillmere"));
    EXPECT_EQ(Control<QLabel>(box, "ProductName").pos(), QPoint(104, 16));
    EXPECT_TRUE(Control<QLabel>(box, "ProductName").font().bold());
    EXPECT_EQ(Control<QLabel>(box, "ProductName").palette().color(QPalette::WindowText), kBlue);
    EXPECT_EQ(Control<QLabel>(box, "Version").text(), QStringLiteral("Ver 2.1"));
    EXPECT_EQ(Control<QLabel>(box, "Version").pos(), QPoint(216, 14));
    EXPECT_EQ(Control<QLabel>(box, "Version").font().pixelSize(), 13);
    EXPECT_EQ(Control<QPushButton>(box, "OKButton").text(), QStringLiteral("确 定"));
    EXPECT_EQ(Control<QPushButton>(box, "OKButton").geometry(), QRect(207, 156, 50, 25));
    EXPECT_TRUE(Control<QPushButton>(box, "OKButton").isDefault());

    struct Link {
        TcwHyperLink* link;
        QPoint pos;
        const char* caption;
        const char* url;
    };
    // The caption and the address opened are independent. The second row shows one web address and
    // opens another, and the third shows contact numbers but opens a mail address. The rows go
    // from top to bottom, which is why cwHyperLink3 stands before cwHyperLink2.
    const Link links[] = {
        {&Control<TcwHyperLink>(box, "cwHyperLink1"),
         {16, 88},
         "http://www.quillmere.example.com",
         "http://www.quillmere.example.com"},
        {&Control<TcwHyperLink>(box, "cwHyperLink3"),
         {16, 108},
         "http://mail.quillmere.example.com",
         "http://download.quillmere.example.com/mirevant/"},
        {&Control<TcwHyperLink>(box, "cwHyperLink2"),
         {16, 130},
         "QQ:0100000  QQ:0100001",
         "mailto:support@quillmere.example.com"},
    };
    for (const auto& row : links) {
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(row.link->pos(), row.pos);
        EXPECT_EQ(row.link->Caption(), QString::fromUtf8(row.caption));
        EXPECT_EQ(row.link->URL(), QString::fromUtf8(row.url));
        EXPECT_EQ(row.link->cursor().shape(), Qt::PointingHandCursor);
        // Links take no keyboard focus, so the focus cannot move from the button to them.
        EXPECT_EQ(row.link->focusPolicy(), Qt::NoFocus);
    }
}

TEST(AboutBox, EnterClosesItEscapeDoesNotAndTheMainWindowWaits) {
    testing::ScratchMainWindow window;
    TForm1& form = window.form;
    form.show();
    TForm2 box;
    form.SetAboutBox(&box);
    bool checked = false;
    // The click further down enters the modal loop of the box and returns when the box has closed.
    // The checks are therefore queued first and run inside that loop.
    QTimer::singleShot(0, &box, [&] {
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        // The main window must be held back in some way, either disabled or blocked by a modal
        // widget.
        EXPECT_FALSE(form.isEnabled() && QApplication::activeModalWidget() == nullptr);
        // A QDialog closes on Escape by default; this box has to stay open.
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_TRUE(box.isVisible());
        // Return reaches the default button, OKButton, and closes the box.
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_FALSE(box.isVisible());
        checked = true;
    });
    // Should Enter fail to close the box, end its modal run instead of hanging the test.
    QTimer::singleShot(10000, &box, [&] {
        // Does nothing in the normal case. If the box is still open after ten seconds, the failure
        // is recorded and done() ends the modal run, so that the click returns.
        if (box.isVisible()) {
            ADD_FAILURE() << "the About box was still open";
            box.done(0);
        }
    });
    QTest::mouseClick(&Control<SpeedButton>(form, "SpeedButton1"), Qt::LeftButton);
    // Proves that the queued checks really ran; without it, a click that opened nothing would pass
    // unnoticed.
    EXPECT_TRUE(checked);
    EXPECT_FALSE(box.isVisible());
}

TEST(AboutBox, TheButtonDoesNothingOnceTheBoxIsGone) {
    testing::ScratchMainWindow window;
    TForm1& form = window.form;
    form.show();
    {
        TForm2 box;
        // The box is destroyed at the end of this block, after the form has been told about it.
        // The click below must find that it is gone and not use an old pointer.
        form.SetAboutBox(&box);
    }
    // Should a box open all the same, close it instead of hanging the test.
    QWidget* opened = nullptr;
    // Runs inside the modal loop if the click opens one, and otherwise in processEvents after the
    // click. Either way it records what was open at that moment.
    QTimer::singleShot(0, &form, [&] {
        opened = QApplication::activeModalWidget();
        if (opened != nullptr) {
            opened->close();
        }
    });
    QTest::mouseClick(&Control<SpeedButton>(form, "SpeedButton1"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(AboutBox, TheCloseBoxHidesItAndItKeepsItsState) {
    ShownAboutBox shown;
    TcwHyperLink& link = Control<TcwHyperLink>(shown.box, "cwHyperLink1");
    Click(link);
    // The mouse has to move away first, because a link under it is drawn red whatever its own
    // colour is.
    Leave(shown.box);
    EXPECT_EQ(link.TextColor(), kFuchsia);

    // Closing hides the box without destroying it, so the link keeps the colour of an address
    // already opened when the box is shown again.
    shown.box.close();
    EXPECT_FALSE(shown.box.isVisible());
    shown.box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.box));
    EXPECT_EQ(link.LinkColor(), kFuchsia);
    EXPECT_EQ(link.TextColor(), kFuchsia);
    Enter(link);
    EXPECT_EQ(link.TextColor(), kRed);
    Leave(shown.box);
    EXPECT_EQ(link.TextColor(), kFuchsia);
}

TEST(HyperLink, ALeftPressOpensTheAddressOnce) {
    const QString address = QStringLiteral("mailto:support@quillmere.example.com");
    struct Row {
        const char* name;
        std::function<void(TcwHyperLink&, TForm2&)> act;
        // The number of times the address must have been handed to the opener.
        std::size_t opened;
    };
    // The press does the opening, so releasing over the button changes nothing. In a double click
    // the second press arrives as a double-click event and must not open the address again.
    const Row rows[] = {
        {"left click", [](TcwHyperLink& l, TForm2&) { Click(l); }, 1},
        {"released elsewhere",
         [](TcwHyperLink& l, TForm2& box) {
             Press(l);
             Release(Control<QPushButton>(box, "OKButton"));
         },
         1},
        {"double click",
         [](TcwHyperLink& l, TForm2&) { QTest::mouseDClick(WindowOf(l), Qt::LeftButton, {}, Inside(l)); }, 1},
        {"right click", [](TcwHyperLink& l, TForm2&) { Click(l, Qt::RightButton); }, 0},
        {"middle click", [](TcwHyperLink& l, TForm2&) { Click(l, Qt::MiddleButton); }, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh box for each row, since a press changes the colour of the link for good.
        ShownAboutBox shown;
        TcwHyperLink& link = Control<TcwHyperLink>(shown.box, "cwHyperLink2");
        row.act(link, shown.box);
        // The constructor repeats the address row.opened times, so 0 gives an empty list.
        EXPECT_EQ(shown.opened.urls, std::vector<QString>(row.opened, address));
        EXPECT_EQ(link.LinkColor(), row.opened > 0 ? kFuchsia : kBlue);
        EXPECT_TRUE(shown.box.isVisible());
    }

    // The press alone opens, before any release.
    ShownAboutBox shown;
    TcwHyperLink& link = Control<TcwHyperLink>(shown.box, "cwHyperLink2");
    Press(link);
    EXPECT_EQ(shown.opened.urls, std::vector<QString>{address});
    Release(link);
    EXPECT_EQ(shown.opened.urls, std::vector<QString>{address});
}

TEST(HyperLink, IsRedUnderTheMouseAndFuchsiaAwayAfterAPress) {
    ShownAboutBox shown;
    TcwHyperLink& link = Control<TcwHyperLink>(shown.box, "cwHyperLink1");
    // TextColor is the colour drawn at the moment, which depends on the mouse. LinkColor is the
    // one used while the mouse is away.
    EXPECT_EQ(link.TextColor(), kBlue);
    EXPECT_EQ(link.LinkColor(), kBlue);
    EXPECT_TRUE(link.DrawingFont().bold());
    EXPECT_TRUE(link.DrawingFont().underline());

    Enter(link);
    EXPECT_EQ(link.TextColor(), kRed);
    Leave(shown.box);
    EXPECT_EQ(link.TextColor(), kBlue);

    Enter(link);
    Click(link);
    EXPECT_EQ(link.TextColor(), kRed);  // still under the mouse
    EXPECT_EQ(link.LinkColor(), kFuchsia);
    Leave(shown.box);
    EXPECT_EQ(link.TextColor(), kFuchsia);
    Enter(link);
    EXPECT_EQ(link.TextColor(), kRed);
    Leave(shown.box);
    EXPECT_EQ(link.TextColor(), kFuchsia);
    EXPECT_EQ(Control<TcwHyperLink>(shown.box, "cwHyperLink2").LinkColor(), kBlue);  // each label keeps its own colour
}

TEST(HyperLink, TakesTheSizeOfItsCaptionWhenDrawn) {
    ShownAboutBox shown;
    // Declared after the box, so it is destroyed before its parent panel. In the other order the
    // panel would delete an object that lives on the stack.
    TcwHyperLink link(&Control<BevelPanel>(shown.box, "Panel1"));
    link.SetCaption(QStringLiteral("http://www.quillmere.example.com/a-longer-caption"));
    // A size that does not fit the caption, so that the first drawing has something to correct.
    link.setGeometry(16, 150, 100, 10);
    link.show();
    QFont font = QApplication::font();
    font.setBold(true);
    font.setUnderline(true);
    const QFontMetrics metrics(font);
    // The caption's width in the bold, underlined font plus 6 pixels, and the font's height plus
    // 2.
    const QSize expected(metrics.horizontalAdvance(link.Caption()) + 6, metrics.height() + 2);
    // If the starting size happened to be the right one, the check after repainting would prove
    // nothing.
    ASSERT_NE(expected, QSize(100, 10));

    // repaint() draws at once, without waiting for the event loop, and the label takes its new
    // size as part of that drawing. Its position stays.
    link.repaint();
    EXPECT_EQ(link.size(), expected);
    EXPECT_EQ(link.pos(), QPoint(16, 150));

    // The size also shrinks when the caption becomes shorter.
    link.SetCaption(QStringLiteral("QQ"));
    link.repaint();
    EXPECT_EQ(link.size(), QSize(metrics.horizontalAdvance(QStringLiteral("QQ")) + 6, metrics.height() + 2));
}

TEST(HyperLink, SettersRepaintOnlyWhatChanges) {
    ShownAboutBox shown;
    TcwHyperLink& link = Control<TcwHyperLink>(shown.box, "cwHyperLink1");
    PaintCounter paints(link);
    // Runs one change and returns the paint events it caused. Repaints requested through update()
    // are merely queued, so the events have to be processed before the count is read.
    const auto paintsAfter = [&](const std::function<void()>& change) {
        paints.count = 0;
        change();
        QCoreApplication::processEvents();
        return paints.count;
    };
    // The address is not drawn, so changing it needs no repaint.
    EXPECT_EQ(paintsAfter([&] { link.SetURL(QStringLiteral("http://other.example.com")); }), 0);
    EXPECT_EQ(link.URL(), QStringLiteral("http://other.example.com"));
    // Setting a value that is already in place must not cause a repaint either.
    EXPECT_EQ(paintsAfter([&] { link.SetCaption(link.Caption()); }), 0);
    EXPECT_EQ(paintsAfter([&] { link.SetColor(link.Color()); }), 0);
    // The number is left open, since a new caption also resizes the label and may lead to more
    // than one paint.
    EXPECT_GT(paintsAfter([&] { link.SetCaption(QStringLiteral("http://other.example.com")); }), 0);
    EXPECT_GT(paintsAfter([&] { link.SetColor(QColor(255, 255, 0)); }), 0);
    EXPECT_GT(paintsAfter([&] { link.SetFontName(QStringLiteral("DejaVu Sans")); }), 0);
    // family() returns the name that was asked for, so this holds even where that font is not
    // installed.
    EXPECT_EQ(link.DrawingFont().family(), QStringLiteral("DejaVu Sans"));
}

TEST(HyperLink, StartsWithTheAuthorsAddress) {
    TcwHyperLink link;
    EXPECT_EQ(link.URL(), QStringLiteral("http://www.cwhyperlink.example.com"));
    EXPECT_EQ(link.Caption(), link.URL());
    EXPECT_EQ(link.FontName(), QString());
    EXPECT_EQ(link.Color(), QApplication::palette().color(QPalette::Button));
}

TEST(OpenLinkAddress, HandsOnlyWebAndMailAddressesToTheDesktop) {
    struct Row {
        const char* address;
        bool handed;
    };
    const Row rows[] = {
        {"http://www.quillmere.example.com", true},
        {"https://www.quillmere.example.com/path?q=1", true},
        {"HTTP://WWW.QUILLMERE.EXAMPLE.COM", true},
        {"mailto:support@quillmere.example.com", true},
        {"mailto:", false},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://ftp.example.com/", false},
        {"", false},
    };
    OpenedUrls opened;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        opened.urls.clear();
        EXPECT_EQ(OpenLinkAddress(QString::fromUtf8(row.address)), row.handed);
        // The return value and the opener must agree: one call when the address is accepted, none
        // when it is refused.
        EXPECT_EQ(opened.urls.size(), row.handed ? 1u : 0u);
    }
}

}  // namespace
}  // namespace mirevant
