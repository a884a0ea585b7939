// A hyperlink label: a bold, underlined text that turns red under the mouse and, when the
// left button is pressed on it, hands its address to the desktop's opener. It sizes itself
// to its caption whenever it is drawn.
#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QString>
#include <QUrl>
#include <QWidget>

namespace mirevant {

class TcwHyperLink : public QWidget {
public:
    explicit TcwHyperLink(QWidget* parent = nullptr);
    ~TcwHyperLink() override;
    TcwHyperLink(const TcwHyperLink&) = delete;
    TcwHyperLink& operator=(const TcwHyperLink&) = delete;

    // Every setter does nothing when the new value equals the old one.
    QString FontName() const { return m_fontName; }
    void SetFontName(const QString& name);  // the drawing font's face; repaints
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool show);  // whether the tooltip shows
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);  // the background; repaints
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);  // repaints
    QString URL() const { return m_url; }
    void SetURL(const QString& url);  // repaints nothing

    // The colour the text takes when the mouse leaves it: blue until the first press, then fuchsia.
    QColor LinkColor() const { return m_linkColor; }
    // The colour the text is drawn in now.
    QColor TextColor() const { return m_font.color; }
    // The drawing font (bold and underlined).
    QFont DrawingFont() const { return m_font.font; }
    // The size drawing gives the control: caption width + 6, caption height + 2.
    QSize CaptionSize() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct CanvasFont {
        QFont font;
        QColor color;
    };
    CanvasFont m_font;
    QString m_fontName;
    bool m_showHint = true;
    QColor m_color;
    QString m_caption;
    QString m_url;
    QColor m_linkColor;
};

// Opens an address on the desktop; the default is QDesktopServices::openUrl.
using UrlOpener = std::function<void(const QUrl&)>;

// Replaces the opener and gives back the one before; an empty opener restores the default.
UrlOpener SetUrlOpener(UrlOpener opener);

// Hands `address` to the opener when it is an "http", "https" or "mailto" URL; anything
// else is dropped, as a failed open would be. True when it was handed on.
bool OpenLinkAddress(const QString& address);

}  // namespace mirevant
