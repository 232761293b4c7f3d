/*
 * Plays one chat video on a full page of its own, split into a session that owns the player and a
 * page that draws it. The session's `init` starts `run`, which picks an own local file, a cached
 * copy or a fresh download, gets a player through `open` and hands it to `adopt`, or ends in
 * `fail`. Each `init` and the final `close` raise a generation number, and work that comes back
 * from a wait compares it before it changes what is shown. The page reads the session's state on
 * every `changed` signal: `sync` places the child widgets and `paintEvent` draws the rest.
 */
#include "ui/bubbles/video_viewer_screen.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "state/wait_guard.h"
#include "theme/attached.h"
#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/bubble_attachments.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_indoor.h"
#include "utils/async.h"
#include "utils/byte_size.h"
#include "utils/completion.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <cmath>

namespace velmina {

Q_LOGGING_CATEGORY(lcVideoViewer, "video.viewer")

namespace {

constexpr double kViewerBar = 56;
// Both texts are UTF-8 source strings, so each use passes them through `QString::fromUtf8` and
// then `l10n::tr`.
const char *const kBadAddress = "Неверный URL видео";
const char *const kCannotPlay = "Не удалось загрузить или воспроизвести видео";

} // namespace

VideoViewerSession::VideoViewerSession(VideoViewerRequest request, VideoViewerHooks hooks, QObject *parent)
    : QObject(parent), m_request(std::move(request)), m_hooks(std::move(hooks))
{
}

// `close` may already have run from the page's destructor; the second call returns at once.
VideoViewerSession::~VideoViewerSession() { close(); }

// The first text belongs to a real download: the flag is set by `init(true)`, and by
// `downloadCopy` when a normal start finds no usable copy.
QString VideoViewerSession::statusText() const
{
    return m_forcedStatus ? l10n::tr(QStringLiteral("Загрузка видео для воспроизведения…"))
                          : l10n::tr(QStringLiteral("Подготовка видео…"));
}

// Starts over from any state but closed. The new generation comes first, so a `run` still waiting
// from before finds itself outdated. All fields are reset before `changed` goes out, so the page
// sees a plain loading state with no old error, percentage or frame.
void VideoViewerSession::init(bool forceDownload)
{
    if (m_closed)
        return;
    ++m_generation;
    m_loading = true;
    m_error.reset();
    m_downloadProgress.reset();
    m_forcedStatus = forceDownload;
    dropPlayer();
    Q_EMIT changed();
    spawnDetached(run(m_generation, forceDownload));
}

// Final: after it `init` does nothing and answers still on their way are dropped. It emits no
// signal, so it can run while the page is being destroyed.
void VideoViewerSession::close()
{
    if (m_closed)
        return;
    m_closed = true;
    ++m_generation;
    if (m_hide)
        m_hide->cancel();
    if (m_downloadCancel)
        m_downloadCancel->cancel();
    m_downloadCancel.reset();
    dropPlayer();
    // Only a file that `downloadCopy` stored is removed here. A local source or the result of
    // `cachedCopy` never enters this field, so those files stay.
    if (m_playbackFile && m_hooks.removeFile)
        m_hooks.removeFile(*m_playbackFile);
    m_playbackFile.reset();
}

void VideoViewerSession::dropPlayer()
{
    m_ready = false;
    m_frame = QImage();
    if (!m_player)
        return;
    // Disconnected before the pause, so that the pause cannot come back as a `changed` from a
    // player that is being dropped.
    m_player->disconnect(this);
    m_player->pause();
    // Not inside one of its own signals: it goes on the next turn.
    m_player.release()->deleteLater();
}

// A late failure of an outdated attempt is ignored, otherwise it would put an error over the
// attempt that replaced it.
void VideoViewerSession::fail(quint64 generation, const QString &text)
{
    if (m_closed || generation != m_generation)
        return;
    m_loading = false;
    m_retryingWithDownload = false;
    m_error = text;
    Q_EMIT changed();
}

// Gives back a player that has opened the file, or null when there is no player or clock, when the
// player fails or when the limit passes. Three sources race to complete one shared result: a known
// duration, a failure and the timer. After the wait only locals are used, so the session may be
// gone by then.
QCoro::Task<std::unique_ptr<VideoPlayer>> VideoViewerSession::open(QString path, Duration limit)
{
    std::unique_ptr<VideoPlayer> player = m_hooks.makePlayer ? m_hooks.makePlayer() : nullptr;
    if (!player || !m_hooks.clock) {
        qCInfo(lcVideoViewer) << "this build has no video player";
        co_return std::unique_ptr<VideoPlayer>();
    }
    auto ready = std::make_shared<Completion<bool>>(CompletionResume::NextTurn);
    // A positive duration is the sign that the file is open. A report of 0 is ignored and the wait
    // goes on. The lambda holds the result by shared pointer, so a late signal still has something
    // valid to complete.
    const auto durationKnown = connect(player.get(), &VideoPlayer::durationChanged, player.get(), [ready](qint64 ms) {
        if (ms > 0)
            ready->complete(true);
    });
    const auto failed = connect(player.get(), &VideoPlayer::failed, player.get(), [ready](const QString &reason) {
        qCInfo(lcVideoViewer).noquote() << "the player could not open the file:" << reason;
        ready->complete(false);
    });
    Timer limitTimer = m_hooks.clock->singleShot(limit, [ready] {
        if (ready->complete(false))
            qCInfo(lcVideoViewer) << "the player did not open the file in time";
    });
    // Set after both connections and the timer, so that a signal sent from inside this call is not
    // missed.
    player->setSource(path);
    auto waiting = ready->wait();
    const bool ok = co_await std::move(waiting);
    limitTimer->cancel();
    // The two opening handlers end here; `adopt` makes its own connections for the time of
    // playing.
    QObject::disconnect(durationKnown);
    QObject::disconnect(failed);
    if (!ok)
        co_return std::unique_ptr<VideoPlayer>();
    co_return player;
}

// Returns the path of a full copy, downloading it unless one from an earlier attempt still exists,
// so a retry does not fetch the same video twice. It throws when there is no download hook, when
// the download fails or when the session closed meanwhile; `run` catches all of these.
QCoro::Task<QString> VideoViewerSession::downloadCopy(quint64 generation)
{
    if (m_playbackFile && QFile::exists(*m_playbackFile))
        co_return copyOf(*m_playbackFile);
    if (!m_hooks.downloadForPlayback)
        throw std::runtime_error("no playback download");
    m_forcedStatus = true;
    m_downloadProgress.reset();
    Q_EMIT changed();
    // A download left over from an earlier attempt is cancelled before this one takes its place.
    if (m_downloadCancel)
        m_downloadCancel->cancel();
    const CancelTokenPtr token = std::make_shared<CancelToken>();
    m_downloadCancel = token;
    ++m_downloads;
    const std::weak_ptr<bool> alive = m_alive;
    // `alive` is tested first, because the other two conditions read members of a session that may
    // be gone. With 3 of 4 MB received the progress is 0.75. A total below 1 means the size is
    // unknown: the progress is then empty and no percentage is shown.
    auto progress = [this, alive, generation](qint64 received, qint64 total) {
        if (alive.expired() || m_closed || generation != m_generation)
            return;
        m_downloadProgress = total >= 1 ? std::optional<double>(std::clamp(double(received) / double(total), 0.0, 1.0))
                                        : std::nullopt;
        Q_EMIT changed();
    };
    // The hook is copied: the session may go while the download runs.
    const auto download = m_hooks.downloadForPlayback;
    const auto remove = m_hooks.removeFile;
    QString file;
    try {
        file = co_await download(m_request.mediaSource, m_request.fileName, token, progress);
    } catch (...) {
        // The token is cleared only if it is still this download's; a newer one may have stored
        // its own, which `close` needs in order to cancel it.
        if (!alive.expired() && m_downloadCancel == token)
            m_downloadCancel.reset();
        throw;
    }
    if (alive.expired() || m_closed) {
        // The page went meanwhile: its copy goes too.
        if (remove && !file.isEmpty())
            remove(file);
        throw std::runtime_error("page closed");
    }
    if (m_downloadCancel == token)
        m_downloadCancel.reset();
    // From here the session owns the file and `close` removes it. This happens even if the
    // generation has moved on, so the next attempt can use the copy.
    m_playbackFile = file;
    co_return file;
}

// Order of choice: an own local file, the cached copy, a full download. `fail` and `adopt` are the
// two visible ends. After each wait `current` decides whether to go on, and an outdated run
// returns without a word, since a newer run or `close` now owns the state.
QCoro::Task<> VideoViewerSession::run(quint64 generation, bool forceDownload)
{
    const std::weak_ptr<bool> alive = m_alive;
    const auto current = [this, alive, generation] { return !alive.expired() && !m_closed && generation == m_generation; };
    const QString source = m_request.mediaSource;
    std::optional<QString> local;
    if (source.startsWith(u"file:", Qt::CaseInsensitive)) {
        // Only a file of the app's own, as the record names it.
        const QString path = QUrl(source).toLocalFile();
        // Without an `isOwnFile` hook every file address is refused.
        if (path.isEmpty() || !m_hooks.isOwnFile || !m_hooks.isOwnFile(path)) {
            fail(generation, l10n::tr(QString::fromUtf8(kBadAddress)));
            co_return;
        }
        local = path;
    } else {
        // The resolved address serves this check alone; the cache and the download get the
        // original source. A relative address such as "/media/a.mp4" has no scheme and is refused
        // unless `resolve` completes it.
        const QString resolved = m_hooks.resolve ? m_hooks.resolve(source) : source;
        const QUrl url(resolved);
        if (resolved.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
            fail(generation, l10n::tr(QString::fromUtf8(kBadAddress)));
            co_return;
        }
    }
    std::unique_ptr<VideoPlayer> player;
    try {
        if (local) {
            player = co_await open(*local, kOpenTimeLimit);
        } else {
            std::optional<QString> cached;
            // A forced download skips the cache, because it follows a copy that failed while
            // playing.
            if (!forceDownload && m_hooks.cachedCopy) {
                const auto cachedCopy = m_hooks.cachedCopy;
                cached = co_await cachedCopy(source);
                if (!current())
                    co_return;
            }
            if (cached)
                player = co_await open(*cached, kOpenTimeLimit);
            if (!current())
                co_return;
            if (!player) {
                // No copy on the device, or one that did not start in time:
                // a full playback copy with its percentage.
                const QString file = co_await downloadCopy(generation);
                if (!current())
                    co_return;
                player = co_await open(file, kDownloadedTimeLimit);
            }
        }
    } catch (const StaleAnswer &) {
        // Must stay the first handler: the ones below swallow everything and would turn this into
        // an error card.
        throw;
    } catch (const std::exception &error) {
        // The "page closed" error of `downloadCopy` also lands here. The check below then finds
        // the session gone or closed and returns before any member is touched.
        qCInfo(lcVideoViewer) << "the video could not be prepared:" << error.what();
        player.reset();
    } catch (...) {
        player.reset();
    }
    if (!current())
        co_return;
    if (!player) {
        fail(generation, l10n::tr(QString::fromUtf8(kCannotPlay)));
        co_return;
    }
    adopt(std::move(player));
}

// Takes over an opened player and ends the loading state. The clip's picture arrives through
// `frameReady`, so the body stays black until the first frame.
void VideoViewerSession::adopt(std::unique_ptr<VideoPlayer> player)
{
    m_player = std::move(player);
    m_ready = true;
    m_loading = false;
    m_downloadProgress.reset();
    m_retryingWithDownload = false;
    m_controlsVisible = true;
    VideoPlayer *p = m_player.get();
    connect(p, &VideoPlayer::frameReady, this, [this](const QImage &frame) {
        m_frame = frame;
        Q_EMIT changed();
    });
    connect(p, &VideoPlayer::positionChanged, this, &VideoViewerSession::changed);
    connect(p, &VideoPlayer::durationChanged, this, &VideoViewerSession::changed);
    connect(p, &VideoPlayer::playingChanged, this, &VideoViewerSession::changed);
    connect(p, &VideoPlayer::failed, this, [this](const QString &) {
        // For a cached copy the first error leads to `init(true)`, which passes over the cache and
        // downloads. If the downloaded copy fails too, `m_playbackFile` is set and the error is
        // shown instead.
        if (!m_playbackFile && !m_retryingWithDownload) {
            // The first error of a copy not downloaded here: download once.
            m_retryingWithDownload = true;
            // Queued because `init` drops the player, which is still sending this very signal. If
            // the session is destroyed first, Qt discards the call.
            QMetaObject::invokeMethod(this, [this] { init(true); }, Qt::QueuedConnection);
            return;
        }
        m_error = l10n::tr(QStringLiteral("Ошибка воспроизведения"));
        Q_EMIT changed();
    });
    // The page opens paused, its play button shown.
    Q_EMIT changed();
}

// Hides the controls after a delay, but only if the video still plays when the time comes; a pause
// in between leaves them shown. Without a clock they are not hidden.
void VideoViewerSession::hideLater(Duration after)
{
    if (!m_hooks.clock)
        return;
    const std::weak_ptr<bool> alive = m_alive;
    m_hide = m_hooks.clock->singleShot(after, [this, alive] {
        if (alive.expired() || m_closed || !isPlaying())
            return;
        m_controlsVisible = false;
        Q_EMIT changed();
    });
}

void VideoViewerSession::togglePlay()
{
    if (!player())
        return;
    if (isPlaying()) {
        m_player->pause();
    } else {
        m_player->play();
        hideLater(kHideAfterPlay);
    }
    Q_EMIT changed();
}

// A tap on the picture flips the controls. Only showing them during play starts the timer; hiding
// needs none.
void VideoViewerSession::tapVideo()
{
    if (!player())
        return;
    m_controlsVisible = !m_controlsVisible;
    if (m_controlsVisible && isPlaying())
        hideLater(kHideAfterShow);
    Q_EMIT changed();
}

// Only the lower end is bounded here; `seekAt` keeps its own value within the duration.
void VideoViewerSession::seek(qint64 ms)
{
    if (player())
        m_player->seek(std::max<qint64>(0, ms));
}

// Pauses in the background and resumes only what was playing before. A video the user had paused
// leaves no note and stays paused on return.
void VideoViewerSession::setApplicationActive(bool active)
{
    if (!player())
        return;
    if (!active) {
        // Playing is already false at a second report: the note stays.
        if (isPlaying())
            m_resumeAfterPause = true;
        m_player->pause();
    } else if (m_resumeAfterPause) {
        m_resumeAfterPause = false;
        m_player->play();
    }
    Q_EMIT changed();
}

void VideoViewerSession::downloadFile()
{
    if (m_hooks.downloadFile)
        m_hooks.downloadFile();
}

// ---- the page

VideoViewerScreen::VideoViewerScreen(VideoViewerRequest request, VideoViewerHooks hooks, QWidget *parent)
    : NavigatorPage(parent), m_session(new VideoViewerSession(std::move(request), std::move(hooks), this))
{
    setObjectName(QStringLiteral("video-viewer"));
    // Indoors: the winter snow fades out over the video, as over the picture viewer.
    new WinterIndoor(this);
    // Qt does not clear the background with this attribute, so `paintEvent` has to fill the whole
    // area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves also arrive with no button held; `mouseMoveEvent` needs them to notice that a drag has
    // ended.
    setMouseTracking(true);
    const VideoViewerRequest &r = m_session->request();
    m_back = makeIconButton(VelminaIcons::back(), 24, Qt::white, l10n::tr(QStringLiteral("Назад")), 44, this);
    m_back->setObjectName(QStringLiteral("video-viewer-back"));
    m_download = makeIconButton(hugeIcon(0xF7B8), 22, Qt::white, l10n::tr(QStringLiteral("Скачать файл")), 44, this);
    m_download->setObjectName(QStringLiteral("video-viewer-download"));
    // The bar is black in every theme: a hovered, pressed or focused button
    // lights up in a faint white, not in the light theme's button colour.
    for (QToolButton *button : {m_back, m_download})
        button->setStyleSheet(QStringLiteral(
            "QToolButton { border: none; border-radius: 22px; background: transparent; }"
            " QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 36); }"
            " QToolButton:pressed { background: rgba(255, 255, 255, 56); }"));
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    m_title->setText(displayedFileName(r.fileName).remove(QChar(0x200B)));
    m_size = new QLabel(this);
    m_size->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178); font-size: 12px;"));
    if (r.sizeBytes && *r.sizeBytes > 0)
        m_size->setText(formatByteSize(*r.sizeBytes));
    m_size->setVisible(!m_size->text().isEmpty());
    m_retry = new QPushButton(l10n::tr(QStringLiteral("Повторить")), this);
    m_retry->setObjectName(QStringLiteral("video-viewer-retry"));
    m_saveFile = new QPushButton(l10n::tr(QStringLiteral("Скачать файл")), this);
    m_saveFile->setObjectName(QStringLiteral("video-viewer-save"));
    const VelminaColors colors = VelminaColors::of(this);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                          " padding: 10px 18px; font-weight: 600; }")
                               .arg(colors.accent.name(), colors.onPrimary().name()));
    m_saveFile->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                             " border-radius: 12px; padding: 10px 18px; font-weight: 600; }")
                                  .arg(colors.accent.name(), colors.border.name()));
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The lambda captures nothing and takes the navigator as a parameter, since parameters are
        // copied into the coroutine while captures would die with the temporary lambda. The page
        // may go during the pop, so nothing of it is used.
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached([](QPointer<Navigator> nav) -> QCoro::Task<> {
                if (nav)
                    (void)co_await nav->maybePop();
            }(navigator));
    });
    connect(m_download, &QToolButton::clicked, m_session, &VideoViewerSession::downloadFile);
    connect(m_saveFile, &QPushButton::clicked, m_session, &VideoViewerSession::downloadFile);
    connect(m_retry, &QPushButton::clicked, m_session, [this] { m_session->init(false); });
    connect(m_session, &VideoViewerSession::changed, this, &VideoViewerScreen::sync);
    // All widgets and the connection must exist by now: `init` emits `changed` at once, which runs
    // `sync` again inside this constructor.
    sync();
    m_session->init(false);
}

