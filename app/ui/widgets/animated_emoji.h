#pragma once

// The players of animated emoji. A player is one placement of one emoji (a
// message's big emoji, an emoji in a line of text, a reaction); painted
// hosts keep one per placement, hand it what they know (how much of it
// shows, whether the app is in front, whether motion is allowed there) and
// call `paint` with its square. `AnimatedEmojiView` wraps a player for
// hosts made of widgets.
//
// What moves comes from three sources: a Lottie file of the catalogue,
// whose frames render off the GUI thread into a bounded cache
// (`AnimatedEmojiLibrary`); formulas applied to the font's glyph for the
// emoji without a file; or nothing, for an emoji outside the catalogue,
// which stays still. One `AnimatedEmojiTicker` repaints every playing
// player at the frame rate, and only while one plays.

#include "config/performance_settings.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class QPainter;
class QThreadPool;

namespace velmina {

class AppLifecycle;
class LottieAnimation;

// What decides the frame rate of Lottie emoji.
struct AnimatedEmojiRateInputs {
    bool batterySaverActive = false;
    RuntimePerformancePressure pressure = RuntimePerformancePressure::normal;
    std::optional<int> performanceClass; // none: the device was not measured
    VelminaPerformanceMode mode = VelminaPerformanceMode::balanced;
};

// Frames per second: 24 on battery saver or critical pressure, 30 on a weak
// device or elevated pressure, else 60, 45 or 30 by the performance mode.
int animatedEmojiFrameRate(const AnimatedEmojiRateInputs &in);
int animatedEmojiFrameRate(const PerformanceSettings &settings);

// How a glyph without an animation file stands at progress t (0 to 1):
// scaled about its centre, turned (radians) about it, then moved by
// (dx, dy) times the square's edge; negative dy is up.
struct ProceduralEmojiPose {
    double scale = 1;
    double rotation = 0;
    double dx = 0;
    double dy = 0;
};
ProceduralEmojiPose proceduralEmojiPose(const QString &emoji, double t);

// The emoji as the colour font draws it, fitted into the square, in its
// own colours whatever the painter's pen.
void paintStillEmoji(QPainter &painter, const QRectF &square, const QString &emoji);

// The animation files, each parsed once, and their frames, rendered on a
// worker at the size asked (logical size times device ratio) into a cache
// bounded in bytes that drops the least recently shown first.
class AnimatedEmojiLibrary : public QObject {
    Q_OBJECT
public:
    // 24 MB: a chat screen's emoji at ratio 2 keep a few seconds each.
    static constexpr qint64 kDefaultBudget = 24ll * 1024 * 1024;
    // Files come from `root` followed by the catalogue's asset path (the
    // app's resources by default).
    explicit AnimatedEmojiLibrary(qint64 byteBudget = kDefaultBudget,
                                  QString root = QStringLiteral(":/velmina/"), QObject *parent = nullptr);
    ~AnimatedEmojiLibrary() override;

    enum class Load { loading, loaded, failed };
    // Starts reading the file the first time it is asked.
    Load load(const QString &asset);
    std::optional<Duration> duration(const QString &asset) const;

    // The rendered frame at `progress` (0 to 1) nearest to it among those
    // ready, asking for the exact one; null while none is ready.
    QImage frame(const QString &asset, double progress, QSize pixels);
    qint64 cachedBytes() const { return m_bytes; }

Q_SIGNALS:
    void loaded(const QString &asset);
    void frameReady(const QString &asset);

private:
    struct File;
    struct Key {
        QString asset;
        int frame = 0;
        QSize pixels;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept;
    void onLoaded(const QString &asset, std::shared_ptr<LottieAnimation> animation);
    void onRendered(const QString &asset, int frame, QSize pixels, QImage image);
    void renderNext(const QString &asset);
    void store(const Key &key, QImage image);

