/*
 * Plays one video address inside a widget: each start fetches a local copy, hands it to a newly
 * made platform player and paints the frames that player sends. init() runs at construction, on a
 * change of address and on a retry; it drops the old player and launches load(), which goes on
 * only while its generation number is still the newest. The first durationChanged ends loading and
 * applies the wanted play state. Failures go through fail(), which leaves a text and the retry
 * button.
 */
#include "ui/stories/story_video_player.h"

#include "l10n/tr.h"
#include "platform/video_player.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"

#include <QtCore/QDebug>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <algorithm>

namespace velmina {

double storyVideoAspect(QSize frame)
{
    // An empty size, as before the first frame, counts as square, which also keeps the division
    // away from zero. A 1920x1080 frame gives 1.78; a 100x1000 one gives 0.1 and is raised to 0.3.
    if (frame.width() <= 0 || frame.height() <= 0)
        return 1.0;
    return std::clamp(double(frame.width()) / frame.height(), 0.3, 5.0);
}

namespace {

class ResumeButton : public QPushButton {
public:
    explicit ResumeButton(QWidget *parent)
        : QPushButton(parent)
    {
        setFixedSize(64, 64);
        setCursor(Qt::PointingHandCursor);
        setToolTip(l10n::tr(QStringLiteral("Продолжить видео")));
        setAccessibleName(toolTip());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 97));
        p.drawEllipse(QRectF(rect()));
        QPolygonF play;
        play << QPointF(26, 20) << QPointF(46, 32) << QPointF(26, 44);
        p.setBrush(Qt::white);
        p.drawPolygon(play);
    }
};

} // namespace

StoryVideoPlayer::StoryVideoPlayer(Deps deps, QString url, bool playing, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_url(std::move(url))
    , m_playing(playing)
{
    setObjectName(QStringLiteral("story_video"));
    m_retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), [this] { init(); }, hugeIcon(0xF130), this);
    m_retry->setObjectName(QStringLiteral("story-video-retry"));
    m_retry->hide();
    auto *resume = new ResumeButton(this);
    resume->hide();
    connect(resume, &QPushButton::clicked, this, [this] { setPlaying(true); });
    m_resume = resume;
    // Comes last because init() reaches layoutButtons(), which uses both buttons, and a bad
    // address fails right here in the constructor.
    init();
}

StoryVideoPlayer::~StoryVideoPlayer()
{
    ++m_generation;
    // Left to its unique_ptr, the player would be deleted on the spot instead of on the next turn.
    release();
}

void StoryVideoPlayer::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    init();
}

void StoryVideoPlayer::setPlaying(bool playing)
{
    // The wish is kept even while no player is ready; the first durationChanged applies it.
    m_playing = playing;
    applyPlaying();
}

void StoryVideoPlayer::release()
{
    // Once per player: it leaves with its listeners, on the next turn, as
    // it may be let go from inside one of its own signals (a failure, or
    // the platform's status change that the engine is still sending).
    if (std::unique_ptr<VideoPlayer> player = std::move(m_player)) {
        // Disconnected before pause(), so the stop it causes cannot come back here through
        // playingChanged.
        disconnect(player.get(), nullptr, this, nullptr);
        player->pause();
        player.release()->deleteLater();
    }
    m_ready = false;
}

void StoryVideoPlayer::fail(const QString &text)
{
    release();
    m_loading = false;
    m_error = text;
    layoutButtons();
    update();
}

void StoryVideoPlayer::init()
{
    // Taken before the address is checked, so a load still running for the former address is
    // outdated even when the new one is refused.
    const int generation = ++m_generation;
    release();
    m_loading = true;
    m_error.reset();
    m_frame = QImage();
    const QUrl parsed(m_url, QUrl::StrictMode);
    if (m_url.isEmpty() || !parsed.isValid() || parsed.isRelative()) {
        fail(l10n::tr(QStringLiteral("Неверный URL видео")));
        return;
    }
    layoutButtons();
    update();
    spawnDetached(load(generation, m_url));
}