// The session is a child and is deleted later, by the base class; closing it here stops the player
// and the download while the page is still whole.
VideoViewerScreen::~VideoViewerScreen() { m_session->close(); }

// The area under the bar, never of negative height. An 800 by 600 page gives a body of 800 by 544,
// starting at y 56.
QRectF VideoViewerScreen::body() const { return QRectF(0, kViewerBar, width(), std::max(0.0, height() - kViewerBar)); }

QRectF VideoViewerScreen::centreButton() const
{
    const QPointF c = body().center();
    return QRectF(c - QPointF(36, 36), QSizeF(72, 72));
}

// Counted up from the bottom: a margin of 16, the times of 16, a gap of 4, the bar of 4. On a page
// 600 high the bar starts at y 560. The width is at least 1, so `seekAt` can divide by it.
QRectF VideoViewerScreen::progressBar() const
{
    const QRectF b = body();
    return QRectF(16, b.bottom() - 16 - 16 - 4 - 4, std::max(1.0, b.width() - 32), 4);
}

// The height adds up to 288: margin 24, icon 64, gap 16, text 44, gap 24, button 40, gap 12,
// button 40, margin 24. `sync` places the buttons and `paintEvent` the icon and text by the same
// numbers, so a change here needs both.
QRectF VideoViewerScreen::errorCard() const
{
    const QRectF b = body();
    const double w = std::min(b.width() - 32, 420.0);
    const double h = 24 + 64 + 16 + 44 + 24 + 40 + 12 + 40 + 24;
    return QRectF(b.center().x() - w / 2, b.center().y() - h / 2, w, h);
}

void VideoViewerScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    sync();
}

// Runs on every `changed` and on every resize, so it only sets geometry and visibility and asks
// for a repaint.
void VideoViewerScreen::sync()
{
    m_back->setGeometry(6, 6, 44, 44);
    m_download->setGeometry(width() - 50, 6, 44, 44);
    const int textLeft = 56;
    const int textWidth = std::max(1, width() - textLeft - 56);
    // Hidden only when there is no size; shown or not yet, it has its place.
    if (!m_size->isHidden()) {
        m_title->setGeometry(textLeft, 8, textWidth, 22);
        m_size->setGeometry(textLeft, 30, textWidth, 18);
    } else {
        m_title->setGeometry(textLeft, 0, textWidth, static_cast<int>(kViewerBar));
    }
    // The same condition as in `paintEvent`, which draws the card under these two buttons.
    const bool showError = !m_session->loading() && (m_session->error() || !m_session->player());
    m_retry->setVisible(showError);
    m_saveFile->setVisible(showError);
    if (showError) {
        const QRectF card = errorCard();
        const int w = static_cast<int>(card.width() - 48);
        m_retry->setGeometry(static_cast<int>(card.left() + 24), static_cast<int>(card.bottom() - 24 - 40 - 12 - 40), w, 40);
        m_saveFile->setGeometry(static_cast<int>(card.left() + 24), static_cast<int>(card.bottom() - 24 - 40), w, 40);
    }
    update();
}