    qint64 m_budget;
    QString m_root;
    std::unique_ptr<QThreadPool> m_workers;
    QHash<QString, std::shared_ptr<File>> m_files;
    std::list<Key> m_recent; // most recently shown first
    QHash<Key, std::pair<QImage, std::list<Key>::iterator>> m_frames;
    qint64 m_bytes = 0;
};

// Players ask for ticks while they play; the clock's one timer runs at the
// frame rate only while one does.
class AnimatedEmojiTicker : public QObject {
    Q_OBJECT
public:
    AnimatedEmojiTicker(Clock &clock, std::function<int()> frameRate, QObject *parent = nullptr);
    Clock &clock() const { return m_clock; }
    void want(QObject *player);
    void release(QObject *player);
    bool running() const { return m_timer != nullptr; }
    int players() const { return static_cast<int>(m_players.size()); }
    // Restarts the timer at the rate now given.
    void rateChanged();

Q_SIGNALS:
    void tick();

private:
    Clock &m_clock;
    std::function<int()> m_frameRate;
    QSet<QObject *> m_players;
    Timer m_timer;
};

// What every player uses; both objects outlive the players.
struct AnimatedEmojiServices {
    AnimatedEmojiLibrary *library = nullptr;
    AnimatedEmojiTicker *ticker = nullptr;
};

// Carries the services on a widget tree's root.
class AnimatedEmojiServicesHolder : public QObject {
    Q_OBJECT
public:
    AnimatedEmojiServicesHolder(AnimatedEmojiServices services, QObject *parent)
        : QObject(parent), services(services)
    {
    }
    AnimatedEmojiServices services;
};

// The attached services of a widget tree (set on its root by the app), or
// none.
AnimatedEmojiServices animatedEmojiServicesOf(const QWidget *widget);
void attachAnimatedEmojiServices(QWidget *root, AnimatedEmojiServices services);

// A progress from 0 to 1 repeated a number of times (or without end) on the
// clock; stopped, it keeps the value it had.
class EmojiProgress {
public:
    explicit EmojiProgress(double value) : m_value(value) {}
    void play(Duration now, Duration period, int repeats); // repeats 0: without end
    void stop(Duration now);
    void set(double value);
    void setPeriod(Duration period) { m_period = period; }
    Duration period() const { return m_period; }
    double value(Duration now) const;
    bool running() const { return m_running; }
    // Whether the repeats have run out by now; the first such call stops it
    // at 1 and answers true.
    bool finish(Duration now);

private:
    double m_value;
    bool m_running = false;
    Duration m_start{};
    Duration m_period = 760ms;
    int m_repeats = 1;
};

// The state every player shares: its emoji, the gate's answer, whether it
// shows and may play, and its drawing.
class EmojiPlayer : public QObject {
    Q_OBJECT
public:
    ~EmojiPlayer() override;
    const QString &emoji() const { return m_emoji; }
    double size() const { return m_size; }
    bool enabled() const { return m_enabled; }
    // The motion gate's answer for this place without the host's switch
    // (reduced motion, the account's option).
    void setMotionAllowed(bool allowed);
    bool motionAllowed() const { return m_motion; }
    // A covered page mutes its emoji.
    void setAnimationsAllowed(bool allowed);
    // The share of the square in view, 0 to 1.
    virtual void setVisibleFraction(double fraction) = 0;
    bool isPlaying() const { return m_progress.running(); }
    // Whether it has a library and a ticker to move with.
    bool hasServices() const { return m_services.library && m_services.ticker; }
    double progress() const;
    // What the square shows: still glyph, a file's frame or the moved glyph.
    enum class Drawing { still, lottie, procedural };
    Drawing drawing() const;
    void paint(QPainter &painter, const QRectF &square);

Q_SIGNALS:
    // The square shows something else now (a new frame, a file loaded).
    void repaintNeeded();

protected:
    EmojiPlayer(AnimatedEmojiServices services, QString emoji, double size, bool enabled, double restValue,
                Duration ownPeriod);
    // Whether the host's switch off shows the still glyph (a reaction's)
    // rather than the first frame (a message's).
    virtual bool stillWhenDisabled() const { return false; }
    // Playback re-evaluated after a change of what it depends on.
    virtual void sync() = 0;
    // The repeats ran out.
    virtual void completed() = 0;
    // The file's composition is known (or there is none to wait for).
    virtual void fileLoaded() { sync(); }
    void setEmojiText(QString emoji);
    void playFromStart(int repeats);
    void stopWhereItIs();
    void holdAt(double value);
    bool fileReadyOrNone() const;
    bool hasFile() const { return m_asset.has_value(); }
    Duration period() const;
    bool m_enabled;
    bool m_animationsAllowed = true;
    bool m_visible = true;

private:
    Duration now() const;
    void onTick();
    void startLoad();

