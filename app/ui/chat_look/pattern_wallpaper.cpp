/*
 * Paints patterned wallpapers: a base, soft glows, and the strokes of an SVG drawing used as a
 * mask over tinted colours. A shown PatternWallpaper turns its width and pixel ratio into one of
 * three picture widths, asks the window's PatternArtworks store for that key, and takes a ready
 * picture or waits for the store's signal. The store renders on a worker and remembers each key it
 * was asked for, whether or not the rendering succeeded. Until a picture arrives the view shows
 * base and glows alone. The composed pixmap is reused until the physical size, the spec or the
 * picture changes.
 */
#include "ui/chat_look/pattern_wallpaper.h"

#include "theme/velmina_icons.h"
#include "ui/chat_look/chat_look.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtGui/QScreen>
#include <QtSvg/QSvgRenderer>

#include <cmath>

namespace velmina {

namespace {

// Glow centres as fractions of the area's width and height; glow i takes colour i. On a 400 by 800
// area the first one sits at (328, 64).
constexpr std::array<QPointF, 4> kGlowPlaces = {QPointF(0.82, 0.08), QPointF(0.3, 0.28), QPointF(0.18, 0.92),
                                                QPointF(0.7, 0.7)};

// A glow is transparent past its radius, so only its circle is filled.
void paintGlows(QPainter &painter, const QRectF &area, const QList<QColor> &colors, double opacity, double radius)
{
    for (std::size_t i = 0; i < kGlowPlaces.size() && i < static_cast<std::size_t>(colors.size()); ++i) {
        const QPointF centre(area.left() + kGlowPlaces[i].x() * area.width(),
                             area.top() + kGlowPlaces[i].y() * area.height());
        const QColor inner = colors[static_cast<qsizetype>(i)];
        // Both stops share one colour and differ only in alpha, so a glow fades without shifting
        // hue. The colour's own alpha is scaled, not replaced: 0.8 at opacity 0.1 starts at 0.08.
        QColor solid = inner;
        solid.setAlphaF(static_cast<float>(inner.alphaF() * opacity));
        QColor clear = inner;
        clear.setAlpha(0);
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0, solid);
        gradient.setColorAt(1, clear);
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        painter.fillRect(circle.intersected(area), gradient);
    }
}

} // namespace

int patternDecodeWidth(double logicalWidth, double devicePixelRatio)
{
    // NaN and infinite ratios also fall back to 2. A view 300 wide at ratio 2 has 600 physical
    // pixels and picks 720; at ratio 1 it picks 360.
    const double ratio = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 2.0;
    const double physical = logicalWidth * ratio;
    if (physical <= 400)
        return 360;
    if (physical <= 760)
        return 720;
    return 1080;
}

QRectF patternPictureSource(const QSizeF &area, const QSizeF &picture)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // The larger of the two scales leaves no gap on either axis. For a 400 by 800 area and a 360
    // by 640 picture it is 1.25, so the part used is 320 by 640, starting 20 from the left.
    const double scale = std::max(area.width() / picture.width(), area.height() / picture.height());
    const double w = area.width() / scale, h = area.height() / scale;
    return {(picture.width() - w) / 2, 0, w, h};
}

void paintPatternWallpaper(QPainter &painter, const QSizeF &size, const ChatWallpaperSpec &spec, const QImage &picture)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const QRectF area(QPointF(0, 0), size);
    painter.save();
    painter.setClipRect(area);
    const double glowOpacity = spec.isDark ? 0.1 : 1.0;
    // The radius follows the height alone: 800 high gives 384 in a dark look and 480 in a light
    // one.
    const double radius = (spec.isDark ? 0.48 : 0.6) * area.height();
    if (spec.isDark && spec.baseColors.size() >= 2) {
        QLinearGradient base(area.topLeft(), area.bottomRight());
        base.setColorAt(0, spec.baseColors[0]);
        base.setColorAt(1, spec.baseColors[1]);
        painter.fillRect(area, base);
    } else {
        // A light look has no gradient and lies on its first glow colour; a dark one with a single
        // base colour uses that, and with none its first glow colour.
        painter.fillRect(area, spec.isDark ? spec.baseColors.value(0, spec.glowColors.value(0)) : spec.glowColors.value(0));
    }
    paintGlows(painter, area, spec.glowColors, glowOpacity, radius);
    if (!picture.isNull()) {
        // The layer holds the strokes' colours everywhere; the picture then
        // keeps it only where its strokes are.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The layer has the target's physical pixels and carries its ratio, so the calls below
        // keep using logical coordinates.
        QImage layer((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        const QList<QColor> colors = spec.patternColors();
        {
            // This painter has a block of its own because it must have ended before the layer is
            // drawn from.
            QPainter p(&layer);
            p.fillRect(area, colors.value(0));
            paintGlows(p, area, colors, 1.0, radius);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(area, picture, patternPictureSource(size, picture.deviceIndependentSize()));
        }
        // The strokes' strength is applied once, to the finished layer; the glows inside it were
        // painted at full opacity.
        painter.setOpacity(spec.patternOpacity);
        painter.drawImage(area, layer);
    }
    painter.restore();
}

// ---- artworks

PatternArtworks::PatternArtworks(QObject *parent, Renderer renderer)
    : QObject(parent)
    , m_renderer(renderer ? std::move(renderer) : Renderer(&PatternArtworks::renderArtwork))
{
}

// Running renderings share the flag, so it outlives the store and tells them that their pointer to
// it is no longer valid.
PatternArtworks::~PatternArtworks() { *m_alive = false; }

QString PatternArtworks::keyFor(const ChatWallpaperSpec &spec, int decodeWidth)
{
    // The width is part of the key, so one drawing can be held at several widths side by side.
    return spec.assetPath() + QLatin1Char('@') + QString::number(decodeWidth);
}

QImage PatternArtworks::renderArtwork(const QString &artwork, int width)
{
    ensureAppResources();
    QSvgRenderer svg(QStringLiteral(":/velmina/assets/wallpapers/") + artwork + QStringLiteral(".svg"));
    if (!svg.isValid() || width <= 0)
        return {};
    const QSizeF natural = svg.defaultSize();
    if (natural.isEmpty())
        return {};
    // The height keeps the drawing's proportions and is at least one pixel: a 1080 by 2000 drawing
    // at width 360 becomes 667 high.
    const int height = std::max(1, static_cast<int>(std::lround(width * natural.height() / natural.width())));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, width, height));
    }
    // The picture is only ever a mask (its strokes keep the layer's colours
    // where they are): its alpha is all that is kept across opens, a quarter
    // of the memory of the colours (8 MB a 1080-wide picture).
    return image.convertToFormat(QImage::Format_Alpha8);
}

