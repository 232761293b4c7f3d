/*
 * Shows who is on stage: a scrolling grid of video tiles when a video or screen broadcast has
 * feeds, otherwise a single card for the host. Changes of the service and of the app state lead to
 * refresh, which takes a snapshot and compares it with the last one. An unchanged snapshot does
 * nothing, a change of speakers alone updates the frames, and the rest rebuilds the widgets and
 * places them. Each entry is a tile or card inside a frame that draws the speaking border, and
 * three lists hold the entries, their ids and their names by the same index.
 */
#include "ui/broadcasts/broadcast_stage.h"

#include "config/performance_settings.h"
#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/calls/call_video_surface.h"
#include "ui/glass/clock_tween.h"
#include "ui/glass/motion_loop.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// The service's feeds, where its media give them; nobody is marked as
// speaking by anything the media hear, so the set stays empty.
template <typename Service>
BroadcastStageSnapshot stageSnapshotOf(const Service &service)
{
    // This has to stay a template: only there does if constexpr drop the branch for a list the
    // service lacks; in a plain function the missing call would not compile.
    BroadcastStageSnapshot snapshot;
    if constexpr (requires { service.videoFeeds(); }) {
        for (const auto &feed : service.videoFeeds()) {
            // A feed may come without a renderer; it still gets an entry, with a null stream, and
            // so a tile.
            VideoRenderer *renderer = feed.renderer;
            snapshot.feeds.push_back({feed.id, renderer, renderer ? renderer->source() : MediaStreamPtr(), feed.isLocal});
        }
    }
    if constexpr (requires { service.activeSpeakers(); })
        snapshot.speaking = service.activeSpeakers();
    return snapshot;
}

} // namespace

BroadcastStageSnapshot broadcastStageUiSnapshot(const ChannelBroadcastService &service)
{
    return stageSnapshotOf(service);
}

BroadcastStageGrid broadcastStageGrid(int feeds, double width)
{
    constexpr double gap = 8;
    const double usable = std::max(0.0, width - 2 * gap);
    BroadcastStageGrid grid;
    double aspect = 16.0 / 9.0;
    if (width >= 600) {
        // Rounding up adds a column rather than letting tiles grow far beyond 420 px. For a width
        // of 900 that is 884 / 428 = 2.07, so 3 columns, with tiles of (884 - 16) / 3 = 289.3 by
        // 162.8 px.
        grid.columns = std::max(1, int(std::ceil(usable / (420 + gap))));
    } else if (feeds == 1) {
        grid.columns = 1;
        aspect = 0.72;
    } else {
        // On a narrow stage of 390 px two feeds get tiles (374 - 8) / 2 = 183 px wide and 234.6 px
        // high, while a single feed gets 374 by 519.4 px.
        grid.columns = 2;
        aspect = 0.78;
    }
    const double tileWidth = std::max(0.0, (usable - gap * (grid.columns - 1)) / grid.columns);
    grid.tile = QSizeF(tileWidth, tileWidth / aspect);
    return grid;
}

ChannelBroadcastUser broadcastStageParticipant(const ChannelBroadcast &broadcast,
                                               const std::vector<ChannelBroadcastUser> &viewers, const QString &id)
{
    // The host is tried first, then the speakers, then the viewers, so a person found in more than
    // one list is shown with the data of the first match.
    if (id == broadcast.hostId)
        return broadcast.host;
    for (const auto &speaker : broadcast.speakers) {
        if (speaker.userId == id)
            return speaker.user;
    }
    for (const auto &viewer : viewers) {
        if (viewer.id == id)
            return viewer;
    }
    // If no list knows the id, the result keeps it and adds a neutral name with no avatar, so the
    // feed still gets a labelled tile.
    return {id, l10n::tr(QStringLiteral("Участник")), std::nullopt};
}

SpeakingFrameLook speakingFrameLook(bool speaking, double v, bool fullEffects)
{
    if (!speaking)
        return {};
    // The formulas are meant for 0 to 1. At v = 0.5 the intensity is 0.55 + 0.225 = 0.775, and
    // with full effects the glow's opacity is 0.18 × 0.775 = 0.14 and its blur 14 + 4 = 18.
    v = std::clamp(v, 0.0, 1.0);
    SpeakingFrameLook look;
    look.intensity = 0.55 + 0.45 * v;
    look.padding = 2.5;
    look.borderWidth = 2;
    look.glow = fullEffects;
    look.glowOpacity = fullEffects ? 0.18 * look.intensity : 0;
    look.glowBlur = fullEffects ? 14 + 8 * v : 0;
    return look;
}