    AnimatedEmojiServices m_services;
    QString m_emoji;
    std::optional<QString> m_asset;
    double m_size;
    bool m_motion = true;
    Duration m_ownPeriod;
    EmojiProgress m_progress;
    QMetaObject::Connection m_loaded;
    QMetaObject::Connection m_frameReady;
};

// One emoji shown big or in a line: plays three times when it comes into
// view (over 1 %) or the app comes back to the front, then rests on its
// last frame; scrolled away it stops where it is.
class AnimatedEmojiMessage final : public EmojiPlayer {
    Q_OBJECT
public:
    static constexpr int kCycles = 3;
    AnimatedEmojiMessage(AnimatedEmojiServices services, QString emoji, double size, bool enabled);
    void setEmoji(QString emoji);
    void setEnabled(bool enabled);
    void setVisibleFraction(double fraction) override;
    void setForeground(bool resumed);
    // Follows the app's foreground from now on.
    void followLifecycle(AppLifecycle *lifecycle);
    bool played() const { return m_played; }

protected:
    void sync() override;
    void completed() override { m_played = true; }

private:
    bool m_resumed = true;
    bool m_played = false;
    QPointer<AppLifecycle> m_lifecycle;
};

// A reaction's emoji: rests on its last frame and plays twice (or without
// end when it loops) each time its host hands it a new play token.
class AnimatedReactionEmoji final : public EmojiPlayer {
    Q_OBJECT
public:
    struct Inputs {
        QString emoji;
        QString playToken;
        bool enabled = true;
        bool autoplay = false;
        bool loop = false;
        double size = 18;
    };
    AnimatedReactionEmoji(AnimatedEmojiServices services, Inputs inputs);
    // New inputs: a changed emoji, token or loop, or autoplay turned on,
    // plays again.
    void update(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setVisibleFraction(double fraction) override;
    bool armed() const { return m_armed; }

protected:
    bool stillWhenDisabled() const override { return true; }
    void sync() override { play(false); }
    void completed() override { m_armed = false; }
    void fileLoaded() override;

private:
    void play(bool restart);

    Inputs m_inputs;
    bool m_armed = false;
    bool m_pendingRestart = false;
};

// A widget holding one player, for hosts made of widgets: it follows its
// own visibility in its window, the nearest motion scope and the app's
// foreground.
class AnimatedEmojiView : public QWidget {
    Q_OBJECT
public:
    // A message player of `size`, its tap (none: not a button) inserting
    // or sending the emoji, as its spoken label says.
    AnimatedEmojiView(AnimatedEmojiServices services, const QString &emoji, double size, bool enabled,
                      std::function<void()> onTap = {}, bool tapInserts = false, QWidget *parent = nullptr);
    // A reaction player.
    AnimatedEmojiView(AnimatedEmojiServices services, const AnimatedReactionEmoji::Inputs &reaction,
                      QWidget *parent = nullptr);
    EmojiPlayer &player() const { return *m_player; }
    // Reads the share in view, the gate and the foreground again; a view
    // made without services takes its window's once it stands in one.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setUp();
    void adoptServices();
    double visibleFraction() const;

    std::unique_ptr<EmojiPlayer> m_player;
    std::function<void()> m_onTap;
    QPointer<QObject> m_scope;
};

// The label assistive technologies read for a message emoji.
QString animatedEmojiLabel(const QString &emoji, bool hasTap, bool tapInserts);

} // namespace velmina