// The lifecycle is looked up from the page's place in the widget tree, which may not be settled in
// the constructor. Both events try again until one is found.
bool VideoViewerScreen::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followLifecycle();
    return NavigatorPage::event(event);
}

void VideoViewerScreen::followLifecycle()
{
    // Once found it is kept, so repeated shows do not connect twice.
    if (m_lifecycle)
        return;
    m_lifecycle = nearestAttached<AppLifecycle>(this);
    if (!m_lifecycle)
        return;
    connect(m_lifecycle, &AppLifecycle::stateChanged, this,
            [this](LifecycleState now) { m_session->setApplicationActive(now == LifecycleState::resumed); });
}

// Turns a horizontal position into a time. On a bar from 16 to 784, x 400 gives 0.5, which is
// 30000 ms of a one-minute clip. Positions beyond the ends go to the start or the end, and an
// unknown duration seeks nowhere.
void VideoViewerScreen::seekAt(double x)
{
    VideoPlayer *player = m_session->player();
    if (!player || player->duration() <= 0)
        return;
    const QRectF bar = progressBar();
    const double f = std::clamp((x - bar.left()) / bar.width(), 0.0, 1.0);
    m_session->seek(std::llround(f * double(player->duration())));
}

void VideoViewerScreen::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_session->player() || m_session->error()
        || !body().contains(event->position()))
        return NavigatorPage::mousePressEvent(event);
    // The controls count as shown whenever the video is paused, as in `paintEvent`, so that what
    // is drawn is also what reacts.
    const bool controls = m_session->controlsVisible() || !m_session->isPlaying();
    if (controls && centreButton().contains(event->position())) {
        m_session->togglePlay();
    } else if (controls && progressBar().adjusted(0, -12, 0, 12).contains(event->position())) {
        m_dragging = true;
        seekAt(event->position().x());
    } else {
        m_session->tapVideo();
    }
}

