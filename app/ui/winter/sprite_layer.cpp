#include "ui/winter/sprite_layer.h"

#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace velmina {

namespace {

quint32 tileKey(int column, int row) { return (static_cast<quint32>(row) << 16) | static_cast<quint32>(column); }

// The store's own image while its painting is open; anything else (a
// grab, a platform that paints elsewhere) draws through Qt.
QImage *storeImage(QBackingStore *store)
{
#ifdef Q_OS_WIN
    // The Windows backing store hands out its image only while it is being
    // painted (before that it reads a null one), and the Windows build does
    // not draw straight into its window: its layers paint as widgets do.
    (void)store;
    return nullptr;
#endif
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    return image->depth() == 32 && !image->isNull() ? image : nullptr;
}

std::vector<QWidget *> chainFromWindow(const QWidget *widget)
{
    std::vector<QWidget *> chain;
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.push_back(w);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Whether Qt paints a before b (both in one window): a parent before its
// children, a sibling before the ones raised above it.
bool paintsBefore(const QWidget *a, const QWidget *b)
{
    const std::vector<QWidget *> pa = chainFromWindow(a), pb = chainFromWindow(b);
    std::size_t i = 0;
    while (i < pa.size() && i < pb.size() && pa[i] == pb[i])
        ++i;
    if (i == pa.size() || i == pb.size())
        return pa.size() < pb.size();
    const QObjectList &siblings = pa[i - 1]->children();
    return siblings.indexOf(pa[i]) < siblings.indexOf(pb[i]);
}

// Shown in one flush as a few bands of rows, each as wide as what changed
// in it: a flake's many small rectangles would each be a request to the
// display, and a platform that shows a region by its bounding box would
// copy the whole window.
void flushByBands(QBackingStore &store, QWindow *window, const QRegion &region)
{
    constexpr int kBand = 64;
    const QRect bounds = region.boundingRect();
    std::vector<QRect> bands;
    for (int top = bounds.top() - bounds.top() % kBand; top <= bounds.bottom(); top += kBand) {
        const QRegion band = region & QRect(bounds.left(), top, bounds.width(), kBand);
        if (!band.isEmpty())
            bands.push_back(band.boundingRect());
    }
    QRegion shown;
    shown.setRects(bands.data(), static_cast<int>(bands.size()));
    store.flush(shown, window);
}

} // namespace

// ---- backdrop ---------------------------------------------------------------

// Each tile's part of the region, row by row: the tile's row as if it were
// a line of the image (indexed by the image's x) and the row's y. Over
// tiles that may change, missing ones are made; else they are skipped.
template <typename Tiles, typename Row>
void SparseBackdrop::eachRow(Tiles &tiles, const QRegion &region, Row &&row)
{
    for (const QRect &r : region) {
        for (int tileRow = r.top() / kTile; tileRow <= r.bottom() / kTile; ++tileRow)
            for (int column = r.left() / kTile; column <= r.right() / kTile; ++column) {
                quint32 *tile = nullptr;
                if constexpr (std::is_const_v<Tiles>) {
                    const auto found = tiles.constFind(tileKey(column, tileRow));
                    if (found == tiles.cend())
                        continue;
                    tile = found->get();
                } else {
                    std::shared_ptr<quint32[]> &slot = tiles[tileKey(column, tileRow)];
                    if (!slot)
                        slot = std::shared_ptr<quint32[]>(new quint32[kTile * kTile]);
                    tile = slot.get();
                }
                const QRect part = r & QRect(column * kTile, tileRow * kTile, kTile, kTile);
                for (int y = part.top(); y <= part.bottom(); ++y)
                    row(tile + (y - tileRow * kTile) * kTile - column * kTile, y, part.left(), part.right());
            }
    }
}

void SparseBackdrop::take(const QImage &from, const QRegion &device)
{
    const QRegion wanted = device & from.rect();
    eachRow(m_tiles, wanted, [&from](quint32 *kept, int y, int left, int right) {
        std::memcpy(kept + left, reinterpret_cast<const quint32 *>(from.constScanLine(y)) + left,
                    static_cast<std::size_t>(right - left + 1) * 4);
    });
    m_region |= wanted;
}

void SparseBackdrop::restore(QImage &into, const QRegion &device) const
{
    const QRegion kept = m_region & device & into.rect();
    if (kept.isEmpty())
        return;
    eachRow(m_tiles, kept, [&into](const quint32 *held, int y, int left, int right) {
        std::memcpy(reinterpret_cast<quint32 *>(into.scanLine(y)) + left, held + left,
                    static_cast<std::size_t>(right - left + 1) * 4);
    });
}

void SparseBackdrop::keepOnly(const QRegion &device)
{
    m_region &= device;
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        const int column = static_cast<int>(it.key() & 0xFFFF), row = static_cast<int>(it.key() >> 16);
        if (m_region.intersects(QRect(column * kTile, row * kTile, kTile, kTile)))
            ++it;
        else
            it = m_tiles.erase(it);
    }
}

