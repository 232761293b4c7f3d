/*
 * Fetches a video attachment whole, writes it to a temporary file and plays it from there. Each
 * load is a detached coroutine whose player and file belong to a shared Load until the page takes
 * them over at the end; a load that fails or is overtaken deletes both. m_generation tells a load
 * whether it is still the page's latest, and is checked after every wait, since the page may be
 * gone or loading anew by then. showState picks one of three stacked panels from m_player and
 * m_error, and the player's signals keep the controls current through showTime.
 */
#include "ui/posts/post_video_screen.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "platform/video_player.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_indoor.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

// An empty path must stop here, because QDir would take it for the current directory. Files are
// matched by name alone, so one that a page is playing now would be removed as well.
void removeLeftoverPostVideos(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    const QStringList leftovers = dir.entryList({QString::fromLatin1(PostVideoScreen::kFilePrefix) + QStringLiteral("*.mp4")},
                                                QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers)
        dir.remove(name);
}

// One load's player and file until the page takes them; its `ready` ends
// the wait for the player when the player answers or the load is dropped.
struct PostVideoScreen::Load {
    std::unique_ptr<VideoPlayer> player;
    QString file;
    // An empty text means the player is ready or the load was dropped; any other text is the
    // reason it failed. The waiting load resumes on a later turn, so it does not delete the player
    // from within that player's own signal.
    Completion<QString> ready{CompletionResume::NextTurn};
    // The frame the player shows first, which comes before the page takes it.
    QImage firstFrame;
    // Deletes what this load made; the page took nothing of it.
    void discard()
    {
        // The player goes first, as it may hold the file open and some systems refuse to remove an
        // open file.
        player.reset();
        if (!file.isEmpty())
            QFile::remove(file);
        // Forgetting the name makes a second call harmless.
        file.clear();
    }
};

PostVideoScreen::PostVideoScreen(const PostsApi &api, Json media, const PostsDeps &deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_media(std::move(media))
    , m_deps(deps)
{
    setObjectName(QStringLiteral("PostVideoScreen"));
    // Indoors: the winter snow fades out over the video.
    new WinterIndoor(this);
    auto *holder = new QWidget;
    // The panels are added in the order waiting, failed, playing; showState selects them by the
    // indexes 0, 1 and 2.
    m_body = new QStackedLayout(holder);

    auto *waiting = new QWidget;
    auto *waitingBox = new QVBoxLayout(waiting);
    m_spinner = new VelminaSpinner(32, 2.5);
    waitingBox->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_body->addWidget(waiting);

    auto *failed = new QWidget;
    auto *failedBox = new QVBoxLayout(failed);
    m_retry = makePostsTextButton(QString(), [this] { load(); });
    m_retry->setObjectName(QStringLiteral("PostVideoRetry"));
    failedBox->addWidget(m_retry, 0, Qt::AlignCenter);
    m_body->addWidget(failed);

    auto *playing = new QWidget;
    auto *playingBox = new QVBoxLayout(playing);
    playingBox->setContentsMargins(16, 16, 16, 16);
    m_frame = new QLabel;
    m_frame->setAlignment(Qt::AlignCenter);
    // The small minimum and the ignored width keep the pixmap's size from dictating the label's,
    // so the page can shrink again after a large frame.
    m_frame->setMinimumSize(1, 1);
    m_frame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    playingBox->addWidget(m_frame, 1);
    m_seek = new QSlider(Qt::Horizontal);
    m_seek->setObjectName(QStringLiteral("PostVideoSeek"));
    playingBox->addWidget(m_seek);
    auto *controls = new QHBoxLayout;
    m_play = new PlaybackGlyphButton(PlaybackGlyph::play, 44, 28);
    m_play->setObjectName(QStringLiteral("PostVideoPlay"));
    controls->addWidget(m_play);
    m_time = bodyTextLabel(QString(), 13, 500, true);
    controls->addWidget(m_time);
    controls->addStretch(1);
    playingBox->addLayout(controls);
    m_body->addWidget(playing);

    // Only asks the player; the glyph changes when the player reports playingChanged.
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
    });
    // sliderMoved comes only from the person's drag, so the setValue in showTime does not cause a
    // seek.
    connect(m_seek, &QSlider::sliderMoved, this, [this](int ms) {
        if (m_player)
            m_player->seek(ms);
    });
    if (m_deps.lifecycle)
        connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, [this] { onLifecycle(); });

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(makeSecondaryScreenAppBar(title(), {}, makePageBackButton(this), this), holder));
    // Last, since it calls showState at once and that needs the panels and buttons made above.
    load();
}

