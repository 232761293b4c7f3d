#pragma once

// A key of the PIN keypads (the lock screen, the PIN set-up): a circle in
// the surface colour with a digit or an icon, or an empty slot of the same
// size when it has neither.

#include "theme/velmina_icons.h"

#include <QtWidgets/QAbstractButton>
#include <optional>

class QPainter;

namespace velmina {

// A key's face in `r`: a stadium (a circle when square) in `fill`, with the
// icon (22 px) or the label in `font`, both in `ink`.
void paintKeypadFace(QPainter &painter, const QRectF &r, const QString &label, const std::optional<VelminaIcon> &icon,
                     const QColor &fill, const QColor &ink, const QFont &font);

class KeypadButton : public QAbstractButton {
    Q_OBJECT
public:
    KeypadButton(QString label, std::optional<VelminaIcon> icon, int side, QWidget *parent = nullptr);
    bool isSlot() const { return text().isEmpty() && !m_icon; }
    QSize sizeHint() const override { return {m_side, m_side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<VelminaIcon> m_icon;
    int m_side;
};

} // namespace velmina
