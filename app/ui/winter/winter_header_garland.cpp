/*
 * Shows a garland strip whose size, visibility and blinking follow the winter preferences.
 * refresh() is the centre: it settles whether the strip is on, sets its size limits, takes or
 * drops a listener on the slow beat, and places the strip again. Each beat only asks the sprite
 * layer for a new frame, which paintSprites() builds from a cached wire picture and freshly drawn
 * bulbs. Outside a layout, one of the hang methods must be called first, as placeInParent() does
 * nothing before that.
 */
#include "ui/winter/winter_header_garland.h"

#include "theme/theme_scope.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

WinterHeaderGarland::WinterHeaderGarland(double height, bool preview, bool call, QWidget *parent)
    : SpriteLayer(parent)
    , m_height(height)
    , m_preview(preview)
    , m_call(call)
{
    setObjectName(QStringLiteral("WinterHeaderGarland"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    setFixedSize(0, 0);
    WinterThemeScope::follow(this, [this] { refresh(); });
}

WinterHeaderGarland::~WinterHeaderGarland() = default;

QSize WinterHeaderGarland::sizeHint() const
{
    return m_active ? QSize(0, static_cast<int>(std::ceil(m_height))) : QSize(0, 0);
}

void WinterHeaderGarland::refresh()
{
    WinterThemeScope *scope = WinterThemeScope::nearest(this);
    const WinterThemePreferences *prefs = scope ? &scope->preferences() : nullptr;
    bool show = prefs && (prefs->active() || m_preview) && prefs->option(WinterSwitch::garlands);
    // The general garlands switch is needed in every case. A call strip also obeys the calls
    // switch, even in preview; a header strip obeys the headers switch except in preview.
    if (show && m_call)
        show = prefs->option(WinterSwitch::calls);
    else if (show && !m_preview)
        show = prefs->option(WinterSwitch::headerGarlands);
    m_active = show;
    if (show) {
        // Both limits are set again because the off state fixes the size at 0 × 0, which would
        // otherwise still hold the strip shut.
        setMinimumSize(0, static_cast<int>(std::ceil(m_height)));
        setMaximumSize(QWIDGETSIZE_MAX, static_cast<int>(std::ceil(m_height)));
    } else {
        setFixedSize(0, 0);
    }
    const bool move = show && prefs->garlandMotion() != WinterGarlandMotion::steady && winterAnimates(this);
    // refresh() runs on any change of preferences, so an existing listener is kept rather than
    // counted a second time.
    if (move && !m_listener) {
        m_beat = &scope->clock().slow();
        m_listener = m_beat->listen([this](double) { showFrame(); });
    } else if (!move) {
        m_listener.reset();
    }
    updateGeometry();
    placeInParent();
    update();
}

void WinterHeaderGarland::hangAlongParentBottom()
{
    // m_hangs guards the filter, so switching between the two ways of hanging changes only m_top.
    if (!m_hangs && parentWidget())
        parentWidget()->installEventFilter(this);
    m_hangs = true;
    m_top.reset();
    placeInParent();
}

void WinterHeaderGarland::hangAt(int top)
{
    if (!m_hangs && parentWidget())
        parentWidget()->installEventFilter(this);
    m_hangs = true;
    m_top = top;
    placeInParent();
}

bool WinterHeaderGarland::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeInParent();
    return false;
}

void WinterHeaderGarland::placeInParent()
{
    QWidget *host = parentWidget();
    if (!m_hangs || !host || !m_active)
        return;
    const int h = static_cast<int>(std::ceil(m_height));
    // An empty m_top means the bottom edge: in a host 56 px high, a strip of 14 px starts at 42.
    setGeometry(0, m_top.value_or(host->height() - h), host->width(), h);
    if (!m_top)
        raise();
}

QRegion WinterHeaderGarland::spriteRegion() { return m_active ? QRegion(rect()) : QRegion(); }

void WinterHeaderGarland::paintSprites(QPainter &painter)
{
    const WinterThemePreferences *prefs = WinterThemeScope::of(this);
    if (!m_active || !prefs)
        return;
    // Stays empty while the bulbs do not blink, and the bulb painter is then given no time.
    std::optional<double> time;
    if (m_listener)
        time = m_beat->value();
    const QSizeF size(width(), m_height);
    const bool dark = themeOf(this).dark;
    const double ratio = painter.device()->devicePixelRatioF();
    const QSize pixels = (size * ratio).toSize();
    // The size is compared in device pixels: 400 × 13.5 at a ratio of 2 needs a pixmap of 800 ×
    // 27. A change of ratio or theme also redraws the wire.
    if (m_wire.size() != pixels || m_wire.devicePixelRatio() != ratio || m_wireDark != dark) {
        m_wire = QPixmap(pixels);
        m_wire.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, so it is cleared before the wire is stroked on it.
        m_wire.fill(Qt::transparent);
        QPainter wire(&m_wire);
        paintHeaderGarlandWire(wire, size, dark);
        m_wireDark = dark;
    }
    painter.drawPixmap(QPointF(0, 0), m_wire);
    paintHeaderGarlandBulbs(painter, size, prefs->garlandPalette(), prefs->garlandMotion(), time);
}

} // namespace velmina
