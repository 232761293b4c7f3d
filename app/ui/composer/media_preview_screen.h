#pragma once

// The send preview: picked photos, a video or a file full screen before
// anything is uploaded, with a caption, a view timer per photo, the photo
// data choice and the photo editor. It sends nothing itself: the page pops
// with a MediaPreviewResult (none when cancelled) and the chat sends that.

#include "ui/composer/media_pickers.h"
#include "ui/layout/navigator.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QPlainTextEdit;
class QStackedLayout;

namespace velmina {

namespace channel {
class BinaryMessenger;
}

class VideoPlayer;

class LocalChatOptions;
class MediaPreviewHeader;
class MediaFilePreviewCard;
class PreviewIconButton;

// The preview's own slide: in from the right over 260 ms and out over
// 220 ms, easing out both ways; covered by another page (the editor) it
// drifts left by 22 % of its width.
Navigator::PageTransition previewSlideTransition();

// The title: "2 / 3" for an album; for a single file its name, except
// names a picker or a camera made up, which read "Фото" or "Видео".
QString mediaPreviewTitle(const QString &name, MediaPreviewType type, int pageCount, int pageIndex, bool album);
// The view timer sheet's answer applied to the page's timer: "off" clears
// it, "all" gives every page its seconds (10 when it has none), a number
// sets it; anything else changes nothing.
void applyViewTimerAnswer(std::vector<std::optional<qint64>> &durations, int index, const QString &answer);
// The label under the timer icon, "{0}с".
QString viewTimerLabel(qint64 seconds);

// A video position as the preview shows it: "05:07", "1:02:03".
QString videoClockText(qint64 ms);

// What the page needs beyond its request. Every sheet is a seam tests
// answer; absent ones fall back to the app's own.
struct MediaPreviewDeps {
    LocalChatOptions *options = nullptr;
    std::optional<QString> scope;  // the signed-in account
    QString tempDir;               // the app's own (AppPaths::tempDir)
    Clock *clock = nullptr;        // the system's when absent
    // The host's messenger, for the Windows build's cuts.
    channel::BinaryMessenger *host = nullptr;
    // The view timer sheet, told how many pages there are; its answer.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, int pages)> viewTimerSheet;
    std::function<QCoro::Task<std::optional<bool>>(QWidget *context, bool enabled, QStringList paths)> privacySheet;
    // The photo editor over a file: the edited JPEG, or none when left.
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *context, QString path)> photoEditor;
    // The video's player (the platform's when absent).
    std::function<std::unique_ptr<VideoPlayer>()> videoPlayer;
    // Writes the range into the temporary folder; the cut's path or none
    // (VideoTrimmer when absent).
    std::function<QCoro::Task<std::optional<QString>>(QString source, QString name, qint64 startMs, qint64 endMs,
                                                      Duration limit)>
        saveTrimmedVideo;
    // One frame of the trimming strip (encoded), at a time of the video;
    // absent: the strip shows the range alone.
    std::function<QCoro::Task<QByteArray>(QString source, qint64 timeMs)> stripFrame;
};

class MediaPreviewPage;

// The preview's video: the picture, its position, the quality chip, the
// play/pause button and the trimming strip below.
class PreviewVideoArea : public QWidget {
    Q_OBJECT
public:
    explicit PreviewVideoArea(MediaPreviewPage &page, QWidget *parent = nullptr);
    QAbstractButton *playButton() const { return m_play; }
    QAbstractButton *qualityChip() const { return m_quality; }
    QWidget *trimStrip() const { return m_strip; }
    QString sizeLine() const;
    QString positionText() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRect surfaceRect() const;
    MediaPreviewPage &m_page;
    QAbstractButton *m_play;
    QAbstractButton *m_quality;
    QWidget *m_strip;
};

