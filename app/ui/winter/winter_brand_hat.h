#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;

namespace velmina {

// The hat over the first letter of the app's title while winter wants it:
// sized by the letter "В" in the title's font (so it grows with the text
// scale) and tilted a little, its brim's centre 0.655 of the font size above
// the baseline at the letter's middle. It lies over the title's parent,
// above the title, and takes no input.
class WinterBrandHat : public QWidget {
    Q_OBJECT
public:
    // `preview` shows it whatever the season.
    explicit WinterBrandHat(QLabel *title, bool preview = false);

    bool isActive() const { return m_active; }
    // Where the brim's centre lands, in the title's coordinates.
    QPointF anchorInTitle() const;
    // The hat's box (before the tilt), in the title's coordinates.
    QRectF hatBoxInTitle() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void place();

    // Held as a widget: the hat hears the label's own hide while the label is
    // being destroyed, when it is a label no more.
    QPointer<QWidget> m_title;
    bool m_preview;
    bool m_active = false;
};

} // namespace velmina