PostVideoScreen::~PostVideoScreen()
{
    // Makes a load still fetching or writing see at its next check that it was dropped.
    ++m_generation;
    if (m_pending) {
        // The load waiting for its player ends on a later turn and deletes
        // what it made; its player goes now.
        m_pending->ready.complete(QString());
        m_pending.reset();
    }
    // m_file is set together with m_player, so a page without a player has no file to remove.
    if (m_player) {
        m_player.reset();
        QFile::remove(m_file);
    }
}

QString PostVideoScreen::title() const
{
    const QString name = readText(m_media, {"name"});
    return name.isEmpty() ? QStringLiteral("Видео") : name;
}

// Starts a load and overtakes the one before it: if load 1 is still waiting when load 2 starts, it
// wakes, finds 1 unequal to 2 and discards what it made.
void PostVideoScreen::load()
{
    const int number = ++m_generation;
    if (m_pending) {
        m_pending->ready.complete(QString());
        m_pending.reset();
    }
    // Cleared before showState, which would otherwise go on showing the failure instead of the
    // spinner.
    m_error.reset();
    showState();
    auto pending = std::make_shared<Load>();
    m_pending = pending;
    // The lambda captures nothing: the closure is a temporary that is gone after this statement,
    // while parameters are copied into the coroutine's frame and live as long as it does.
    spawnDetached([](QPointer<PostVideoScreen> self, PostsApi api, QString id, QString folder, PostsDeps deps, int number,
                     std::shared_ptr<Load> load) -> QCoro::Task<> {
        const auto current = [&] { return self && self->m_generation == number; };
        std::optional<QString> failure;
        try {
            const QByteArray bytes = co_await api.mediaBytes(id);
            if (!current())
                co_return;
            // The random part keeps two loads from sharing a file; the prefix lets
            // removeLeftoverPostVideos find one left behind when the program ended early.
            const QString file = QDir(folder).filePath(QString::fromLatin1(kFilePrefix)
                                                       + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                       + QStringLiteral(".mp4"));
            // Up to 64 MiB: written on a worker, the window going on. A name
            // of our own, never a file that is already there; a failed
            // write leaves none.
            auto writing = runOnWorker<bool>([file, bytes] {
                QFile out(file);
                if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                    return false;
                // QFile buffers its writes, so a full disk may show only at the flush; both must
                // succeed.
                const bool whole = out.write(bytes) == bytes.size() && out.flush();
                out.close();
                if (!whole)
                    QFile::remove(file);
                return whole;
            });
            const bool written = co_await std::move(writing);
            // Recorded before the check below, so that a dropped load can delete the file just
            // written.
            if (written)
                load->file = file;
            if (!current()) {
                load->discard();
                co_return;
            }
            if (!written)
                throw PostsError(PostsError::Kind::state, l10n::tr(QStringLiteral("Не удалось сохранить видео")));
            load->player = deps.makePlayer ? deps.makePlayer() : makeVideoPlayer();
            VideoPlayer *player = load->player.get();
            const auto ready = load->ready.completer();
            QObject::connect(player, &VideoPlayer::durationChanged, player, [ready](qint64) { ready(QString()); });
            QObject::connect(player, &VideoPlayer::failed, player, [ready](const QString &reason) {
                // An empty reason gets a text of its own, because an empty answer would read as
                // success.
                ready(reason.isEmpty() ? l10n::tr(QStringLiteral("Не удалось открыть видео")) : reason);
            });
            // The player outlives the load once the page takes it over, and
            // goes on sending frames: the load is only kept while it lasts.
            QObject::connect(player, &VideoPlayer::frameReady, player,
                             [kept = std::weak_ptr<Load>(load)](const QImage &frame) {
                                 const std::shared_ptr<Load> still = kept.lock();
                                 // Only the first frame is kept; later ones, still before the
                                 // takeover, are ignored.
                                 if (still && still->firstFrame.isNull())
                                     still->firstFrame = frame;
                             });
            // After the connects, so that an answer given at once is not missed.
            player->setSource(load->file);
            const QString refused = co_await load->ready.wait();
            // Asked before the answer is looked at: a dropped load is woken with the same empty
            // text as a ready one.
            if (!current()) {
                load->discard();
                co_return;
            }
            if (!refused.isEmpty())
                throw PostsError(PostsError::Kind::state, refused);
        } catch (...) {
            failure = postsErrorText(std::current_exception());
        }
        // An overtaken load cleans up even when it failed, but its error is not shown, as the page
        // already belongs to a newer load.
        if (failure || !current()) {
            load->discard();
            if (failure && current()) {
                self->m_pending.reset();
                self->m_error = failure;
                self->showState();
            }
            co_return;
        }
        self->m_pending.reset();
        self->m_player = std::move(load->player);
        // Leaves the load without a file name; from here the page owns the file, and its
        // destructor deletes it.
        self->m_file = std::exchange(load->file, QString());
        VideoPlayer *player = self->m_player.get();
        // No wait lies between the last check and here, so the page still exists. The connections
        // below use it as their context and end with it, which makes the plain pointer enough.
        PostVideoScreen *page = self.data();
        const auto show = [page](const QImage &frame) {
            page->m_frame->setPixmap(QPixmap::fromImage(frame.scaled(page->m_frame->size(), Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation)));
        };
        QObject::connect(player, &VideoPlayer::frameReady, page, show);
        QObject::connect(player, &VideoPlayer::positionChanged, page, [page] { page->showTime(); });
        QObject::connect(player, &VideoPlayer::durationChanged, page, [page] { page->showTime(); });
        QObject::connect(player, &VideoPlayer::playingChanged, page, [page] { page->showTime(); });
        // The playing panel comes up first, then the kept frame is drawn, since the page was not
        // yet connected when that frame was sent.
        page->showState();
        if (!load->firstFrame.isNull())
            show(load->firstFrame);
    }(this, m_api, idToString(field(m_media, "id")), m_api.appState().paths().tempDir(), m_deps, number, pending));
}

