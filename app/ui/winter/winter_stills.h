#pragma once

// Winter pictures that never move (the chat pattern, the call's backdrop,
// the night sky) are painted once into an image and then only copied: a
// small cache of at most six images, the least recently used dropped first,
// emptied when the app comes back from the background.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtGui/QImage>
#include <functional>
#include <list>

class QPainter;
class QWidget;

namespace velmina {

class AppLifecycle;

class WinterStills : public QObject {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &painter, QSizeF size)>;
    static constexpr int kCapacity = 6;

    // Follows the lifecycle when one is given: a return from the background
    // records every picture again.
    explicit WinterStills(AppLifecycle *lifecycle = nullptr, QObject *parent = nullptr);

    // The picture of `stillKey` at the size (logical pixels, without the
    // bleed), the ratio and the bleed, recorded by `painter` when the cache
    // has none. `stillKey` must change whenever anything the painter draws
    // does.
    const QImage &imageFor(const QString &stillKey, QSizeF size, const Painter &painter, double pixelRatio,
                           double bleed = 0);
    void clear();

    int count() const { return static_cast<int>(m_images.size()); }
    // How many pictures were recorded so far (tests).
    int recordings() const { return m_recordings; }
    bool holds(const QString &stillKey, QSizeF size, double pixelRatio, double bleed = 0) const;

private:
    struct Entry {
        QString key;
        QSizeF size;
        double pixelRatio;
        double bleed;
        QImage image;
        bool matches(const QString &k, QSizeF s, double r, double b) const
        {
            return key == k && size == s && pixelRatio == r && bleed == b;
        }
    };
    void lifecycleChanged();

    QPointer<AppLifecycle> m_lifecycle;
    // Oldest use first.
    std::list<Entry> m_images;
    bool m_paused = false;
    int m_recordings = 0;
};

// Paints a still into the box (0, 0, size) grown by `bleed`: with `minHeight`
// above the box's height (a picture as tall as the screen), the upper part
// of it at 1:1, so one image serves every box up to that height. Nothing for
// an empty box. The ratio is held to 1..2.5.
void paintWinterStill(QPainter &painter, QSizeF size, WinterStills &stills, const QString &stillKey,
                      const WinterStills::Painter &draw, double pixelRatio, double minHeight = 0, double bleed = 0);

// The winter chat pattern of the widget's scope and theme, as a still as tall
// as the widget's screen: chat backgrounds and the call backdrop share it.
// Nothing outside a winter scope.
void paintWinterWallpaperStill(QPainter &painter, const QWidget *widget, QSizeF size);

} // namespace velmina