bool speakingFramePulses(bool speaking, bool animationsDisabled, bool effectsAllowed)
{
    return speaking && !animationsDisabled && effectsAllowed;
}

namespace {

// The same gap as in broadcastStageGrid, which keeps its own constant; both have to change
// together, or the tiles' widths and their positions no longer fit.
constexpr double kStageGap = 8;

// Asks the helper to shorten a sample second: a zero result means that motion is reduced for this
// widget.
bool reducedMotionAt(const QWidget *widget)
{
    return reducedMotionDuration(widget, 1s) == Duration::zero();
}

// The frame around a tile or the host card: a border and, with full
// effects, a glow in the accent colour while that person speaks; pulsing
// where motion is allowed, steady where it is not.
class SpeakingFrame final : public QWidget {
public:
    SpeakingFrame(QWidget *child, bool speaking, double radius, Clock &clock, PerformanceSettings *performance,
                  QWidget *parent)
        : QWidget(parent)
        , m_child(child)
        , m_speaking(speaking)
        , m_radius(radius)
        , m_performance(performance)
        , m_pulse(new MotionLoop(this, clock, performance, BroadcastStage::kPulseHalf))
        , m_presence(new ClockTween(clock, speaking ? 1 : 0, QEasingCurve::OutCubic, this))
    {
        // The frame becomes the parent of the tile or card and so deletes it with itself.
        child->setParent(this);
        m_pulse->setReverse(true);
        connect(m_pulse, &MotionLoop::valueChanged, this, [this] { applyLook(); });
        connect(m_presence, &ClockTween::valueChanged, this, [this] { applyLook(); });
        if (performance)
            connect(performance, &PerformanceSettings::changed, this, [this] { syncPulse(); });
        // The presence was created at its end value, so a frame built for someone who already
        // speaks shows the border at once, with no fade; only the pulse still has to be started.
        syncPulse();
    }

    bool speaking() const { return m_speaking; }
    bool pulsing() const { return m_pulse->isRunning(); }
    SpeakingFrameLook look() const
    {
        const bool full = m_performance && m_performance->fullEffects();
        // The look is asked for as if speaking even when the person has stopped; the presence then
        // scales it down, so the border can fade out. Halfway, at 0.5, the 2 px border is 1 px and
        // the 2.5 px padding 1.25 px.
        SpeakingFrameLook look = speakingFrameLook(true, pulseValue(), full);
        const double s = m_presence->value();
        look.intensity *= s;
        look.padding *= s;
        look.borderWidth *= s;
        look.glowOpacity *= s;
        look.glow = look.glow && s > 0;
        return look;
    }

    // A new build with another speaking state: the look follows in 160 ms
    // (at once with reduced motion) and the pulse starts or stops.
    void setSpeaking(bool speaking)
    {
        // An unchanged state returns early, so a repeated refresh does not restart the fade or the
        // pulse.
        if (speaking == m_speaking)
            return;
        m_speaking = speaking;
        m_presence->animateTo(speaking ? 1 : 0, reducedMotionDuration(this, BroadcastStage::kLookChange));
        syncPulse();
    }

protected:
    void resizeEvent(QResizeEvent *) override { applyLook(); }
    // Reduced motion is read from the widget, whose place in the tree may not have been final in
    // the constructor, so it is asked again when the frame is shown.
    void showEvent(QShowEvent *) override { syncPulse(); }