// One photo fitted inside its page, zoomable from 1x to 4x with the wheel.
class PreviewPhotoView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPhotoView(QString path, QWidget *parent = nullptr);
    ~PreviewPhotoView() override;
    void setPath(QString path);
    QString path() const { return m_path; }
    double zoom() const { return m_zoom; }
    bool isLoaded() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QCoro::Task<> load();
    QString m_path;
    QImage m_image;
    double m_zoom = 1.0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class MediaPreviewPage : public NavigatorPage {
    Q_OBJECT
public:
    MediaPreviewPage(MediaPreviewRequest request, MediaPreviewDeps deps, QWidget *parent = nullptr);
    ~MediaPreviewPage() override;

    // ---- state, read by tests
    QString title() const;
    int pageIndex() const { return m_pageIndex; }
    int pageCount() const { return int(m_currentFilePaths.size()); }
    QString currentFilePath() const { return m_currentFilePath; }
    QStringList currentFilePaths() const { return m_currentFilePaths; }
    const std::vector<std::optional<qint64>> &viewDurations() const { return m_viewDurations; }
    std::optional<bool> stripPhotoMetadata() const { return m_stripPhotoMetadata; }
    bool isBusy() const { return m_busy; }
    bool isEditing() const { return m_editing; }
    bool canSend() const;
    MediaPreviewHeader *header() const { return m_header; }
    QPlainTextEdit *captionField() const { return m_caption; }
    QWidget *sendButton() const;
    QWidget *content() const { return m_content; }
    MediaFilePreviewCard *fileCard() const { return m_fileCard; }
    // The result as it would be given now.
    MediaPreviewResult resultFor(const QString &path) const;

    // ---- actions
    void cancel();
    QCoro::Task<> send();
    QCoro::Task<> showViewTimerMenu();
    QCoro::Task<> choosePhotoData();
    QCoro::Task<> editImage();
    void showPage(int index);
    // ---- video
    bool isVideoLoaded() const { return m_videoLoaded; }
    bool hasVideoError() const { return m_videoError; }
    std::optional<qint64> sourceSize() const { return m_sourceSize; }
    std::optional<qint64> videoDuration() const;
    double trimStartMs() const { return m_trimStartMs; }
    double trimEndMs() const { return m_trimEndMs; }
    void setTrimRange(double startMs, double endMs);
    bool isPlaying() const { return m_playing; }
    bool isOverlayVisible() const { return m_overlayVisible; }
    bool sendsOriginal() const { return m_sendOriginal; }
    const QImage &videoFrame() const { return m_frame; }
    // The strip's frames, in time order, as they arrive.
    const QList<QImage> &stripFrames() const { return m_stripFrames; }
    qint64 videoPosition() const { return m_position; }
    PreviewVideoArea *videoArea() const { return m_videoArea; }
    void toggleVideoPlayback();
    void toggleVideoQuality();
    void showVideoOverlay();

    QCoro::Task<bool> willPop() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isRouteCurrent() const;
    void finish(const QString &path);
    void rebuild();
    void layoutChildren();
    void showSnack(const QString &text);
    QString writeEditedPhoto(const QByteArray &bytes) const;
    QCoro::Task<> loadVideo();
    QCoro::Task<> loadStripFrames(QString path, qint64 durationMs);
    void scheduleOverlayHide();
    QCoro::Task<std::optional<QString>> saveTrimmedVideo();

    MediaPreviewRequest m_request;
    MediaPreviewDeps m_deps;
    std::unique_ptr<Clock> m_ownClock;
    Clock *m_clock;
    QStringList m_currentFilePaths;
    QString m_currentFilePath;
    std::vector<std::optional<qint64>> m_viewDurations;
    int m_pageIndex = 0;
    std::optional<bool> m_stripPhotoMetadata;
    bool m_busy = false;
    bool m_editing = false;
    bool m_sendOriginal = false;
    std::unique_ptr<VideoPlayer> m_player;
    bool m_videoLoaded = false;
    bool m_videoError = false;
    std::optional<qint64> m_sourceSize;
    double m_trimStartMs = 0;
    double m_trimEndMs = 0;
    bool m_playing = false;
    bool m_overlayVisible = true;
    Timer m_overlayTimer;
    QImage m_frame;
    QList<QImage> m_stripFrames;
    qint64 m_position = 0;
    PreviewVideoArea *m_videoArea = nullptr;

    MediaPreviewHeader *m_header = nullptr;
    QWidget *m_content = nullptr;
    QList<PreviewPhotoView *> m_photos;
    MediaFilePreviewCard *m_fileCard = nullptr;
    QWidget *m_captionBar = nullptr;
    QPlainTextEdit *m_caption = nullptr;
    PreviewIconButton *m_send = nullptr;
    QWidget *m_busyLayer = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The preview as the chat opens it: a page pushed on the anchor's
// navigator, awaited for its result.
class NavigatorMediaPreview final : public MediaPreviewScreen {
public:
    NavigatorMediaPreview(QWidget *anchor, std::function<MediaPreviewDeps()> deps);
    QCoro::Task<std::optional<MediaPreviewResult>> open(MediaPreviewRequest request) override;

private:
    QPointer<QWidget> m_anchor;
    std::function<MediaPreviewDeps()> m_deps;
};

} // namespace velmina

Q_DECLARE_METATYPE(velmina::MediaPreviewResult)
