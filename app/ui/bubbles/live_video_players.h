#pragma once

// The players behind the round videos a row paints: a video reaction's chip
// (muted, looping, only while on screen and only with a decoder of the
// passive budget) and a round video message (a poster first, prepared in
// the background when it comes into view, played on a tap, given back 30 s
// after it left the screen). They are not widgets: the row paints their
// last frame and hands them the visible fraction the message list reports.
// Every step after a wait checks the player's generation, so a late open
// after a new address, a revoked lease or the end lands nowhere and its
// player and file are released.

#include "services/passive_media_work.h"
#include "ui/bubbles/p2p_video.h"
#include "utils/shared_task.h"

#include <QtCore/QObject>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>

namespace velmina {

// What both players need of the app.
struct LiveVideoServices {
    PassiveMediaWorkQueue &queue;
    PassiveVideoLeasePool &leases;
    PassiveDecoderBudget &budget;
    P2pVideoSources sources;
    // Battery saver or the strongest optimisation: a hidden chip lets its
    // decoder go sooner.
    std::function<bool()> saving = {};
};

class LiveVideoReactionChipState : public QObject {
    Q_OBJECT
public:
    LiveVideoReactionChipState(LiveVideoServices services, QString videoUrl, QObject *parent = nullptr);
    ~LiveVideoReactionChipState() override;

    void setVisibleFraction(double fraction);
    void setAppResumed(bool resumed);
    void setAnimationsEnabled(bool enabled);
    void setVideoUrl(QString url);
    // The tap: pauses while the viewer shows the same address.
    void viewerOpened();
    void viewerClosed();

    bool shouldPlay() const { return m_visible && m_animationsEnabled && m_appResumed && !m_disposed; }
    bool hasPlayer() const { return m_player != nullptr; }
    bool isPlaying() const { return m_player && m_player->isPlaying(); }
    bool holdsLease() const { return m_hasLease; }
    bool failed() const { return m_failed; }
    bool loading() const { return m_loading.has_value() && !m_loading->isDone(); }
    const QImage &frame() const { return m_frame; }
    const QString &videoUrl() const { return m_videoUrl; }
    // 180 ms, 80 while saving.
    Duration hideDelay() const;

    QCoro::Task<> ensurePlaying();
    QCoro::Task<> stopPlayback(std::optional<int> expectedGeneration = std::nullopt, bool force = false);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> runLoad(int generation);
    QCoro::Task<bool> load(QString url, int generation);
    void releaseDecoder();
    void dropPlayer();
    PassiveDecoderBudget::Owner owner();

    LiveVideoServices m_services;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_videoUrl;
    std::unique_ptr<VideoPlayer> m_player;
    std::optional<QString> m_tempPath;
    std::optional<SharedTask<bool>> m_loading;
    Timer m_stopTimer;
    QImage m_frame;
    bool m_visible = false;
    bool m_animationsEnabled = true;
    bool m_appResumed = true;
    bool m_hasLease = false;
    bool m_failed = false;
    bool m_disposed = false;
    int m_generation = 0;
};

class P2pVideoMessagePlayerState : public QObject {
    Q_OBJECT
public:
    static constexpr auto kIdleRelease = std::chrono::seconds(30);

    P2pVideoMessagePlayerState(LiveVideoServices services, QString videoUrl, QObject *parent = nullptr);
    ~P2pVideoMessagePlayerState() override;

    void setVisibleFraction(double fraction);
    void setVideoUrl(QString url);
    // A tap on the circle: plays, pauses, or opens first.
    QCoro::Task<> toggleInline();
    // The expand button: the inline player shown full screen (paused here).
    QCoro::Task<bool> openViewer();
    void viewerClosed();

    bool hasPlayer() const { return m_player != nullptr; }
    bool playing() const { return m_playing; }
    bool loadingShown() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool visible() const { return m_visible; }
    bool viewerOpen() const { return m_viewerOpen; }
    bool holdsLease() const { return m_lease && m_lease->isHeld(); }
    VideoPlayer *player() const { return m_player.get(); }
    const QImage &frame() const { return m_frame; }
    // The circle's side: 146, 164 while it plays.
    double circleSide() const { return m_playing ? 164 : 146; }

    QCoro::Task<> ensureController(bool play, bool background = false);
    QCoro::Task<> releaseIfIdle(int generation);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> openJob(bool background, int generation);
    QCoro::Task<> openInto(bool background, int generation);
    void releasePlayer();
    void onPlaybackChanged();

    LiveVideoServices m_services;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_videoUrl;
    std::unique_ptr<VideoPlayer> m_player;
    std::optional<QString> m_tempPath;
    std::optional<SharedTask<bool>> m_pendingOpen;
    PassiveVideoLeasePtr m_lease;
    Timer m_idleTimer;
    QImage m_frame;
    bool m_playing = false;
    bool m_loading = false;
    bool m_failed = false;
    bool m_visible = false;
    bool m_viewerOpen = false;
    bool m_disposed = false;
    int m_generation = 0;
    int m_foregroundLoads = 0;
};

} // namespace velmina