    void paintEvent(QPaintEvent *) override
    {
        const SpeakingFrameLook now = look();
        if (now.borderWidth <= 0 || now.intensity <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor accent = VelminaColors::of(this).accent;
        accent.setAlphaF(float(std::clamp(now.intensity, 0.0, 1.0)));
        QPen pen(accent, now.borderWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path; an inset of half the border keeps the outer half from
        // being cut off at the widget's edge.
        const double inset = now.borderWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    }

private:
    double pulseValue() const
    {
        // With the pulse stopped the look holds still: at its strongest for a speaker, at its
        // weakest while fading out.
        if (m_pulse->isRunning())
            return m_pulse->value();
        return m_speaking ? 1 : 0;
    }

    void syncPulse()
    {
        const bool effects = !m_performance || m_performance->effectsEnabled();
        m_pulse->setEnabled(speakingFramePulses(m_speaking, reducedMotionAt(this), effects));
        applyLook();
    }

    void applyLook()
    {
        const SpeakingFrameLook now = look();
        // Padding is rounded to whole pixels, so 2.5 becomes 3 on each side; layoutEntries adds 6
        // to the card's size for it.
        const int pad = int(std::lround(now.padding));
        m_child->setGeometry(rect().adjusted(pad, pad, -pad, -pad));
        if (now.glow && now.glowOpacity > 0) {
            // The effect is created once and then only changed, as this runs on each step of the
            // pulse.
            auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
            if (!glow) {
                glow = new QGraphicsDropShadowEffect(this);
                glow->setOffset(0, 0);
                setGraphicsEffect(glow);
            }
            QColor accent = VelminaColors::of(this).accent;
            accent.setAlphaF(float(now.glowOpacity));
            glow->setColor(accent);
            glow->setBlurRadius(now.glowBlur);
        } else if (graphicsEffect()) {
            // Installing null deletes the old effect, so a frame without a glow is not drawn
            // through one.
            setGraphicsEffect(nullptr);
        }
        update();
    }

    QWidget *m_child;
    bool m_speaking;
    double m_radius;
    PerformanceSettings *m_performance;
    MotionLoop *m_pulse;
    ClockTween *m_presence;
};

// The name badge of a tile: a pill with the avatar circle and the name.
class StageNameBadge final : public QWidget {
public:
    StageNameBadge(QString name, std::optional<QString> avatarUrl, PictureSource *pictures, QWidget *parent)
        : QWidget(parent)
        , m_name(std::move(name))
        , m_avatarUrl(std::move(avatarUrl))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        watchPictureSource(*this, m_pictures, pictures);
    }

    QFont nameFont() const
    {
        QFont font = this->font();
        font.setPixelSize(int(std::lround(12 * textScaleOf(this))));
        font.setBold(true);
        return font;
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(nameFont());
        // The name may take 132 px, so the badge is at most 4 + 22 + 6 + 132 + 10 = 174 px wide;
        // paintEvent uses the same numbers and has to change with them.
        const int nameWidth = std::min(132, metrics.horizontalAdvance(m_name) + 2);
        return {4 + 22 + 6 + nameWidth + 10, std::max(30, metrics.height() + 8)};
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // The tile places the badge again for its new width.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            updateGeometry();
    }

    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        QColor fill = colors.surface;
        fill.setAlphaF(0.82f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);

        const QRectF avatar(4, (area.height() - 22) / 2, 22, 22);
        const QString trimmed = m_name.trimmed();
        if (m_avatarUrl && !m_avatarUrl->trimmed().isEmpty()) {
            paintInitialsAvatar(painter, avatar, {trimmed, avatarBaseColorFor(this), m_avatarUrl}, m_pictures);
        } else {
            // The first character as it is, or "?" for a blank name.
            painter.setBrush(colors.accent);
            painter.drawEllipse(avatar);
            QFont letterFont = font();
            letterFont.setPixelSize(int(std::lround(10 * textScaleOf(this))));
            letterFont.setBold(true);
            painter.setFont(letterFont);
            painter.setPen(colors.onPrimary());
            painter.drawText(avatar, Qt::AlignCenter, trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1));
        }
        painter.setFont(nameFont());
        painter.setPen(colors.textMain);
        const QRectF text(avatar.right() + 6, 0, std::min(132.0, area.width() - avatar.right() - 6 - 10),
                          area.height());
        const QString shown = QFontMetrics(nameFont()).elidedText(m_name, Qt::ElideRight, int(text.width()));
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

private:
    QString m_name;
    std::optional<QString> m_avatarUrl;
    QPointer<PictureSource> m_pictures;
};

// One feed's tile: the video on black, cover-fitted and clipped to 22 px
// corners, with the name badge at the bottom left.
class StageTile final : public QWidget {
public:
    StageTile(VideoRenderer *renderer, bool mirrored, Clock &clock, QString name, std::optional<QString> avatarUrl,
              PictureSource *pictures, QWidget *parent)
        : QWidget(parent)
    {
        m_video = new CallVideoSurface([renderer] { return renderer; }, mirrored, clock, 22, this);
        m_badge = new StageNameBadge(std::move(name), std::move(avatarUrl), pictures, this);
    }

