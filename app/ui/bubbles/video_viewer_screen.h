#pragma once

// The page a video tile opens on the chat's navigator: the video played by
// the platform's player, a control layer shown by a tap, a bar to seek and
// a download button. To get a video playing it tries the record's own file,
// then the device's copy in the video cache, then downloads a playback copy
// (with its percentage) that is deleted when the page closes. The player of
// this build sends no request headers, so the service's protected media are
// never streamed: the download stands in for the stream.

#include "platform/video_player.h"
#include "ui/bubbles/bubble_links.h"
#include "ui/layout/navigator.h"
#include "utils/cancel_token.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;
class QToolButton;
class QLabel;

namespace velmina {
class AppLifecycle;
}

namespace velmina {

struct VideoViewerHooks {
    Clock *clock = nullptr;
    // A new player (none: this build has no video player).
    std::function<std::unique_ptr<VideoPlayer>()> makePlayer;
    // Whether a local path is one of the app's own files.
    std::function<bool(const QString &path)> isOwnFile;
    // The source made absolute; empty when it cannot be a video address.
    std::function<QString(const QString &source)> resolve;
    // The device's cached copy of a video, never downloading; none when absent.
    std::function<QCoro::Task<std::optional<QString>>(QString source)> cachedCopy;
    // A playback copy downloaded with its progress (received, total).
    std::function<QCoro::Task<QString>(QString source, QString name, CancelTokenPtr cancel,
                                       std::function<void(qint64, qint64)> progress)>
        downloadForPlayback;
    // Removes a playback copy once the page is done with it.
    std::function<void(const QString &path)> removeFile;
    // Hands the file to the download manager.
    std::function<void()> downloadFile;
};

// The page's states and their moves, without a widget.
class VideoViewerSession : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kOpenTimeLimit = std::chrono::seconds(18);
    static constexpr Duration kDownloadedTimeLimit = std::chrono::seconds(30);
    static constexpr Duration kHideAfterPlay = std::chrono::seconds(2);
    static constexpr Duration kHideAfterShow = std::chrono::seconds(3);

    VideoViewerSession(VideoViewerRequest request, VideoViewerHooks hooks, QObject *parent = nullptr);
    ~VideoViewerSession() override;

    // Prepares a player; with `forceDownload` through a downloaded copy.
    void init(bool forceDownload = false);
    void close();

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    QString statusText() const;
    const std::optional<double> &downloadProgress() const { return m_downloadProgress; }
    bool controlsVisible() const { return m_controlsVisible; }
    VideoPlayer *player() const { return m_ready ? m_player.get() : nullptr; }
    bool isPlaying() const { return m_ready && m_player && m_player->isPlaying(); }
    const QImage &frame() const { return m_frame; }
    const std::optional<QString> &playbackFile() const { return m_playbackFile; }
    const VideoViewerRequest &request() const { return m_request; }
    int downloadsStarted() const { return m_downloads; }

    // The centre button; a tap on the video; a drag on the bar.
    void togglePlay();
    void tapVideo();
    void seek(qint64 ms);
    // The app left the foreground (pauses) or came back (resumes what played).
    // A second report of leaving keeps what the first one noted.
    void setApplicationActive(bool active);
    void downloadFile();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(quint64 generation, bool forceDownload);
    // Opens `path` in a new player within `limit`; none when it failed.
    QCoro::Task<std::unique_ptr<VideoPlayer>> open(QString path, Duration limit);
    QCoro::Task<QString> downloadCopy(quint64 generation);
    void adopt(std::unique_ptr<VideoPlayer> player);
    void dropPlayer();
    void hideLater(Duration after);
    void fail(quint64 generation, const QString &text);

    VideoViewerRequest m_request;
    VideoViewerHooks m_hooks;
    std::unique_ptr<VideoPlayer> m_player;
    bool m_ready = false;
    std::optional<QString> m_playbackFile;
    CancelTokenPtr m_downloadCancel;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_controlsVisible = true;
    bool m_forcedStatus = false;
    std::optional<double> m_downloadProgress;
    bool m_retryingWithDownload = false;
    quint64 m_generation = 0;
    bool m_resumeAfterPause = false;
    bool m_closed = false;
    int m_downloads = 0;
    QImage m_frame;
    Timer m_hide;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The page itself: black, with its title bar, over the session.
class VideoViewerScreen : public NavigatorPage {
    Q_OBJECT
public:
    VideoViewerScreen(VideoViewerRequest request, VideoViewerHooks hooks, QWidget *parent = nullptr);
    ~VideoViewerScreen() override;
    VideoViewerSession &session() { return *m_session; }
    // The centre button's and the bar's places, for a person's clicks.
    QRectF centreButton() const;
    QRectF progressBar() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void sync();
    QRectF body() const;
    QRectF errorCard() const;
    void seekAt(double x);
    // The window's lifecycle is known once the page lies in it.
    void followLifecycle();

    VideoViewerSession *m_session;
    QPointer<AppLifecycle> m_lifecycle;
    QToolButton *m_back;
    QToolButton *m_download;
    QLabel *m_title;
    QLabel *m_size;
    QPushButton *m_retry;
    QPushButton *m_saveFile;
    bool m_dragging = false;
};

} // namespace velmina