QRegion SparseBackdrop::differing(const QImage &image, const QRegion &device) const
{
    QRegion found;
    eachRow(m_tiles, m_region & device & image.rect(), [&](const quint32 *kept, int y, int left, int right) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        if (std::memcmp(kept + left, line + left, static_cast<std::size_t>(right - left + 1) * 4) == 0)
            return;
        for (int x = left; x <= right;) {
            if (kept[x] == line[x]) {
                ++x;
                continue;
            }
            const int from = x;
            while (x <= right && kept[x] != line[x])
                ++x;
            found |= QRect(from, y, x - from, 1);
        }
    });
    return found;
}

void SparseBackdrop::clear()
{
    m_region = QRegion();
    m_tiles.clear();
}

QRegion toDevicePixels(const QRegion &logical, double ratio)
{
    if (ratio == 1.0)
        return logical;
    std::vector<QRect> rects;
    rects.reserve(static_cast<std::size_t>(logical.rectCount()));
    for (const QRect &r : logical) {
        const int left = static_cast<int>(std::lround(r.left() * ratio));
        const int top = static_cast<int>(std::lround(r.top() * ratio));
        const int right = static_cast<int>(std::lround((r.right() + 1) * ratio));
        const int bottom = static_cast<int>(std::lround((r.bottom() + 1) * ratio));
        if (right > left && bottom > top)
            rects.emplace_back(left, top, right - left, bottom - top);
    }
    QRegion device;
    device.setRects(rects.data(), static_cast<int>(rects.size()));
    return device;
}

QRegion fromDevicePixels(const QRegion &device, double ratio)
{
    if (ratio == 1.0)
        return device;
    QRegion logical;
    for (const QRect &r : device) {
        const int left = static_cast<int>(std::floor(r.left() / ratio));
        const int top = static_cast<int>(std::floor(r.top() / ratio));
        const int right = static_cast<int>(std::ceil((r.right() + 1) / ratio));
        const int bottom = static_cast<int>(std::ceil((r.bottom() + 1) / ratio));
        logical |= QRect(left, top, right - left, bottom - top);
    }
    return logical;
}

// ---- the window's layers ----------------------------------------------------

// The layers seen in one window, kept by the window itself.
class SpriteStack : public QObject {
public:
    using QObject::QObject;

    static SpriteStack &of(QWidget *window)
    {
        for (QObject *child : window->children())
            if (auto *stack = dynamic_cast<SpriteStack *>(child))
                return *stack;
        return *new SpriteStack(window);
    }

    void add(SpriteLayer *layer)
    {
        for (const QPointer<SpriteLayer> &known : m_layers)
            if (known == layer)
                return;
        m_layers.emplace_back(layer);
    }

    // The window's shown layers that paint after `layer`, lowest first.
    std::vector<SpriteLayer *> above(SpriteLayer *layer)
    {
        auto *window = static_cast<QWidget *>(parent());
        std::erase_if(m_layers, [window](const QPointer<SpriteLayer> &l) { return !l || l->window() != window; });
        std::vector<SpriteLayer *> found;
        for (const QPointer<SpriteLayer> &l : m_layers)
            if (l != layer && l->isVisible() && !l->m_drawn.isEmpty() && paintsBefore(layer, l))
                found.push_back(l);
        std::sort(found.begin(), found.end(), paintsBefore);
        return found;
    }

private:
    std::vector<QPointer<SpriteLayer>> m_layers;
};

// ---- the layer --------------------------------------------------------------

SpriteLayer::SpriteLayer(QWidget *parent)
    : QWidget(parent)
{
}

SpriteLayer::~SpriteLayer() = default;

QRegion SpriteLayer::drawableRegion() const
{
    const QWidget *window = this->window();
    QRegion region(QRect(mapTo(window, QPoint()), size()));
    // Its own children lie above it too.
    for (const QObject *child : children())
        if (auto *w = qobject_cast<const QWidget *>(child); w && w->isVisible() && !w->isWindow())
            region -= QRect(mapTo(window, w->pos()), w->size());
    for (const QWidget *w = this; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        const QPoint origin = parent->mapTo(window, QPoint());
        if (!parent->isWindow())
            region &= QRect(origin, parent->size());
        const QObjectList &siblings = parent->children();
        for (auto i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i < siblings.size(); ++i) {
            auto *sibling = qobject_cast<const QWidget *>(siblings[i]);
            if (sibling && sibling->isVisible() && !sibling->isWindow() && !qobject_cast<const SpriteLayer *>(sibling))
                region -= sibling->geometry().translated(origin);
        }
    }
    return region;
}

void SpriteLayer::paintInto(QImage &store, const QRegion &windowClip)
{
    QPainter painter(&store);
    const QPoint at = mapTo(window(), QPoint());
    painter.setClipRegion(windowClip);
    painter.translate(at);
    paintSprites(painter);
}

