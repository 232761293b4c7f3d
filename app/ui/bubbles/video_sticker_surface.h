#pragma once

// A video sticker in a box of fixed size: a still poster while it does not
// play, the clip, muted and looping, while it does. It is not a widget: a
// painted host (the chat's sticker, the picker's cells, the greeting) draws
// it with `paint` and tells it how much of it is on screen, whether the
// view may animate and whether the list scrolls. Decoding is rationed: a
// surface plays only with a lease of the stickers' own waiting list in
// front of the app's decoder pool, and shows its poster while it waits.
// Every step after a wait checks the surface's generation, so what comes
// back after a stop, a new address or the end changes nothing.

#include "ui/bubbles/live_video_players.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtGui/QImage>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QPainter;
class QRectF;

namespace velmina {

class AppLifecycle;
class AppState;
class PerformanceSettings;
class VideoPoster;

struct VideoStickerServices {
    // `live.budget` is the stickers' own waiting list, not the chips'.
    LiveVideoServices live;
    VideoPoster &posters;
    // Whether the sticker autoplay setting pauses a surface that follows it
    // (none: never), and whether it says "never" (a poster is then fetched
    // even without playing).
    std::function<bool(bool followsSetting)> autoplayPaused = {};
    std::function<bool()> autoplayNever = {};
    // Told when the setting may have changed (none: only by hand).
    QPointer<PerformanceSettings> performance = {};
    // None: always in the foreground.
    QPointer<AppLifecycle> lifecycle = {};
};

// The app's services for video stickers, over its media services, its
// playback cache and its performance settings. `makePlayer` replaces the
// system's player (tests).
VideoStickerServices videoStickerServicesOf(AppState &state, AppLifecycle *lifecycle,
                                            std::function<std::unique_ptr<VideoPlayer>()> makePlayer = {});

class VideoStickerSurface : public QObject {
    Q_OBJECT
public:
    static constexpr double kVisibleShare = 0.08;
    static constexpr auto kOpenLimit = std::chrono::seconds(18);

    struct Options {
        QString url;
        QSizeF size;
        // Stops after about three loops and rests on the poster.
        bool limitPlayTime = false;
        bool followAutoplaySetting = false;
    };

    VideoStickerSurface(VideoStickerServices services, Options options, QObject *parent = nullptr);
    ~VideoStickerSurface() override;

    // Another sticker; the same one re-signed changes nothing.
    void setUrl(QString url);
    void setVisibleFraction(double fraction);
    // The view may animate; `held`: a transient hold over it (the chat's
    // action popup), under which a playing sticker pauses before it stops.
    void setTicker(bool enabled, bool held = false);
    // While the enclosing list scrolls nothing starts and hidden stops wait.
    void setScrolling(bool scrolling);
    void autoplaySettingChanged();

    const QString &url() const { return m_options.url; }
    bool visible() const { return m_visible; }
    bool showing() const { return m_showing; }
    bool starting() const { return m_starting; }
    bool ended() const { return m_ended; }
    bool holdsLease() const { return m_leaseHeld; }
    bool hasPlayer() const { return m_player != nullptr; }
    bool isPlaying() const { return m_player && m_player->isPlaying(); }
    int retryCount() const { return m_retryCount; }
    // The player that shows now (none between attempts).
    VideoPlayer *player() const { return m_player.get(); }
    const QImage &frame() const { return m_frame; }
    const QImage &poster() const { return m_poster; }
    // A clip's frame or a poster to draw (else only the placeholder).
    bool hasPicture() const { return !m_poster.isNull() || (m_player && m_showing && !m_frame.isNull()); }
    // The window of a limited surface for a clip of this length.
    static Duration playWindow(qint64 durationMs);
    static Duration retryDelay(int count);

    // The clip while it shows a frame, else the poster, else `placeholder`;
    // both fitted into `box`, keeping their proportions.
    void paint(QPainter &painter, const QRectF &box, const std::function<void(QPainter &, const QRectF &)> &placeholder) const;

Q_SIGNALS:
    void changed();

private:
    bool autoplayOff() const;
    bool canPlay() const { return m_visible && m_ticker && m_resumed && !m_disposed; }
    bool isCurrent(int generation) const { return canPlay() && m_generation == generation; }
    QString key() const;
    void start();
    QCoro::Task<> runStart(int generation);
    QCoro::Task<bool> startJob(int generation);
    // The file the clip plays from: a copy of this app's own, or the
    // playback cache's (fetched when `download`).
    QCoro::Task<std::optional<QString>> fileOf(QString url, bool download);
    QCoro::Task<> loadPosterOf(QString file, int generation);
    void loadPoster(bool download);
    void stop(bool rebuild = true);
    void releaseLease();
    void scheduleRetry();
    void scheduleLoopStop();
    void scheduleHiddenStop();
    void onLifecycle(bool resumed);
    void takePosterFromMemory();
    PassiveDecoderBudget::Owner owner();

    VideoStickerServices m_services;
    Options m_options;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<VideoPlayer> m_player;
    QImage m_frame;
    QImage m_poster;
    Timer m_hiddenStop;
    Timer m_retry;
    Timer m_loopStop;
    bool m_visible = false;
    bool m_ticker = true;
    bool m_held = false;
    bool m_resumed = true;
    bool m_scrolling = false;
    bool m_showing = false;
    bool m_starting = false;
    // A stop came while an attempt ran: the lease goes back once it ended.
    bool m_stopPending = false;
    bool m_leaseHeld = false;
    bool m_stopDeferred = false;
    bool m_ended = false;
    bool m_disposed = false;
    bool m_posterLoading = false;
    int m_generation = 0;
    int m_retryCount = 0;
};

// The surfaces of one painted host by its own keys (a message, a cell):
// made on first paint, told the fractions on screen, the hold and the
// scrolling, and dropped when their key leaves.
class VideoStickerSurfaces : public QObject {
    Q_OBJECT
public:
    explicit VideoStickerSurfaces(VideoStickerServices services, QObject *parent = nullptr);
    ~VideoStickerSurfaces() override;

    VideoStickerSurface &surfaceFor(const QString &key, const VideoStickerSurface::Options &options);
    VideoStickerSurface *find(const QString &key) const;
    // Keys not named are off screen.
    void setVisibleFractions(const QHash<QString, double> &byKey);
    void setTicker(bool enabled, bool held = false);
    void setScrolling(bool scrolling);
    // Drops the surfaces whose keys `keep` refuses.
    void retain(const std::function<bool(const QString &key)> &keep);
    int count() const { return static_cast<int>(m_surfaces.size()); }
    const VideoStickerServices &services() const { return m_services; }

Q_SIGNALS:
    void changed(const QString &key);

private:
    VideoStickerServices m_services;
    std::map<QString, std::unique_ptr<VideoStickerSurface>> m_surfaces;
    QHash<QString, double> m_fractions;
    bool m_ticker = true;
    bool m_held = false;
    bool m_scrolling = false;
};

} // namespace velmina
