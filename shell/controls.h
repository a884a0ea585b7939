// The classic desktop controls the windows are built from, as Qt widgets: a panel with a
// lowered outer and a raised inner bevel, a flat button with its picture left of the caption,
// and a status bar of fixed-width text panels.
#pragma once

#include <vector>

#include <QIcon>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QSizeGrip;

namespace mirevant {

// A panel framed by a lowered outer and a raised inner bevel, one pixel each.
class BevelPanel : public QWidget {
public:
    explicit BevelPanel(QWidget* parent);
    static constexpr int kFrameWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A flat button (its frame shows only under the mouse) with a 32 x 32 picture left of its
// caption and its hint as tooltip. It never takes the keyboard focus.
class SpeedButton : public QToolButton {
public:
    SpeedButton(const QString& caption, const QString& hint, const QIcon& picture, QWidget* parent);
};

// A status bar of text panels side by side, each with a lowered frame; the last panel spans
// to the right end, where the size grip sits.
class PanelStatusBar : public QWidget {
public:
    explicit PanelStatusBar(QWidget* parent);

    // Adds a panel `width` pixels wide (ignored for the last panel, which takes the rest).
    void addPanel(int width, const QString& text = {});
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    QString panelText(int index) const;
    // Sets the text and schedules a repaint of the bar.
    void setPanelText(int index, const QString& text);
    // The panel's area within the bar.
    QRect panelRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Panel {
        int width;
        QString text;
    };
    std::vector<Panel> m_panels;
    QSizeGrip* m_grip;
};

// `object` under its name in the window's design, which it also carries as its Qt object
// name (by which tests find it).
template <class Object>
Object* Named(Object* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

}  // namespace mirevant