void SpriteLayer::showFrame()
{
    m_lastDirect = drawIntoBackingStore();
    if (m_lastDirect)
        return;
    const QPoint at = mapTo(window(), QPoint());
    update(m_drawn.translated(-at) | spriteRegion());
}

bool SpriteLayer::drawIntoBackingStore()
{
#ifdef Q_OS_WIN
    // Drawing straight into the window is proven on X11 only: under Wine the
    // window then shows other pixels than a fresh paint, so the Windows
    // build keeps Qt's repaint of the frame.
    return false;
#endif
    QWidget *window = this->window();
    QWindow *handle = window->windowHandle();
    QBackingStore *store = window->backingStore();
    // A see-through window clears what is painted first; that leaves
    // nothing to keep.
    if (!isVisible() || !handle || !store || !handle->isExposed() || handle->surfaceType() != QSurface::RasterSurface
        || handle->format().hasAlpha() || window->testAttribute(Qt::WA_TranslucentBackground))
        return false;
    SpriteStack &stack = SpriteStack::of(window);
    stack.add(this);
    const QPoint at = mapTo(window, QPoint());
    const QRegion next = (spriteRegion() & rect()).translated(at);
    const QRegion before = m_drawn;
    const QRegion changed = before | next;
    if (changed.isEmpty())
        return true;
    // Where it has not drawn yet, a widget painted after it may lie over
    // the place: Qt repaints such a frame, in its order.
    if (!((next - before) - drawableRegion()).isEmpty())
        return false;
    store->beginPaint(changed);
    QImage *image = storeImage(store);
    if (!image) {
        store->endPaint();
        return false;
    }
    const double ratio = image->devicePixelRatio();
    // The layers above are lifted off where this frame changes, topmost
    // first, and put back over it after.
    const std::vector<SpriteLayer *> above = stack.above(this);
    std::vector<QRegion> lifted(above.size());
    for (std::size_t i = above.size(); i-- > 0;) {
        lifted[i] = above[i]->m_drawn & changed;
        above[i]->m_backdrop.restore(*image, toDevicePixels(lifted[i], ratio));
    }
    // Where it drew, what is no longer what it left there is a widget
    // painted over it since: those pixels stay as they are.
    const QRegion beforeDevice = toDevicePixels(before, ratio);
    const QRegion foreign = m_left.differing(*image, beforeDevice);
    m_backdrop.restore(*image, beforeDevice - foreign);
    const QRegion nextDevice = toDevicePixels(next, ratio) - foreign;
    m_backdrop.keepOnly(nextDevice | foreign);
    m_backdrop.take(*image, nextDevice);
    m_drawn = next;
    paintInto(*image, foreign.isEmpty() ? next : next - fromDevicePixels(foreign, ratio));
    m_left.keepOnly(nextDevice | foreign);
    m_left.take(*image, nextDevice);
    for (std::size_t i = 0; i < above.size(); ++i) {
        if (lifted[i].isEmpty())
            continue;
        const QRegion device = toDevicePixels(lifted[i], ratio);
        above[i]->m_backdrop.take(*image, device);
        above[i]->paintInto(*image, lifted[i]);
        above[i]->m_left.take(*image, device);
    }
    store->endPaint();
    flushByBands(*store, handle, changed);
    return true;
}

void SpriteLayer::paintEvent(QPaintEvent *event)
{
    QWidget *window = this->window();
    const QPoint at = mapTo(window, QPoint());
    const QRegion sprites = spriteRegion() & rect();
    QPainter painter(this);
    QBackingStore *store = window->backingStore();
    QImage *image = store ? storeImage(store) : nullptr;
    // Only a repaint of the window itself refreshes the backdrop; a grab
    // paints into a picture of its own.
    const bool intoStore = image && painter.paintEngine() && painter.paintEngine()->paintDevice() == image;
    QRegion freshDevice;
    if (intoStore) {
        SpriteStack::of(window).add(this);
        const QRegion painted = event->region().translated(at);
        const QRegion fresh = sprites.translated(at) & painted;
        const double ratio = image->devicePixelRatio();
        m_drawn = (m_drawn - painted) | fresh;
        const QRegion drawnDevice = toDevicePixels(m_drawn, ratio);
        freshDevice = toDevicePixels(fresh, ratio);
        m_backdrop.keepOnly(drawnDevice);
        m_backdrop.take(*image, freshDevice);
        m_left.keepOnly(drawnDevice);
    }
    painter.setClipRegion(sprites, Qt::IntersectClip);
    paintSprites(painter);
    painter.end();
    // What it leaves, before any widget above it is painted over it.
    if (intoStore)
        m_left.take(*image, freshDevice);
}

void SpriteLayer::hideEvent(QHideEvent *event)
{
    // Qt repaints what it covered.
    m_drawn = QRegion();
    m_backdrop.clear();
    m_left.clear();
    QWidget::hideEvent(event);
}

} // namespace velmina
