#pragma once

// The file viewer at its least: one picture on a dark page with its title,
// a way back, and for a view-once photo a countdown in whole seconds that
// runs the final action and closes the page when it reaches nought. The
// picture it is given stays in this page's memory only and goes with it.

#include "ui/layout/navigator.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <functional>
#include <optional>

namespace velmina {

class PictureSource;

class FileViewerScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString kind = QStringLiteral("image");
        std::optional<qint64> size{};
        // Seconds the picture may be looked at; none: no limit.
        std::optional<qint64> countdownSeconds{};
        // Runs once, when the countdown has run out.
        std::function<void()> finalAction{};
    };

    FileViewerScreen(Options options, Clock &clock, QWidget *parent = nullptr);
    ~FileViewerScreen() override;

    // The picture, held by this page alone.
    void setImage(QImage image);
    // The picture of `url` from the shared cache (a plain photo, not a
    // view-once one), drawn as it arrives.
    void setPicture(PictureSource *pictures, QString url);
    bool hasImage() const { return !m_image.isNull(); }
    std::optional<qint64> remainingSeconds() const { return m_remaining; }
    QString title() const { return m_options.title; }
    // Closes the page (its navigator's pop, or its layer's close).
    void close();

Q_SIGNALS:
    void closing();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void finish();
    QRectF closeButton() const;

    Options m_options;
    Clock &m_clock;
    QImage m_image;
    QPointer<PictureSource> m_pictures;
    QString m_url;
    std::optional<qint64> m_remaining;
    Timer m_timer;
    bool m_finished = false;
};

// Shows the viewer full screen over `context`: on its navigator when it has
// one, else over its whole window; completes when the viewer has closed.
QCoro::Task<> showFileViewer(QWidget *context, FileViewerScreen *viewer);

} // namespace velmina