void PatternArtworks::request(const ChatWallpaperSpec &spec, int decodeWidth)
{
    const QString key = keyFor(spec, decodeWidth);
    if (m_asked.contains(key))
        return;
    // Marked before the work starts and never unmarked, so a second view wanting the same key just
    // waits for the same loaded() signal.
    m_asked.insert(key);
    ++m_started;
    // The lambda captures nothing: the closure is gone after this statement while the coroutine
    // may still be suspended. Whatever it needs is a parameter, which the coroutine's frame keeps.
    spawnDetached([](PatternArtworks *self, std::shared_ptr<bool> alive, Renderer renderer, QString artwork, int width,
                     QString key) -> QCoro::Task<> {
        QImage picture;
        try {
            auto work = [renderer, artwork, width] { return renderer(artwork, width); };
            auto rendering = runOnWorker<QImage>(std::move(work));
            picture = co_await std::move(rendering);
        } catch (...) {
            // A picture that cannot be had leaves the wallpaper without its
            // pattern; nothing is retried.
            co_return;
        }
        // The flag has to be read before self is touched. A null picture is not stored and sends
        // no signal.
        if (!*alive || picture.isNull())
            co_return;
        // Stored before the signal goes out, because the receivers fetch the picture by key from
        // inside their slot.
        self->m_pictures.insert(key, picture);
        Q_EMIT self->loaded(key);
    }(this, m_alive, m_renderer, spec.artwork, decodeWidth, key));
}

// ---- the view

PatternWallpaper::PatternWallpaper(ChatWallpaperSpec spec, QWidget *parent)
    : QWidget(parent)
    , m_spec(std::move(spec))
{
    // Qt no longer clears the widget before a paint, so the painting has to cover the whole of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PatternWallpaper::setSpec(ChatWallpaperSpec spec)
{
    if (spec == m_spec)
        return;
    m_spec = std::move(spec);
    m_picture = {};
    requestPicture();
    update();
}

PatternArtworks *PatternWallpaper::artworks() { return &ChatLook::of(this)->artworks(); }

void PatternWallpaper::requestPicture()
{
    // Only once shown: a view not yet in its window would find no store of
    // the window's to ask.
    if (width() <= 0 || !isVisible())
        return;
    const double ratio = devicePixelRatioF();
    const QString key = PatternArtworks::keyFor(m_spec, patternDecodeWidth(width(), ratio));
    if (key == m_lastKey)
        return;
    m_lastKey = key;
    PatternArtworks *store = artworks();
    disconnect(m_loaded);
    const QImage ready = store->picture(key);
    if (!ready.isNull()) {
        m_picture = ready;
        update();
        return;
    }
    // Connected before the request, so that no signal can be missed. The store announces the keys
    // of all its views, hence the comparison with the key wanted now, which may have changed
    // since.
    m_loaded = connect(store, &PatternArtworks::loaded, this, [this, store](const QString &loaded) {
        if (loaded != m_lastKey)
            return;
        m_picture = store->picture(loaded);
        update();
    });
    store->request(m_spec, patternDecodeWidth(width(), ratio));
}

void PatternWallpaper::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    requestPicture();
}

void PatternWallpaper::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    requestPicture();
}

void PatternWallpaper::paintEvent(QPaintEvent *)
{
    const double ratio = devicePixelRatioF();
    const QSize physical = (QSizeF(size()) * ratio).toSize();
    // Zero stands for no picture, so the arrival of one changes this value and forces a new
    // composition. A move to a screen with another ratio does the same through the physical size.
    const qint64 picture = m_picture.isNull() ? 0 : m_picture.cacheKey();
    if (m_composed.size() != physical || m_composedPicture != picture || !(m_composedSpec == m_spec)) {
        QPixmap composed(physical);
        composed.setDevicePixelRatio(ratio);
        composed.fill(Qt::transparent);
        QPainter p(&composed);
        paintPatternWallpaper(p, size(), m_spec, m_picture);
        p.end();
        m_composed = composed;
        m_composedPicture = picture;
        m_composedSpec = m_spec;
        ++m_compositions;
    }
    if (physical.isEmpty())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_composed);
}

} // namespace velmina
