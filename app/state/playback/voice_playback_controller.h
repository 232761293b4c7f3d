#pragma once

// The app-wide player of voice messages and audio files: one item at a
// time, the open chat's queue, five speeds, favourites that survive
// restarts, loudness levelling of voice messages, and a pause whenever a
// call takes the audio. Made once beside the app state; every screen reads
// it and listens to `changed`.

#ifndef Q_MOC_RUN // more than moc can read
#include "channel/encodable_value.h"
#endif
#include "services/audio_player.h"
#include "services/voice_playback.h"
#include "state/playback/voice_playback_item.h"
#include "state/wait_guard.h"

#include <QtCore/QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

struct CompletionDone;
template <typename T>
class Completion;
class CallAudioOwnership;
class MediaSessionService;
class Preferences;

class VoicePlaybackController final : public VoicePlaybackStrip {
    Q_OBJECT
public:
    static constexpr const char *kFavoritesKey = "velmina_audio_favorites_v1";
    static constexpr Duration kResolveLimit = std::chrono::seconds(40);
    static constexpr Duration kPlayLimit = std::chrono::seconds(15);

    struct Deps {
        Clock &clock;
        NativeAudio &audio;
        // The app's own temp folder, for sounds that come as bytes.
        QString tempDir;
        CallAudioOwnership &calls;
        MediaSessionService &mediaSession;
        Preferences *preferences = nullptr;
        // A stored media path made absolute.
        std::function<QString(const QString &)> resolveMediaUrl = {};
        // A temporary copy of a server file under (a safe form of) the name.
        std::function<QCoro::Task<QString>(QString url, QString name)> downloadToPlaybackFile = {};
        // The account's "normalizeVoice" chat option.
        std::function<bool()> normalizeVoice = {};
        // Opens the full player sheet (set by the window).
        std::function<void()> openFullPlayer = {};
    };

    explicit VoicePlaybackController(Deps deps, QObject *parent = nullptr);
    ~VoicePlaybackController() override;

    // ---- what the screens read
    // The system's audio the controller plays through (for a screen's own
    // player).
    NativeAudio &audio() const { return m_deps.audio; }
    int currentIndex() const;
    bool hasNext() const;
    bool hasPrevious() const { return currentIndex() > 0; }
    bool isCurrentItem(const QString &id) const { return m_currentId && *m_currentId == id; }
    QString currentTitle() const override;
    QString currentArtist() const;
    const std::vector<VoicePlaybackItem> &queue() const { return m_queue; }
    const std::vector<VoicePlaybackItem> &favorites() const { return m_favorites; }
    bool isFavorite(const QString &id) const;
    Duration position() const { return m_position; }
    Duration duration() const { return m_duration; }
    PlayerState state() const { return m_state; }
    int speedIndex() const override { return m_speedIndex; }
    double speed() const;
    QString speedLabel() const { return speedLabelOf(m_speedIndex); }
    const std::optional<VoicePlaybackItem> &currentItem() const { return m_currentItem; }
    bool fullPlayerOpen() const override { return m_fullPlayerOpen; }
    bool disposed() const { return m_disposed; }
    // Lives as long as the player; lets a caller guard its waits on it.
    std::weak_ptr<bool> aliveToken() const { return m_alive; }
    double appliedVolume() const { return m_appliedVolume; }
    AudioPlayer &player() { return m_player; }

    // The strip's view of the same.
    bool hasCurrentItem() const override { return m_currentId.has_value(); }
    bool isPlaying() const override { return m_state == PlayerState::playing; }
    qint64 positionMs() const override;
    qint64 durationMs() const override;

    // "1×", "1.25×", "1.5×", "1.75×", "2×"; "1×" for any other index.
    static QString speedLabelOf(int index);
    // The user's text for a failed start.
    static QString playbackErrorText(const std::exception_ptr &error, bool timedOut);

