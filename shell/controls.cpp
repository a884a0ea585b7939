#include "shell/controls.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>

namespace mirevant {

namespace {

// A one-pixel frame: `topLeft` along the top and left edges, `bottomRight` along the others.
void DrawFrame(QPainter& painter, const QRect& area, const QColor& topLeft, const QColor& bottomRight) {
    if (area.width() < 2 || area.height() < 2) {
        return;
    }
    painter.setPen(topLeft);
    painter.drawLine(area.left(), area.top(), area.right() - 1, area.top());
    painter.drawLine(area.left(), area.top(), area.left(), area.bottom() - 1);
    painter.setPen(bottomRight);
    painter.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
    painter.drawLine(area.right(), area.top(), area.right(), area.bottom());
}

constexpr int kStatusTextMargin = 3;

}  // namespace

// The panels are transparent: the window's background shows through, so that repainting the
// window repaints everything in it (Qt skips a window whose opaque children cover it whole).
BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    DrawFrame(painter, rect(), shadow, highlight);                         // lowered outer bevel
    DrawFrame(painter, rect().adjusted(1, 1, -1, -1), highlight, shadow);  // raised inner bevel
}

SpeedButton::SpeedButton(const QString& caption, const QString& hint, const QIcon& picture, QWidget* parent)
    : QToolButton(parent) {
    setText(caption);
    setToolTip(hint);
    setIcon(picture);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

PanelStatusBar::PanelStatusBar(QWidget* parent) : QWidget(parent), m_grip(new QSizeGrip(this)) {}

void PanelStatusBar::addPanel(int width, const QString& text) {
    m_panels.push_back({width, text});
    update();
}

QString PanelStatusBar::panelText(int index) const {
    return m_panels.at(static_cast<std::size_t>(index)).text;
}

void PanelStatusBar::setPanelText(int index, const QString& text) {
    m_panels.at(static_cast<std::size_t>(index)).text = text;
    update(panelRect(index));
}

QRect PanelStatusBar::panelRect(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i) {
        left += m_panels[static_cast<std::size_t>(i)].width;
    }
    const bool last = index + 1 == panelCount();
    const int width = last ? std::max(0, this->width() - left) : m_panels[static_cast<std::size_t>(index)].width;
    return {left, 0, width, height()};
}

void PanelStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    painter.setPen(shadow);
    for (int i = 0; i < panelCount(); ++i) {
        // Each panel keeps a two-pixel gap to its right neighbour and one to the bar's top.
        const QRect frame = panelRect(i).adjusted(0, 2, -2, 0);
        DrawFrame(painter, frame, shadow, highlight);
        const QRect textArea = frame.adjusted(kStatusTextMargin, 1, -1, -1);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_panels[static_cast<std::size_t>(i)].text);
    }
}

void PanelStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize grip = m_grip->sizeHint().boundedTo(QSize(height(), height()));
    m_grip->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
}

}  // namespace mirevant
