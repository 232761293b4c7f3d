/*
 * Records a picture into an image on first request and copies that image on later paints.
 * paintWinterWallpaperStill gathers scope, theme and screen height and builds the key;
 * paintWinterStill settles the ratio and the recorded height, gets the image from imageFor and
 * draws the part that fits the box. The order of the list doubles as the age of its entries, and
 * both a hit and a new recording put their entry at the young end.
 */
#include "ui/winter/winter_stills.h"

#include "platform/app_lifecycle.h"
#include "theme/theme_scope.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>

namespace velmina {

WinterStills::WinterStills(AppLifecycle *lifecycle, QObject *parent)
    : QObject(parent)
    , m_lifecycle(lifecycle)
{
    if (lifecycle)
        connect(lifecycle, &AppLifecycle::stateChanged, this, &WinterStills::lifecycleChanged);
}

void WinterStills::lifecycleChanged()
{
    const LifecycleState state = m_lifecycle->state();
    // Only a resume that follows hidden empties the cache; a resume without one keeps the images
    // and costs no new recording.
    if (state == LifecycleState::hidden) {
        m_paused = true;
    } else if (state == LifecycleState::resumed && m_paused) {
        // Pictures recorded before the pause may belong to a screen or a
        // theme that has changed meanwhile.
        m_paused = false;
        clear();
    }
}

bool WinterStills::holds(const QString &stillKey, QSizeF size, double pixelRatio, double bleed) const
{
    return std::any_of(m_images.begin(), m_images.end(),
                       [&](const Entry &e) { return e.matches(stillKey, size, pixelRatio, bleed); });
}

const QImage &WinterStills::imageFor(const QString &stillKey, QSizeF size, const Painter &painter, double pixelRatio,
                                     double bleed)
{
    const auto found = std::find_if(m_images.begin(), m_images.end(),
                                    [&](const Entry &e) { return e.matches(stillKey, size, pixelRatio, bleed); });
    if (found != m_images.end()) {
        // Splicing moves the node to the young end without copying the image, so pop_front below
        // takes the entry unused for longest. The returned reference holds until its entry is
        // evicted or the cache is cleared.
        m_images.splice(m_images.end(), m_images, found);
        return m_images.back().image;
    }
    while (static_cast<int>(m_images.size()) >= kCapacity)
        m_images.pop_front();
    // Rounding up keeps the last partial pixel: a width of 100.3 with a bleed of 4 at ratio 2
    // gives 216.6, so 217 pixels.
    QImage image(static_cast<int>(std::ceil((size.width() + 2 * bleed) * pixelRatio)),
                 static_cast<int>(std::ceil((size.height() + 2 * bleed) * pixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is moved into the list.
        QPainter recorder(&image);
        recorder.setRenderHint(QPainter::Antialiasing);
        recorder.scale(pixelRatio, pixelRatio);
        recorder.translate(bleed, bleed);
        painter(recorder, size);
    }
    ++m_recordings;
    m_images.push_back({stillKey, size, pixelRatio, bleed, std::move(image)});
    return m_images.back().image;
}

void WinterStills::clear() { m_images.clear(); }

void paintWinterStill(QPainter &painter, QSizeF size, WinterStills &stills, const QString &stillKey,
                      const WinterStills::Painter &draw, double pixelRatio, double minHeight, double bleed)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const double ratio = std::clamp(pixelRatio, 1.0, 2.5);
    const double recordedHeight = std::max(size.height(), minHeight);
    // A 390 × 200 box with a minHeight of 844 at ratio 2 and no bleed records 780 × 1688 pixels,
    // and the source below is the top 1688 * 200 / 844 = 400 rows.
    const QImage &image = stills.imageFor(stillKey, QSizeF(size.width(), recordedHeight), draw, ratio, bleed);
    // Of a screen-tall picture, the part the box shows.
    const QRectF source(0, 0, image.width(), image.height() * size.height() / recordedHeight);
    const QRectF target = QRectF(QPointF(0, 0), size).adjusted(-bleed, -bleed, bleed, bleed);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image, source);
    painter.restore();
}

void paintWinterWallpaperStill(QPainter &painter, const QWidget *widget, QSizeF size)
{
    WinterThemeScope *scope = WinterThemeScope::nearest(widget);
    if (!scope)
        return;
    const VelminaTheme &theme = themeOf(widget);
    const WinterWallpaper kind = scope->preferences().wallpaperStyle();
    const QColor tint = theme.colors.accent;
    const bool dark = theme.dark;
    // The key names all that the lambda below captures, so a new style, accent or dark mode can't
    // be served an old picture.
    const QString key = QStringLiteral("wallpaper:%1:%2:%3")
                            .arg(winterName(kind), tint.name(QColor::HexArgb))
                            .arg(dark ? 1 : 0);
    const QScreen *screen = widget->screen();
    const double screenHeight = screen ? screen->geometry().height() : 0;
    paintWinterStill(
        painter, size, scope->stills(), key,
        [kind, tint, dark](QPainter &p, QSizeF s) { paintWinterWallpaper(p, s, kind, tint, dark); },
        widget->devicePixelRatioF(), screenHeight);
}

} // namespace velmina
