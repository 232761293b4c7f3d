#pragma once

#include "theme/velmina_icons.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <optional>

namespace velmina {

// Whether a view may still act on its own route: false once it is gone or
// its page has begun to close; otherwise true when its route (the page of
// a navigator, or an overlay layer) is the topmost one. A view outside any
// route counts as current.
bool isStateRouteCurrent(const QWidget *widget);

// The small icon tile of settings rows and action sheets: the outline form
// of the icon, centred, in the given colour (textMain for none or for the
// accent). Announced to assistive technology as one image with the label.
class SemanticSettingsIcon : public QWidget {
    Q_OBJECT
public:
    struct Params {
        VelminaIcon icon{};
        std::optional<QColor> color{};
        QString label{};
        double size = 36;
        double iconSize = 23;
        double radius = 12;
    };

    explicit SemanticSettingsIcon(Params params, QWidget *parent = nullptr);

    // The glyph and the colour it is drawn in.
    VelminaIcon glyph() const;
    QColor drawColor() const;
    // A new colour for the glyph (a row following the theme).
    void setColor(std::optional<QColor> color)
    {
        m_params.color = color;
        update();
    }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Params m_params;
};

} // namespace velmina
