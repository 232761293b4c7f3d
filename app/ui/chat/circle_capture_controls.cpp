/*
 * Builds the small glass dock shown with a recording round video and paints its two buttons. The
 * dock is made from a state given once: glyphs, tooltips and actions are picked from it and no
 * link back is kept, so a later change of that state needs a new dock. The buttons take their
 * whole look in the constructor and paint it themselves, without the tool button's own drawing.
 */
#include "ui/chat/circle_capture_controls.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/velmina_states.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

namespace velmina {

CircleCaptureControl::CircleCaptureControl(VelminaIcon icon, QString tooltip, std::function<void()> onPressed,
                                           std::optional<bool> selected, bool busy, QWidget *parent)
    : QToolButton(parent)
    , m_icon(icon)
    , m_busy(busy)
{
    setFixedSize(44, 48);
    setAutoRaise(true);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // Having a value makes it a toggle, whatever the value: false gives a checkable button that
    // starts unchecked.
    setCheckable(selected.has_value());
    if (selected)
        setChecked(*selected);
    // Read before the action is moved into the connection below.
    setEnabled(bool(onPressed));
    if (onPressed)
        connect(this, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
    if (busy) {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new VelminaSpinner(17, 2), 0, Qt::AlignCenter);
    }
}

void CircleCaptureControl::paintEvent(QPaintEvent *)
{
    // The spinner is a child widget and draws itself; a glyph painted here would lie under it.
    if (m_busy)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    // Selected wins over disabled, so a lit toggle without an action keeps the accent colour.
    const QColor color = isCheckable() && isChecked() ? colors.accent
                         : isEnabled()                 ? colors.textSec
                                                       : palette().color(QPalette::Disabled, QPalette::ButtonText);
    const QRectF glyph(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
    VelminaIcons::paint(painter, glyph, m_icon, color);
}

VelminaGlassSurface *buildCircleCaptureDock(const CircleDockState &state)
{
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(24);
    auto *dock = new VelminaGlassSurface(options);
    dock->setObjectName(QStringLiteral("video_circle_controls_dock"));
    auto *row = new QHBoxLayout(dock);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    // While the camera is suspended the switch gets an empty action, which disables it, and the
    // busy flag, which shows the ring.
    auto *switcher = new CircleCaptureControl(VelminaIcons::materialCameraSwitchOutlined(),
                                              l10n::tr(QStringLiteral("Переключить камеру")),
                                              state.cameraSuspended ? std::function<void()>() : state.switchCamera,
                                              std::nullopt, state.cameraSuspended);
    switcher->setObjectName(QStringLiteral("circle_camera_switch"));
    // The front lens's own glyph where the icon set has its artwork.
    const VelminaIcon frontLight = VelminaIcons::hasArtwork(hugeIcon(0xF5A1)) ? hugeIcon(0xF5A1) : hugeIcon(0xF46C);
    auto *light = new CircleCaptureControl(state.frontLens ? frontLight : hugeIcon(0xF46C),
                                           state.torchOn ? l10n::tr(QStringLiteral("Выключить подсветку"))
                                                         : l10n::tr(QStringLiteral("Включить подсветку")),
                                           state.toggleLight, state.torchOn, false);
    light->setObjectName(QStringLiteral("circle_light"));
    row->addWidget(switcher);
    row->addWidget(light);
    // Measured once both buttons are in the row, whose layout asks for 4 + 44 + 44 + 4 = 96 by 48.
    // The dock has no parent here, so the caller takes it over.
    dock->setFixedSize(dock->sizeHint());
    return dock;
}

} // namespace velmina
