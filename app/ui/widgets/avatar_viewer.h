#pragma once

// A person's avatar at the size of the window over a darkened app: zoomed
// by the wheel between 0.8 and 4 times, panned by a drag, closed by its
// button, by Escape or by a tap beside the picture. Only a web address or a
// path on the service is loaded; anything else (a local file named by
// someone else) shows the error mark. The chat's information page opens the
// same viewer, a little lighter and looser (its own options).

#include <QtCore/QPointer>
#include <optional>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace velmina {

class PictureSource;

// Whether an avatar address may be loaded: http(s) or a "/" path.
bool avatarUrlLoadable(const QString &url);

struct AvatarViewerOptions {
    double minZoom = 0.8;
    int barrierAlpha = 219; // black at 86 %
    int closeIcon = 28;
    int closeTop = 12;
    int closeRight = 12;
    int errorIcon = 48;
};

class AvatarViewer : public QWidget {
    Q_OBJECT
public:
    AvatarViewer(QString url, PictureSource *pictures, QWidget *parent = nullptr, AvatarViewerOptions options = {});
    QToolButton *closeButton() const { return m_close; }
    double zoom() const { return m_zoom; }
    bool showsError() const;
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage picture() const;
    void closeViewer();

    QString m_url;
    QPointer<PictureSource> m_pictures;
    AvatarViewerOptions m_options;
    QToolButton *m_close;
    double m_zoom = 1;
    QPointF m_pan;
    std::optional<QPointF> m_press;
    bool m_dragged = false;
    mutable QImage m_last; // kept while a new picture loads
};

// Shows the viewer over the window of `context`; completes once it closed.
QCoro::Task<> showAvatarViewer(QWidget *context, QString url, PictureSource *pictures,
                               AvatarViewerOptions options = {});

} // namespace velmina
