#pragma once

#include "ui/winter/sprite_layer.h"
#include "ui/winter/winter_clock.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

namespace velmina {

// The seasonal garland strip under headers and on call screens: a full-width
// strip of its height while winter wants garlands there, else a 0 × 0 box.
// It takes no pointer input and is hidden from assistive technology. A
// blink redraws the strip over a copy of what lies under it (a sprite
// layer), so the header under it is not repainted.
class WinterHeaderGarland : public SpriteLayer {
    Q_OBJECT
public:
    // `preview` shows it whatever the season; `call` is the call screens'
    // strip, which follows the calls option instead of the headers one.
    WinterHeaderGarland(double height, bool preview = false, bool call = false, QWidget *parent = nullptr);
    ~WinterHeaderGarland() override;

    double garlandHeight() const { return m_height; }
    // Whether it draws anything now, and whether its bulbs blink.
    bool isActive() const { return m_active; }
    bool moving() const { return m_listener != nullptr; }

    QSize sizeHint() const override;
    // Outside a layout: keeps itself along the parent's bottom edge, full
    // width, above the parent's other children.
    void hangAlongParentBottom();
    // Outside a layout: keeps itself full width at `top` in the parent,
    // stacked where the parent put it (a header raised later covers it).
    void hangAt(int top);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    QRegion spriteRegion() override;
    void paintSprites(QPainter &painter) override;

private:
    void refresh();
    void placeInParent();

    double m_height;
    bool m_preview;
    bool m_call;
    bool m_active = false;
    bool m_hangs = false;
    std::optional<int> m_top;
    WinterBeat *m_beat = nullptr;
    // The wire drawn once for a size, look and pixel ratio: stroking it
    // was most of a blink's cost.
    QPixmap m_wire;
    bool m_wireDark = false;
    std::unique_ptr<WinterBeat::Listener> m_listener;
};

} // namespace velmina