    CallVideoSurface *video() const { return m_video; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *event) override
    {
        // The badge is in no layout, so its updateGeometry reaches the tile as a layout request,
        // and the tile has to place it by hand.
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

private:
    void place()
    {
        m_video->setGeometry(rect());
        // On a tile of 183 px the badge may take 163 px, which leaves 10 px on both sides; a tile
        // narrower than 20 px gives it a width of 0.
        const QSize badge = m_badge->sizeHint().boundedTo(QSize(std::max(0, width() - 20), height()));
        m_badge->setGeometry(10, height() - 10 - badge.height(), badge.width(), badge.height());
    }

    CallVideoSurface *m_video;
    StageNameBadge *m_badge;
};

// The host's card of an audio broadcast, or while there is no feed.
class StageHostCard final : public QWidget {
public:
    StageHostCard(const QString &name, const std::optional<QString> &avatarUrl, PictureSource *pictures,
                  QWidget *parent)
        : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(34, 28, 34, 28);
        column->setSpacing(0);
        column->setAlignment(Qt::AlignCenter);
        if (avatarUrl && !avatarUrl->trimmed().isEmpty()) {
            auto *avatar = new InitialsAvatar(name, 42, this);
            avatar->setImageUrl(avatarUrl);
            avatar->setPictureSource(pictures);
            column->addWidget(avatar, 0, Qt::AlignHCenter);
        } else {
            auto *icon = themedIconLabel(iconly(0xE95B), 72, [](const QWidget *w) { return VelminaColors::of(w).textSec; },
                                         this);
            column->addWidget(icon, 0, Qt::AlignHCenter);
        }
        column->addSpacing(18);
        auto *title = plainLabel(name, this);
        title->setObjectName(QStringLiteral("broadcast-host-name"));
        title->setAlignment(Qt::AlignHCenter);
        applyTextStyle(title, [](const QWidget *w) {
            TextStyle style;
            style.families = {displayFontFamilyOf(w)};
            style.fallbacks = themeOf(w).inputs.fallbackFamilies;
            style.size = 22;
            style.weight = 400;
            style.color = VelminaColors::of(w).textMain;
            return style;
        });
        column->addWidget(title);
        column->addSpacing(6);
        auto *live = plainLabel(l10n::tr(QStringLiteral("Трансляция в эфире")), this);
        live->setAlignment(Qt::AlignHCenter);
        applyTextStyle(live, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium;
            style.color = VelminaColors::of(w).textSec;
            return style;
        });
        column->addWidget(live);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = VelminaColors::of(this).raised();
        fill.setAlphaF(0.72f);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 32, 32);
    }
};

QString stageLabel(const QString &name, bool speaking, bool host)
{
    // Speaking wins over the role: a host who talks is announced as speaking, not as host.
    const QString state = speaking ? l10n::tr(QStringLiteral("говорит"))
                                   : (host ? l10n::tr(QStringLiteral("ведущий эфира"))
                                           : l10n::tr(QStringLiteral("на сцене")));
    return name + QStringLiteral(", ") + state;
}

} // namespace

BroadcastStage::BroadcastStage(AppState &state, ChannelBroadcastService &service, Clock &clock,
                               PerformanceSettings *performance, PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_service(service)
    , m_clock(clock)
    , m_performance(performance)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("broadcast-stage"));
    // A picture source passed in is only used; one made here is a child of the stage and is
    // deleted with it.
    if (!m_pictures) {
        m_pictures = new NetworkPictureSource(state.mediaImages(), state.paths(),
                                              [&state] { return state.mediaUrlContext(); }, this);
    }
    // Set before the first refresh, which reads it; the lambda keeps a reference to the service,
    // so the service has to outlive the stage.
    m_source = [&service] { return broadcastStageUiSnapshot(service); };
    connect(&service, &ChannelBroadcastService::changed, this, &BroadcastStage::refresh);
    connect(&state, &AppState::changed, this, &BroadcastStage::refresh);
    refresh();
}

BroadcastStage::~BroadcastStage() = default;

void BroadcastStage::setSnapshotSource(BroadcastStageSnapshotSource source)
{
    m_source = std::move(source);
    refresh();
}