// Pauses whenever the app is not resumed and does not start again by itself on return.
void PostVideoScreen::onLifecycle()
{
    if (m_player && m_deps.lifecycle && !m_deps.lifecycle->isResumed())
        m_player->pause();
}

// A player wins over an error; with neither, a load is running and the spinner shows.
void PostVideoScreen::showState()
{
    if (m_player) {
        m_body->setCurrentIndex(2);
        showTime();
    } else if (m_error) {
        m_retry->setText(l10n::trFormat(QStringLiteral("{0} · Повторить"), {*m_error}));
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(0);
    }
}

void PostVideoScreen::showTime()
{
    if (!m_player)
        return;
    const bool playing = m_player->isPlaying();
    m_play->setGlyph(playing ? PlaybackGlyph::pause : PlaybackGlyph::play);
    m_play->setToolTip(playing ? l10n::tr(QStringLiteral("Пауза")) : l10n::tr(QStringLiteral("Воспроизвести")));
    m_play->setAccessibleName(m_play->toolTip());
    // Milliseconds, as the seek handler expects. The range is set before the value because a
    // slider clamps to its range: with the default end of 99, a position of 5000 would be cut to
    // 99.
    m_seek->setRange(0, static_cast<int>(m_player->duration()));
    // While the person holds the handle, playback must not pull it away.
    if (!m_seek->isSliderDown())
        m_seek->setValue(static_cast<int>(m_player->position()));
    // Whole seconds, rounded down: 61999 ms reads as 61.
    m_time->setText(l10n::trFormat(QStringLiteral("{0} / {1} сек."), {m_player->position() / 1000, m_player->duration() / 1000}));
}

} // namespace velmina
