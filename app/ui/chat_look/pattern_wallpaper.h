#pragma once

// Patterned wallpapers: a base, four soft glows and a pattern picture whose
// strokes are tinted with the wallpaper's colours. The pictures are the
// app's own drawings, rendered at one of three widths that covers the
// view's physical width; what is painted is kept as a pixmap for each wallpaper, size
// and picture, so a repaint only copies it.

#include "theme/chat_wallpaper_look.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QPainter;

namespace velmina {

// 360 up to 400 physical pixels, 720 up to 760, 1080 beyond; a ratio of 0
// or less counts as 2.
int patternDecodeWidth(double logicalWidth, double devicePixelRatio);

// The part of a picture that covers the area: scaled to fill it, centred
// across, starting at the picture's top.
QRectF patternPictureSource(const QSizeF &area, const QSizeF &picture);

// Paints the whole wallpaper over (0, 0, size); the pattern only when the
// picture is not null.
void paintPatternWallpaper(QPainter &painter, const QSizeF &size, const ChatWallpaperSpec &spec, const QImage &picture);

// The pattern pictures of a window, rendered off the UI loop; the same key
// is never asked for twice.
class PatternArtworks : public QObject {
    Q_OBJECT
public:
    // Renders an artwork at a width (its height in proportion); tests give
    // their own.
    using Renderer = std::function<QImage(const QString &artwork, int width)>;
    explicit PatternArtworks(QObject *parent = nullptr, Renderer renderer = {});
    ~PatternArtworks() override;

    static QString keyFor(const ChatWallpaperSpec &spec, int decodeWidth);
    // The picture of the key, or a null image while it is rendered (or
    // when it failed: no retry).
    QImage picture(const QString &key) const { return m_pictures.value(key); }
    // Starts rendering unless the key was asked for already.
    void request(const ChatWallpaperSpec &spec, int decodeWidth);
    int requestsStarted() const { return m_started; }

    // The app's renderer: the SVG drawing at the width.
    static QImage renderArtwork(const QString &artwork, int width);

Q_SIGNALS:
    void loaded(const QString &key);

private:
    Renderer m_renderer;
    QHash<QString, QImage> m_pictures;
    QSet<QString> m_asked;
    int m_started = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class PatternWallpaper : public QWidget {
    Q_OBJECT
public:
    explicit PatternWallpaper(ChatWallpaperSpec spec, QWidget *parent = nullptr);

    const ChatWallpaperSpec &spec() const { return m_spec; }
    void setSpec(ChatWallpaperSpec spec);
    const QString &lastKey() const { return m_lastKey; }
    bool hasPicture() const { return !m_picture.isNull(); }
    int compositions() const { return m_compositions; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void requestPicture();
    PatternArtworks *artworks();

    ChatWallpaperSpec m_spec;
    QString m_lastKey;
    QImage m_picture;
    QPixmap m_composed;
    qint64 m_composedPicture = -1;
    ChatWallpaperSpec m_composedSpec;
    int m_compositions = 0;
    QMetaObject::Connection m_loaded;
};

} // namespace velmina