QCoro::Task<> StoryVideoPlayer::load(int generation, QString url)
{
    const std::weak_ptr<bool> alive = m_alive;
    auto fetching = m_deps.fetch(url);
    const std::optional<QString> path = co_await std::move(fetching);
    // The token is tested first: m_generation may be read only while the widget still exists.
    if (alive.expired() || generation != m_generation)
        co_return;
    if (!path) {
        // The log says why each attempt failed, a download that did not
        // come as well as the platform's refusal.
        qWarning().noquote() << "story video failed: the file did not download";
        fail(l10n::tr(QStringLiteral("Ошибка загрузки видео")));
        co_return;
    }
    m_player = m_deps.makePlayer();
    VideoPlayer *player = m_player.get();
    connect(player, &VideoPlayer::frameReady, this, [this](const QImage &frame) {
        m_frame = frame;
        update();
    });
    connect(player, &VideoPlayer::failed, this, [this](const QString &reason) {
        // The platform's own words stay in the log; the person reads ours.
        qWarning().noquote() << "story video failed:" << reason;
        // m_loading is read before fail() clears it; it tells a failure before the duration was
        // known from one during playback.
        fail(m_loading ? l10n::tr(QStringLiteral("Ошибка загрузки видео"))
                       : l10n::tr(QStringLiteral("Ошибка воспроизведения видео")));
    });
    connect(player, &VideoPlayer::durationChanged, this, [this](qint64) {
        // A later durationChanged must not restart a video the viewer has paused.
        if (!m_loading)
            return;
        m_loading = false;
        m_ready = true;
        applyPlaying();
    });
    // Looping: the system's player loops by itself; one that stops at the
    // end while the video is wanted starts again from the start (a seek
    // under a player that loops would fight its own loop).
    connect(player, &VideoPlayer::playingChanged, this, [this](bool playing) {
        // Without the test for a positive duration, a player that knows no length would count as
        // ended at 0 >= 0.
        if (!playing && m_player && m_ready && m_playing && m_player->duration() > 0 &&
            m_player->position() >= m_player->duration()) {
            m_player->seek(0);
            m_player->play();
        }
        layoutButtons();
    });
    // Set after the signals are connected, so nothing sent while the source opens is missed.
    player->setSource(*path);
}

void StoryVideoPlayer::applyPlaying()
{
    if (m_player && m_ready) {
        if (m_playing)
            m_player->play();
        else
            m_player->pause();
    }
    layoutButtons();
    update();
}

void StoryVideoPlayer::resizeEvent(QResizeEvent *) { layoutButtons(); }

void StoryVideoPlayer::layoutButtons()
{
    m_retry->setVisible(m_error.has_value());
    m_retry->adjustSize();
    m_retry->move((width() - m_retry->width()) / 2, height() / 2 + 40);
    // Asks the player itself, not m_playing, so the button also shows when playback stopped by
    // itself.
    const bool paused = m_ready && !m_error && m_player && !m_player->isPlaying();
    m_resume->setVisible(paused);
    m_resume->move((width() - m_resume->width()) / 2, (height() - m_resume->height()) / 2);
}

void StoryVideoPlayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_loading) {
        p.setPen(QPen(Qt::white, 3));
        p.drawArc(QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32), 90 * 16, -270 * 16);
        return;
    }
    if (!m_error && m_ready && !m_frame.isNull()) {
        const double ratio = aspect();
        // Fits the width first, then the height. In a 400x600 widget a 16:9 frame becomes 400x225;
        // a 9:16 one would be 711 high, so it becomes 337.5x600.
        QSizeF shown(width(), width() / ratio);
        if (shown.height() > height())
            shown = QSizeF(height() * ratio, height());
        p.drawImage(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), m_frame);
        return;
    }
    if (!m_error)
        return;
    p.setPen(QColor(255, 255, 255, 179));
    QFont font = this->font();
    font.setPixelSize(14);
    p.setFont(font);
    // The text's box ends 36 px below the middle, 4 px above the retry button that layoutButtons()
    // places at 40.
    p.drawText(QRectF(16, height() / 2.0 - 4, width() - 32, 40), Qt::AlignHCenter | Qt::TextWordWrap,
               m_error->isEmpty() ? l10n::tr(QStringLiteral("Не удалось загрузить видео")) : *m_error);
    // A video icon: a frame with a play mark.
    const QRectF frame(width() / 2.0 - 24, height() / 2.0 - 60, 48, 36);
    p.setPen(QPen(QColor(255, 255, 255, 97), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 6, 6);
    QPolygonF play;
    play << QPointF(frame.center().x() - 5, frame.center().y() - 8) << QPointF(frame.center().x() + 8, frame.center().y())
         << QPointF(frame.center().x() - 5, frame.center().y() + 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 97));
    p.drawPolygon(play);
}

} // namespace velmina