void BroadcastStage::refresh()
{
    BroadcastStageSnapshot snapshot = m_source ? m_source() : BroadcastStageSnapshot{};
    const std::optional<ChannelBroadcast> &current = m_service.currentBroadcast();
    std::optional<ChannelBroadcast> broadcast;
    if (current) {
        // Only what the stage shows of the broadcast decides a rebuild.
        ChannelBroadcast shown;
        // The other fields keep their defaults in both copies, so the comparison below cannot see
        // a change in them.
        shown.id = current->id;
        shown.hostId = current->hostId;
        shown.host = current->host;
        shown.speakers = current->speakers;
        shown.mediaMode = current->mediaMode;
        broadcast = std::move(shown);
    }
    std::vector<ChannelBroadcastUser> viewers = m_service.viewerUsers();
    // m_built makes the first call build even if everything compares equal to the empty start
    // values; without it a stage with no broadcast would stay blank.
    if (m_built && snapshot.feeds == m_snapshot.feeds && broadcast == m_broadcast && viewers == m_viewers) {
        if (snapshot.speaking == m_snapshot.speaking)
            return;
        // Only who speaks changed: the frames follow, the videos stay.
        m_snapshot.speaking = std::move(snapshot.speaking);
        updateSpeaking();
        return;
    }
    m_snapshot = std::move(snapshot);
    m_broadcast = std::move(broadcast);
    m_viewers = std::move(viewers);
    m_built = true;
    rebuild();
}

void BroadcastStage::updateSpeaking()
{
    for (int i = 0; i < m_entries.size(); ++i) {
        // rebuild puts only SpeakingFrame objects into the list, which is what makes the
        // static_cast here and in the entry getters valid.
        auto *frame = static_cast<SpeakingFrame *>(m_entries[i]);
        const bool speaking = m_snapshot.speaking.contains(m_entryIds[i]);
        frame->setSpeaking(speaking);
        frame->setAccessibleName(stageLabel(m_entryNames[i], speaking, !m_grid));
    }
}

