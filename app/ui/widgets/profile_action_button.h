#pragma once

// The tall, round-cornered action button of a profile's quick-action row:
// an icon over a label of at most two lines. It is enabled exactly when it
// has an action; disabled, icon and label take the muted text colour. Its
// height follows the user's text size.

#include "theme/velmina_icons.h"

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

#include <functional>

namespace velmina {

class ProfileActionButton : public QAbstractButton {
    Q_OBJECT
public:
    // For 14 px text drawn at `scaled14` px: 2.4 times that plus 43,
    // within 84..140 (84 at the normal size).
    static int heightFor(double scaled14);

    ProfileActionButton(VelminaIcon icon, QString label, std::function<void()> onTap, QColor color,
                        QWidget *parent = nullptr);

    // The colours drawn now (muted while disabled).
    QColor iconColor() const;
    QColor labelColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    VelminaIcon m_icon;
    QColor m_color;
};

} // namespace velmina
