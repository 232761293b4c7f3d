#pragma once

// The stadium-shaped outlined button of the signed-out pages: a one-pixel
// outline, an optional fill, a glyph and the label centred, at least the
// given height; colours are taken from the theme the button sees.

#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"

#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>

namespace velmina {

class OutlinedPillButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        std::function<QColor(const VelminaColors &)> foreground;
        std::function<QColor(const VelminaColors &)> outline;
        std::function<QColor(const VelminaColors &)> fill = {}; // none: transparent
        int minHeight = 48;
        int iconSize = 20;
        double fontSize = 16;
        int weight = 500;
    };
    OutlinedPillButton(const QString &label, std::optional<VelminaIcon> icon, Look look, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    std::optional<VelminaIcon> m_icon;
    Look m_look;
};

} // namespace velmina
