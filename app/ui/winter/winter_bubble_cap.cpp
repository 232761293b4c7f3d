/*
 * Derives a stable cap variety from a message id, paints the cap in the bubble's own coordinates
 * and tells whether caps are to be shown.
 */
#include "ui/winter/winter_bubble_cap.h"

#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtGui/QPainter>

namespace velmina {

int WinterBubbleCap::seedOf(const QString &messageId)
{
    // FNV-1a over the UTF-16 units: qHash is seeded per process.
    quint32 hash = 2166136261u;
    for (const QChar c : messageId) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    // Ten low bits are kept, so the cast to int cannot turn negative.
    return static_cast<int>(hash & 1023u);
}

void WinterBubbleCap::paint(QPainter &painter, const QRectF &bubble) const
{
    // The shift to the bubble's corner must not leak into what the caller paints next.
    painter.save();
    painter.translate(bubble.topLeft());
    paintSnowCap(painter, bubble.size(), seed, dark, mirror, radius);
    painter.restore();
}

bool winterSnowCapsShown(const QWidget *widget, bool preview)
{
    const WinterThemePreferences *prefs = WinterThemeScope::of(widget);
    return prefs && (prefs->active() || preview) && prefs->option(WinterSwitch::snowCaps);
}

} // namespace velmina
