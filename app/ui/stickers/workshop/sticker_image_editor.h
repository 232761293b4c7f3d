#pragma once

// The page that turns one picked picture into a 512 × 512 sticker: move,
// zoom and turn it, rub parts out, take a one-coloured background away,
// write a caption. It closes with the sticker's PNG bytes after "Готово",
// with nothing when left any other way.

#include "ui/layout/navigator.h"
#include "ui/stickers/workshop/sticker_painter.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;

namespace velmina {

class StickerCanvas;

class StickerImageEditor : public NavigatorPage {
    Q_OBJECT
public:
    enum class Mode { move, eraser, textMove, pickBackground };
    static constexpr double kMinScale = 0.3;
    static constexpr double kMaxScale = 3.0;
    static constexpr double kEraserOnScreen = 32;

    explicit StickerImageEditor(QByteArray imageBytes, QWidget *parent = nullptr);
    ~StickerImageEditor() override;

    // What the person made of the picture (a caption, the eraser's strokes)
    // goes only after a question; "Готово" takes it along instead.
    QCoro::Task<bool> willPop() override;

    const StickerScene &scene() const { return m_scene; }
    Mode mode() const { return m_mode; }
    bool busy() const { return m_busy; }
    std::optional<QString> message() const { return m_message; }
    bool pictureLoaded() const { return !m_scene.image.isNull(); }
    StickerCanvas *canvas() const { return m_canvas; }
    QLineEdit *captionField() const { return m_caption; }
    QAbstractButton *button(const QString &objectName) const;

    // The canvas's gestures, in frame units (the canvas converts).
    void gestureStart(QPointF focal);
    void gestureUpdate(QPointF focal, double scaleFactor);
    void tap(QPointF focal);
    void setPointerDown(bool down) { m_pointerDown = down; }

private:
    QCoro::Task<> loadPicture(QByteArray bytes);
    QCoro::Task<> removeBackground(std::optional<QPointF> sample);
    void save();
    void reset();
    void setMode(Mode mode);
    void setMessage(std::optional<QString> message);
    void setBusy(bool busy);
    void refresh();

    QByteArray m_imageBytes;
    StickerScene m_scene;
    Mode m_mode = Mode::move;
    bool m_busy = false;
    bool m_pointerDown = false;
    double m_scaleAtGestureStart = 1.0;
    QPointF m_gestureAnchor{};
    QPointF m_textDragAnchor{};
    std::optional<QString> m_message;
    int m_loads = 0;

    StickerCanvas *m_canvas = nullptr;
    QLabel *m_messageLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLineEdit *m_caption = nullptr;
    QSlider *m_scaleSlider = nullptr;
    QSlider *m_textSizeSlider = nullptr;
    QWidget *m_textSizeRow = nullptr;
    QAbstractButton *m_done = nullptr;
};

// The square canvas: the checker, the sticker over it, and the gestures.
class StickerCanvas : public QWidget {
    Q_OBJECT
public:
    explicit StickerCanvas(StickerImageEditor *editor);
    // A point of this widget in frame units.
    QPointF toFrame(QPointF point) const;
    QPointF fromFrame(QPointF frame) const;
    int heightForWidth(int width) const override { return width; }
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    StickerImageEditor *m_editor;
    EraseOutlines m_outlines;
    QPointF m_pressedAt{};
    bool m_moved = false;
    bool m_gesture = false;
};

} // namespace velmina