void BroadcastStage::rebuild()
{
    ++m_builds;
    if (m_gridArea) {
        // The old widgets are hidden at once but deleted later, from the event loop, so the stage
        // does not show old and new ones together. The scroll area takes its tiles along.
        m_gridArea->hide();
        m_gridArea->deleteLater();
        m_gridArea = nullptr;
    } else {
        for (QWidget *entry : std::as_const(m_entries)) {
            entry->hide();
            entry->deleteLater();
        }
    }
    // The three lists are cleared and filled together, since an index has to mean the same person
    // in all of them.
    m_entries.clear();
    m_entryIds.clear();
    m_entryNames.clear();

    const ChannelBroadcast broadcast = m_broadcast.value_or(ChannelBroadcast{});
    const bool videoMode = broadcast.mediaMode == QLatin1String("video");
    // A feed alone is not enough: an audio broadcast shows the card even while feeds exist, and a
    // video one shows it until the first feed arrives.
    m_grid = m_broadcast && !m_snapshot.feeds.empty()
        && (videoMode || broadcast.mediaMode == QLatin1String("screen"));
    ChatsState &chats = m_state.chats();

    if (m_grid) {
        auto *scroll = new QScrollArea(this);
        m_gridArea = scroll;
        scroll->setObjectName(QStringLiteral("broadcast-stage-grid"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(false);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The stage shows what the screen lays under it.
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        auto *body = new QWidget;
        scroll->setWidget(body);
        body->setAutoFillBackground(false);
        for (const auto &feed : m_snapshot.feeds) {
            const ChannelBroadcastUser who = broadcastStageParticipant(broadcast, m_viewers, feed.id);
            const QString name = chats.userDisplayName(feed.id, who.name);
            const std::optional<QString> avatar = chats.userAvatarUrl(feed.id, who.avatar);
            const bool speaking = m_snapshot.speaking.contains(feed.id);
            // Only the own feed in video mode is mirrored, so a shared screen keeps its text
            // readable. The parent is null because the frame adopts the tile next.
            auto *tile = new StageTile(feed.renderer, feed.local && videoMode, m_clock, name, avatar, m_pictures,
                                       nullptr);
            auto *frame = new SpeakingFrame(tile, speaking, 24, m_clock, m_performance, body);
            frame->setObjectName(QStringLiteral("broadcast-stage-tile"));
            frame->setAccessibleName(stageLabel(name, speaking, false));
            m_entries.append(frame);
            m_entryIds.append(feed.id);
            m_entryNames.append(name);
        }
        scroll->show();
    } else {
        const ChannelBroadcastUser &host = broadcast.host;
        // The host record may be empty, so hostId fills in; with no broadcast both are empty and
        // the card is still built.
        const QString id = host.id.isEmpty() ? broadcast.hostId : host.id;
        const QString name = chats.userDisplayName(id, host.name);
        const std::optional<QString> avatar = chats.userAvatarUrl(id, host.avatar);
        const bool speaking = m_snapshot.speaking.contains(id);
        auto *card = new StageHostCard(name, avatar, m_pictures, nullptr);
        auto *frame = new SpeakingFrame(card, speaking, 34, m_clock, m_performance, this);
        frame->setObjectName(QStringLiteral("broadcast-host-card"));
        frame->setAccessibleName(stageLabel(name, speaking, true));
        m_entries.append(frame);
        m_entryIds.append(id);
        m_entryNames.append(name);
        frame->show();
    }
    layoutEntries();
}

void BroadcastStage::layoutEntries()
{
    if (m_entries.isEmpty())
        return;
    if (!m_grid) {
        QWidget *frame = m_entries.first();
        auto *card = frame->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        const QSize hint = card ? card->sizeHint() : QSize(260, 220);
        // For a stage 390 px wide and a card hint of 200, the frame is max(206, 260) = 260 px wide
        // and starts at (390 - 260) / 2 = 65. The 32 keep 16 px free on each side when the stage
        // is the limit.
        const int w = std::min(width() - 32, std::max(hint.width() + 6, 260));
        const int h = std::min(height() - 32, hint.height() + 6);
        frame->setGeometry((width() - w) / 2, (height() - h) / 2, std::max(0, w), std::max(0, h));
        return;
    }
    auto *scroll = static_cast<QScrollArea *>(m_gridArea);
    if (!scroll)
        return;
    scroll->setGeometry(rect());
    const int count = int(m_entries.size());
    const auto gridHeight = [count](const BroadcastStageGrid &grid) {
        // Integer division rounded up: 5 tiles in 2 columns need (5 + 1) / 2 = 3 rows.
        const int rows = (count + grid.columns - 1) / grid.columns;
        return kStageGap * 2 + rows * grid.tile.height() + (rows - 1) * kStageGap;
    };
    // The columns follow the stage's width; a scroll bar, when the tiles
    // need one, takes its width from them.
    BroadcastStageGrid grid = broadcastStageGrid(count, width());
    double bodyWidth = width();
    // The check of the tile's height also keeps the aspect below from being divided by zero on a
    // stage with no width.
    if (gridHeight(grid) > height() && grid.tile.height() > 0) {
        bodyWidth = std::max(0, width() - scroll->verticalScrollBar()->sizeHint().width());
        const double aspect = grid.tile.width() / grid.tile.height();
        // The number of columns stays and the tiles shrink in proportion. With 390 px, 2 columns
        // and a bar of, say, 10 px, a tile goes from 183 to (380 - 24) / 2 = 178 px; the gaps are
        // those between the tiles plus the two outer ones.
        const double tileWidth = std::max(0.0, (bodyWidth - kStageGap * (grid.columns + 1)) / grid.columns);
        grid.tile = QSizeF(tileWidth, tileWidth / aspect);
    }
    scroll->widget()->resize(int(bodyWidth), int(std::ceil(gridHeight(grid))));
    for (int i = 0; i < m_entries.size(); ++i) {
        // The tile with index 3 in 2 columns goes to row 1, column 1; at 183 px wide its left edge
        // is 8 + 191 = 199.
        const int row = i / grid.columns;
        const int column = i % grid.columns;
        const QPointF at(kStageGap + column * (grid.tile.width() + kStageGap),
                         kStageGap + row * (grid.tile.height() + kStageGap));
        m_entries[i]->setGeometry(QRectF(at, grid.tile).toRect());
        m_entries[i]->show();
    }
}

void BroadcastStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutEntries();
}

QList<QWidget *> BroadcastStage::entries() const { return m_entries; }

bool BroadcastStage::entryMirrored(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return false;
    // The search goes down through frame and tile; the host card has no video surface and so
    // counts as not mirrored.
    auto *surface = m_entries[index]->findChild<CallVideoSurface *>();
    return surface && surface->mirrored();
}

bool BroadcastStage::entryPulsing(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return false;
    return static_cast<SpeakingFrame *>(m_entries[index])->pulsing();
}

SpeakingFrameLook BroadcastStage::entryLook(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return {};
    return static_cast<SpeakingFrame *>(m_entries[index])->look();
}

} // namespace velmina