    // ---- operations
    // The open chat's playable audio; an equal list changes nothing.
    void setQueue(std::vector<VoicePlaybackItem> items);
    void setQueueJson(const std::vector<Json> &items);
    QCoro::Task<> seek(Duration position);
    QCoro::Task<> seekRelative(Duration delta);
    QCoro::Task<std::optional<QString>> playNext();
    // A tap on a message's player: pauses it while it plays, resumes it when
    // paused, starts it otherwise; an error text when it cannot.
    QCoro::Task<std::optional<QString>> playItem(QString id, QString url, QString durationLabel, bool isVoice,
                                                 bool isMusic, std::optional<QString> title = std::nullopt,
                                                 std::optional<QString> artist = std::nullopt,
                                                 std::optional<std::vector<double>> waveform = std::nullopt,
                                                 bool trustedLocalPath = false);
    QCoro::Task<std::optional<QString>> togglePlayPause() override;
    QCoro::Task<std::optional<QString>> playPrevious();
    // Starts the item from its beginning (a row of the full player).
    QCoro::Task<std::optional<QString>> startItem(VoicePlaybackItem item);
    void stopAndClear() override;
    void cycleSpeed() override;
    void toggleFavorite(const VoicePlaybackItem &item);
    void setFullPlayerOpen(bool open);
    void openFullPlayer() override;
    void setOpenFullPlayer(std::function<void()> open) { m_deps.openFullPlayer = std::move(open); }
    // A player of its own over the same system sound, for a preview that
    // plays beside (never through) the shared queue.
    std::unique_ptr<AudioPlayer> makeLocalPlayer() const
    {
        return std::make_unique<AudioPlayer>(m_deps.audio, m_deps.clock, m_deps.tempDir);
    }
    // The system media session's commands ("play", "pause", "prev", "next",
    // "stop", "seek" with "positionMs", "seekRelative" with "deltaMs").
    QCoro::Task<> handleMediaCommand(QString action, channel::EncodableMap arguments);
    void dispose();

    // The playback files of this run (key → file), for tests.
    const std::map<QString, QString> &playbackFiles() const { return m_playbackFiles; }
    static QString playbackFileNameOf(const QString &resolvedUrl);

private:
    struct DownloadResult {
        QString path;
        std::exception_ptr error;
    };

    bool canPlay() const;
    // Holds while the player lives and is not disposed.
    WaitGuard playerGuard() const;
    // Also while no newer start (or stop, or call) has taken over.
    WaitGuard startGuard(int generation) const;
    void notify();
    void applySpeed();
    void resumeWithSpeed();
    QCoro::Task<AudioSource> resolveSource(VoicePlaybackItem item);
    QCoro::Task<QString> downloadPlaybackFile(QString url, QString key);
    QString cacheKey(const QString &url) const;
    void syncMediaSession();
    void bindMediaSession();
    void resetState();
    void normalizeVoiceVolume(bool reset = false);
    QCoro::Task<> pauseForCall();
    void loadFavorites();
    void saveFavorites();
    void onPlayerStateChanged(PlayerState state);
    void onPositionChanged(qint64 positionMs);
    void onDurationChanged(qint64 durationMs);
    void onPlaybackCompleted();

    Deps m_deps;
    AudioPlayer m_player;
    std::vector<VoicePlaybackItem> m_queue;
    std::vector<VoicePlaybackItem> m_favorites;
    std::optional<VoicePlaybackItem> m_currentItem;
    std::optional<QString> m_currentId;
    std::optional<QString> m_fallbackTitle;
    std::optional<QString> m_fallbackArtist;
    Duration m_position = Duration::zero();
    Duration m_duration = Duration::zero();
    PlayerState m_state = PlayerState::stopped;
    int m_speedIndex = 0;
    int m_generation = 0;
    double m_appliedVolume = 1.0;
    bool m_volumeBusy = false;
    bool m_disposed = false;
    bool m_fullPlayerOpen = false;
    std::map<QString, QString> m_playbackFiles;
    std::map<QString, std::shared_ptr<Completion<DownloadResult>>> m_downloads;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