void VideoViewerScreen::mouseMoveEvent(QMouseEvent *event)
{
    // A drag goes on while the left button is held, also outside the bar. The first move without
    // it ends the drag.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        seekAt(event->position().x());
    else
        m_dragging = false;
    NavigatorPage::mouseMoveEvent(event);
}

// Draws one of three states: loading, the error card, or the frame with its controls. The first
// two return early.
void VideoViewerScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    const QRectF b = body();
    QFont font = this->font();
    if (m_session->loading()) {
        const QRectF ring(b.center().x() - 20, b.center().y() - 40, 40, 40);
        p.setPen(QPen(QColor(255, 255, 255, 50), 3.5));
        p.drawEllipse(ring);
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        // Without a known percentage a quarter of the ring is drawn. Qt counts arcs in sixteenths
        // of a degree from three o'clock, so 90 * 16 starts at the top and the minus sign runs
        // clockwise: 0.75 gives -4320.
        const double fraction = m_session->downloadProgress().value_or(0.25);
        p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction * 360 * 16)));
        QString text = m_session->statusText();
        if (const auto progress = m_session->downloadProgress())
            text += QStringLiteral(" %1%").arg(std::lround(*progress * 100));
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 178));
        p.drawText(QRectF(36, ring.bottom() + 18, b.width() - 72, 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   text);
        return;
    }
    VideoPlayer *player = m_session->player();
    if (!player || m_session->error()) {
        const VelminaColors colors = VelminaColors::of(this);
        const QRectF card = errorCard();
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surface);
        p.drawRoundedRect(card, 20, 20);
        VelminaIcons::paint(p, QRectF(card.center().x() - 32, card.top() + 24, 64, 64), hugeIcon(0xF6D0), colors.accent);
        font.setPixelSize(16);
        p.setFont(font);
        p.setPen(colors.textMain);
        p.drawText(QRectF(card.left() + 24, card.top() + 24 + 64 + 16, card.width() - 48, 44),
                   Qt::AlignCenter | Qt::TextWordWrap,
                   m_session->error().value_or(l10n::tr(QStringLiteral("Не удалось открыть видео"))));
        return;
    }
    const QImage &frame = m_session->frame();
    if (!frame.isNull() && frame.height() > 0) {
        // The frame is fitted to the width first, then to the height if it is too tall. In a body
        // of 800 by 544 a 1920 by 1080 frame becomes 800 by 450, and a 1080 by 1920 one becomes
        // 306 by 544. Proportions outside 0.3 to 5 are drawn at that limit.
        const double aspect = std::clamp(double(frame.width()) / frame.height(), 0.3, 5.0);
        QSizeF size(b.width(), b.width() / aspect);
        if (size.height() > b.height())
            size = QSizeF(b.height() * aspect, b.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(b.center() - QPointF(size.width() / 2, size.height() / 2), size), frame);
    }
    const bool playing = m_session->isPlaying();
    if (!(m_session->controlsVisible() || !playing))
        return;
    const QRectF button = centreButton();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 115));
    p.drawEllipse(button);
    VelminaIcons::paint(p, QRectF(button.center() - QPointF(24, 24), QSizeF(48, 48)),
                        playing ? hugeIcon(0xF5EA) : hugeIcon(0xF5E8), Qt::white);
    // The shade is 76 high, which covers the bar and the times with 36 to spare above the bar. It
    // is darkest at the bottom edge and fades to nothing at its top.
    const QRectF panel(0, b.bottom() - 24 - 4 - 4 - 16 - 16 - 12, b.width(), 24 + 4 + 4 + 16 + 16 + 12);
    QLinearGradient shade(panel.bottomLeft(), panel.topLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 138));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(panel, shade);
    const QRectF bar = progressBar();
    const qint64 duration = player->duration();
    // An unknown duration leaves the bar empty instead of dividing by zero, and a position past
    // the end fills it without running over.
    const double played = duration > 0 ? std::clamp(double(player->position()) / double(duration), 0.0, 1.0) : 0.0;
    p.setBrush(QColor(255, 255, 255, 31));
    p.drawRoundedRect(bar, 2, 2);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * played, bar.height())), 2, 2);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 178));
    const QRectF times(bar.left(), bar.bottom() + 4, bar.width(), 16);
    p.drawText(times, Qt::AlignLeft | Qt::AlignVCenter, formatPlayerTime(player->position()));
    p.drawText(times, Qt::AlignRight | Qt::AlignVCenter, formatPlayerTime(duration));
}

} // namespace velmina
