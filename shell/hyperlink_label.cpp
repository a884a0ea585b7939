#include "shell/hyperlink_label.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "shell/maker.h"

namespace mirevant {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kFuchsia(255, 0, 255);

UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

UrlOpener SetUrlOpener(UrlOpener opener) {
    UrlOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

bool OpenLinkAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool mail = scheme == QLatin1String("mailto");
    if (!url.isValid() || !(web || mail) || (web && url.host().isEmpty()) || (mail && url.path().isEmpty())) {
        return false;
    }
    if (Opener()) {
        Opener()(url);
    } else {
        QDesktopServices::openUrl(url);  // its result is not looked at: a failed open stays silent
    }
    return true;
}

TcwHyperLink::TcwHyperLink(QWidget* parent) : QWidget(parent) {
    m_url = kHyperLinkAuthorAddress;
    m_caption = m_url;
    resize(100, 10);
    m_font.font = QApplication::font();
    m_font.font.setBold(true);
    m_font.font.setUnderline(true);
    m_linkColor = kBlue;
    m_font.color = kBlue;
    SetColor(QApplication::palette().color(QPalette::Button));
    setCursor(Qt::PointingHandCursor);
    update();
}

TcwHyperLink::~TcwHyperLink() = default;

void TcwHyperLink::SetFontName(const QString& name) {
    if (name == m_fontName) {
        return;
    }
    m_fontName = name;
    m_font.font.setFamily(name);
    update();
}

void TcwHyperLink::SetShowHint(bool show) {
    m_showHint = show;
}

void TcwHyperLink::SetColor(const QColor& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
}

void TcwHyperLink::SetCaption(const QString& caption) {
    if (caption == m_caption) {
        return;
    }
    m_caption = caption;
    update();
}

void TcwHyperLink::SetURL(const QString& url) {
    m_url = url;
}

QSize TcwHyperLink::CaptionSize() const {
    const QFontMetrics metrics(m_font.font, this);
    return {metrics.horizontalAdvance(m_caption) + 6, metrics.height() + 2};
}

bool TcwHyperLink::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !m_showHint) {
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void TcwHyperLink::paintEvent(QPaintEvent* event) {
    // The control always takes the size of its caption, whatever size it was given.
    const QSize captionSize = CaptionSize();
    if (size() != captionSize) {
        resize(captionSize);
    }
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
    painter.setFont(m_font.font);
    painter.setPen(m_font.color);
    painter.drawText(3, 1 + QFontMetrics(m_font.font, this).ascent(), m_caption);
}

void TcwHyperLink::enterEvent(QEnterEvent* event) {
    m_font.color = kRed;
    update();
    QWidget::enterEvent(event);
}

void TcwHyperLink::leaveEvent(QEvent* event) {
    m_font.color = m_linkColor;
    update();
    QWidget::leaveEvent(event);
}

// The press alone decides: a release elsewhere still opens the address once.
void TcwHyperLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OpenLinkAddress(m_url);
        m_linkColor = kFuchsia;
    }
    event->accept();
}

// The second press of a double click arrives here; unlike a plain press it opens nothing
// (the base class would pass it on as a press).
void TcwHyperLink::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace mirevant
