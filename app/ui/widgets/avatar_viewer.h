#pragma once

// A person's avatar at the size of the window over a darkened app: zoomed
// by the wheel between 0.8 and 4 times, closed by its button, by Escape or
// by a tap anywhere. Only a web address or a path on the service is loaded;
// anything else (a local file named by someone else) shows the error mark.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace velmina {

class PictureSource;

// Whether an avatar address may be loaded: http(s) or a "/" path.
bool avatarUrlLoadable(const QString &url);

class AvatarViewer : public QWidget {
    Q_OBJECT
public:
    AvatarViewer(QString url, PictureSource *pictures, QWidget *parent = nullptr);
    QToolButton *closeButton() const { return m_close; }
    double zoom() const { return m_zoom; }
    bool showsError() const;
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage picture() const;
    void closeViewer();

    QString m_url;
    QPointer<PictureSource> m_pictures;
    QToolButton *m_close;
    double m_zoom = 1;
    mutable QImage m_last; // kept while a new picture loads
};

// Shows the viewer over the window of `context`; completes once it closed.
QCoro::Task<> showAvatarViewer(QWidget *context, QString url, PictureSource *pictures);

} // namespace velmina
