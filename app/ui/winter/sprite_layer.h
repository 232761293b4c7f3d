#pragma once

// A widget whose pictures change over a window without Qt repainting what
// lies under them. It keeps a copy of the pixels under what it drew (its
// backdrop, only where it drew) and shows a new frame straight in the
// window's backing store: the old places put back from the backdrop, the
// new ones saved into it and drawn over, and only those pixels shown. Qt's
// own repaints pass through its paintEvent, which takes the freshly painted
// pixels as the backdrop there before drawing over them, so what changes
// underneath is never covered by a stale copy. Layers of one window keep
// each other's pictures: a frame under another layer lifts that layer off
// first and puts it back after. Widgets painted above a layer are kept as
// well: where it drew, a pixel no longer what the layer left there is
// theirs and stays; where it has not drawn yet, one lying there has Qt
// repaint the frame.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

class QImage;
class QPainter;

namespace velmina {

// Copies of an image's pixels in a region, kept in 32 px tiles so that a
// region spread over a window keeps only what it covers. 32-bit images.
class SparseBackdrop {
public:
    QRegion region() const { return m_region; }
    bool empty() const { return m_region.isEmpty(); }
    // The image's pixels in the region are kept (added to what is kept).
    void take(const QImage &from, const QRegion &device);
    // What is kept of the region is put back into the image.
    void restore(QImage &into, const QRegion &device) const;
    // Of the region, the pixels of the image that are not what is kept.
    QRegion differing(const QImage &image, const QRegion &device) const;
    // Everything outside the region is let go of.
    void keepOnly(const QRegion &device);
    void clear();
    int tileCount() const { return static_cast<int>(m_tiles.size()); }

private:
    static constexpr int kTile = 32;
    template <typename Tiles, typename Row>
    static void eachRow(Tiles &tiles, const QRegion &region, Row &&row);
    QRegion m_region;
    QHash<quint32, std::shared_ptr<quint32[]>> m_tiles;
};

// Logical to device pixels, each edge rounded on its own so that touching
// rectangles stay touching.
QRegion toDevicePixels(const QRegion &logical, double ratio);
// Device to logical pixels, each rectangle grown to whole logical ones.
QRegion fromDevicePixels(const QRegion &device, double ratio);

class SpriteLayer : public QWidget {
    Q_OBJECT
public:
    explicit SpriteLayer(QWidget *parent = nullptr);
    ~SpriteLayer() override;

    // How the last frame reached the window: drawn straight in its
    // backing store, or asked of Qt as a repaint (a window that is not
    // shown on screen, or not drawn by the raster engine).
    bool lastFrameDirect() const { return m_lastDirect; }
    // Where the layer's pictures stand in the window now (window pixels).
    QRegion drawnRegion() const { return m_drawn; }

protected:
    // Where this frame's pictures are, in the widget's coordinates.
    virtual QRegion spriteRegion() = 0;
    // Draws this frame's pictures; the painter is clipped to where they may go.
    virtual void paintSprites(QPainter &painter) = 0;
    // Shows the frame the layer now holds.
    void showFrame();

    void paintEvent(QPaintEvent *event) final;
    void hideEvent(QHideEvent *event) override;

private:
    friend class SpriteStack;
    // The layer's part of the window not covered by widgets painted after
    // it (other than layers), in window coordinates: only there can it draw
    // by itself.
    QRegion drawableRegion() const;
    bool drawIntoBackingStore();
    void paintInto(QImage &store, const QRegion &windowClip);

    SparseBackdrop m_backdrop;
    // What it left in the store where it drew: a pixel that differs at its
    // next frame was painted over by a widget above it since.
    SparseBackdrop m_left;
    QRegion m_drawn; // window pixels where its pictures are in the store
    bool m_lastDirect = false;
};

} // namespace velmina
