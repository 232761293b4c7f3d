/*
 * Decides whether a widget's route is the topmost open one, and implements the settings icon tile
 * with its accessible object. The route check looks for closing pages up the parent chain, then
 * asks the overlay host or the navigator. The tile's constructor registers the accessibility
 * factory, and painting reads the glyph and colour from the stored parameters.
 */
#include "ui/layout/screen_utils.h"

#include "theme/theme_scope.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtWidgets/QAccessibleWidget>
#include <cmath>

namespace velmina {

namespace {

// The tile speaks as one image carrying its label.
class SettingsIconAccessible : public QAccessibleWidget {
public:
    explicit SettingsIconAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }
};

QAccessibleInterface *settingsIconFactory(const QString &className, QObject *object)
{
    // Qt passes the meta-object's class name, namespace included, so renaming either must change
    // this string too.
    if (className == QLatin1String("velmina::SemanticSettingsIcon") && object && object->isWidgetType())
        return new SettingsIconAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

bool isStateRouteCurrent(const QWidget *widget)
{
    if (!widget)
        return false;
    // Goes past the nearest page, so a page nested inside a closing one is not current either.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *page = qobject_cast<const NavigatorPage *>(w); page && page->isClosing())
            return false;
    }
    OverlayHost *host = OverlayHost::of(widget);
    // Inside a layer the layer order alone decides; the navigator is not asked.
    if (const OverlayLayer *layer = OverlayLayer::enclosing(widget))
        return !layer->isClosing() && host && host->topLayer() == layer;
    const Navigator *navigator = Navigator::of(widget);
    if (!navigator)
        return true;
    if (navigator->top() != navigator->routePageOf(widget))
        return false;
    // Closing layers don't count, so the page is current again before their closing animation
    // ends.
    return !(host && host->hasModalLayer());
}

SemanticSettingsIcon::SemanticSettingsIcon(Params params, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    // The static initialiser runs once, so all tiles share one factory registration.
    static const bool installed = [] {
        QAccessible::installFactory(settingsIconFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(m_params.label);
    const int edge = static_cast<int>(std::lround(m_params.size));
    setFixedSize(edge, edge);
}

VelminaIcon SemanticSettingsIcon::glyph() const
{
    return VelminaIcons::outline(m_params.icon);
}

QColor SemanticSettingsIcon::drawColor() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    if (!m_params.color || m_params.color->rgba() == colors.accent.rgba())
        return colors.textMain;
    return *m_params.color;
}

QSize SemanticSettingsIcon::sizeHint() const
{
    const int edge = static_cast<int>(std::lround(m_params.size));
    return {edge, edge};
}

void SemanticSettingsIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_params.iconSize;
    // With the default sizes, (36 - 23) / 2 leaves 6.5 pixels on each side.
    const QRectF glyphRect((width() - s) / 2.0, (height() - s) / 2.0, s, s);
    VelminaIcons::paint(p, glyphRect, glyph(), drawColor());
}

} // namespace velmina
