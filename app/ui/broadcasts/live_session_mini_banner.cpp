/*
 * Puts a small bar over the root view that leads back to a running broadcast or group call, or
 * offers the open chat's one. Two content functions turn the services' state into what a bar
 * shows, or into nothing when no bar belongs there. The overlay calls the one for its kind on each
 * service change, keeps the result for a later tap, and hands the texts to the bar. Placement is a
 * separate path: a resize, header offset or bottom reserve change recomputes the target rectangle,
 * and a clock-driven timer slides a visible bar towards it.
 */
#include "ui/broadcasts/live_session_mini_banner.h"

#include "l10n/plural.h"
#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "services/channel_broadcast_service.h"
#include "services/group_call_service.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/live_session_mini_banner_placement.h"
#include "ui/layout/navigator.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kTwoPaneWidth = 360;
constexpr double kTwoPaneMargin = 20;
constexpr double kOnePaneSide = 12;
// About 15 ticks fit into the 240 ms move. The tick sets only how often the bar is redrawn on its
// way; its position is worked out from the clock, so a late tick skips ahead and does not lengthen
// the move.
constexpr auto kMoveTick = std::chrono::milliseconds(16);

// The glyphs of the chat header's broadcast and group call actions.
VelminaIcon bannerBroadcastIcon() { return hugeIcon(0xF7A8); }
VelminaIcon bannerGroupCallIcon() { return hugeIcon(0xF7A9); }

// Keeps the family and style of the widget's font but sizes it in pixels, because the bar around
// the text has a fixed height of 52.
QFont bannerFont(const QFont &base, int px, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

// Mixes position and size separately, so the bar can change width while it travels: from 376 to
// 360 wide, t = 0.5 gives 368. At t = 0 the result is `from`, at t = 1 it is `to`.
QRectF between(const QRectF &from, const QRectF &to, double t)
{
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(mix(from.left(), to.left()), mix(from.top(), to.top()), mix(from.width(), to.width()),
                  mix(from.height(), to.height()));
}

// The bar's content over its glass: the preview or the icon, the two
// lines and the action's pill.
class MiniBannerContent final : public QWidget {
public:
    // Holds no copy of the look: each paint reads it from the banner, so the banner has to call
    // update() here after changing it. The banner is also the parent, which keeps the pointer
    // valid for this widget's lifetime.
    MiniBannerContent(LiveSessionMiniBanner *banner)
        : QWidget(banner)
        , m_banner(banner)
    {
        // Presses have to reach the banner beneath, which alone decides what counts as a tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LiveSessionMiniBanner::Look &look = m_banner->look();
        const VelminaColors &colors = VelminaColors::of(this);
        const bool broadcast = m_banner->kind() == LiveSessionMiniBanner::Kind::broadcast;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double h = height();
        double x = 10;

        // The preview is asked for a frame on each paint. A null frame falls back to the icon, the
        // same as having no preview at all.
        const QImage frame = look.preview ? look.preview() : QImage();
        if (!frame.isNull()) {
            const QRectF box(x, (h - 36) / 2, 40, 36);
            QPainterPath clip;
            clip.addRoundedRect(box, 8, 8);
            painter.save();
            painter.setClipPath(clip);
            painter.fillRect(box, Qt::black);
            // Cover: the frame fills the box, its overflow cut.
            const QSizeF scaled = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // A 1280 by 720 frame becomes 64 by 36 in the 40 by 36 box, so 12 px on the left and
            // on the right fall to the clip.
            painter.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), frame);
            painter.restore();
            x = box.right() + 10;
        } else {
            // The text's left edge depends on what stands before it: 12 + 30 + 10 = 52 after the
            // icon, 10 + 40 + 10 = 60 after a preview.
            const QRectF box(x + 2, (h - 30) / 2, 30, 30);
            const QColor tint = broadcast ? colors.danger() : colors.success();
            QColor disc = tint;
            disc.setAlphaF(0.16);
            painter.setPen(Qt::NoPen);
            painter.setBrush(disc);
            painter.drawEllipse(box);
            VelminaIcons::paint(painter, box.adjusted(6, 6, -6, -6), broadcast ? bannerBroadcastIcon() : bannerGroupCallIcon(),
                                tint);
            x = box.right() + 10;
        }

        const QFont pillFont = bannerFont(font(), 12, QFont::DemiBold);
        const QFontMetricsF pillMetrics(pillFont);
        // The pill is measured before the two lines because it is never shortened: its label gets
        // 12 px on each side, and title and subtitle share what is left.
        const double pillWidth = std::ceil(pillMetrics.horizontalAdvance(look.actionLabel)) + 24;
        const QRectF pill(width() - 10 - pillWidth, (h - 28) / 2, pillWidth, 28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.accent);
        painter.drawRoundedRect(pill, 14, 14);
        painter.setFont(pillFont);
        painter.setPen(colors.onPrimary());
        painter.drawText(pill, Qt::AlignCenter, look.actionLabel);

        // A long label in a narrow window can leave less than nothing; the floor of 0 keeps the
        // width passed to the eliding and the text rectangles from going negative.
        const double textWidth = std::max(0.0, pill.left() - 10 - x);
        const QFont titleFont = bannerFont(font(), 14, QFont::Bold);
        const QFont lineFont = bannerFont(font(), 12, QFont::Normal);
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double lineHeight = QFontMetricsF(lineFont).height();
        const double top = (h - titleHeight - lineHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(colors.textMain);
        painter.drawText(QRectF(x, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(titleFont).elidedText(look.title, Qt::ElideRight, textWidth));
        painter.setFont(lineFont);
        painter.setPen(colors.textSec);
        painter.drawText(QRectF(x, top + titleHeight, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(lineFont).elidedText(look.subtitle, Qt::ElideRight, textWidth));
    }

private:
    LiveSessionMiniBanner *m_banner;
};

} // namespace

// The order of the branches is the rule. A joined broadcast wins even during a group call; being
// in a call only suppresses the offer to enter the open chat's broadcast. Whatever was found must
// still be live in the end.
std::optional<ChannelBroadcastMiniBannerContent> broadcastMiniBannerContent(const ChannelBroadcastService &broadcasts,
                                                                            const GroupCallService &calls,
                                                                            const std::optional<QString> &openChatId)
{
    ChannelBroadcastMiniBannerContent out;
    std::optional<ChannelBroadcast> broadcast;
    if (broadcasts.joined()) {
        broadcast = broadcasts.currentBroadcast();
        // The count inside the broadcast record is replaced by the one the service keeps for the
        // joined session. Joined without a current broadcast falls through to the check below and
        // yields no banner.
        if (broadcast)
            broadcast->viewerCount = broadcasts.currentViewerCount();
        out.actionLabel = l10n::tr(QStringLiteral("Вернуться"));
    } else if (calls.isRoomConnected()) {
        return std::nullopt;
    } else {
        broadcast = broadcasts.liveBroadcastForChat(openChatId.value_or(QString()));
        out.actionLabel = l10n::trAt(QStringLiteral("Войти"), "live banner");
    }
    if (broadcasts.screenVisible() || !broadcast || !broadcast->isLive())
        return std::nullopt;
    out.broadcast = *broadcast;
    // No feed is handed to the banner yet: the service keeps no renderers
    // of the speakers' video, so every banner shows the icon.
    return out;
}

// Mirrors the broadcast's rule with the roles exchanged: a connected room comes first, and a
// joined broadcast suppresses only the offer to enter the open chat's call.
std::optional<GroupCallMiniBannerContent> groupCallMiniBannerContent(
    const ChannelBroadcastService &broadcasts, const GroupCallService &calls, const std::optional<QString> &openChatId,
    const std::function<std::optional<QString>(const QString &chatId)> &chatTitle)
{
    GroupCallMiniBannerContent out;
    std::optional<Json> call;
    if (calls.isRoomConnected()) {
        call = calls.currentCall();
        out.actionLabel = l10n::tr(QStringLiteral("Вернуться"));
        out.participantCount = calls.participants().size();
    } else if (!broadcasts.joined()) {
        call = calls.activeCallForChat(openChatId.value_or(QString()));
        out.actionLabel = l10n::trAt(QStringLiteral("Войти"), "live banner");
        // Outside the room there is no participant list of our own, so the count comes from the
        // call's record; a record without the array counts as 0.
        if (call) {
            const Json *people = readArray(*call, {"participants"});
            out.participantCount = people ? qint64(people->size()) : 0;
        }
    } else {
        return std::nullopt;
    }
    if (calls.screenVisible() || !call || readText(*call, {"status"}) != QLatin1String("active"))
        return std::nullopt;
    // The chat is taken from the call and not from the open chat, since the user may be in a call
    // that belongs to another chat. Both ids are needed to open the call on a tap, so one that is
    // missing or only blanks means no banner.
    out.chatId = readText(*call, {"chatId"}).trimmed();
    out.callId = readText(*call, {"id"}).trimmed();
    if (out.chatId.isEmpty() || out.callId.isEmpty())
        return std::nullopt;
    const std::optional<QString> known = chatTitle ? chatTitle(out.chatId) : std::nullopt;
    out.title = known ? *known : l10n::tr(QStringLiteral("Групповой звонок"));
    return out;
}

// In a two-pane window of 1200 by 800 with nothing reserved the bar sits at x = 820, y = 728; a
// reserve of 80 lifts it to y = 648. A very large reserve stops at the header offset, but in a
// very low window the 20 px gap at the bottom wins over that limit. In one pane a window 400 wide
// gives a bar from 12 to 388.
QRectF liveSessionMiniBannerRect(QSizeF window, const QMarginsF &insets, double headerOffset, double bottomReserve)
{
    const AdaptiveLayoutDecision d =
        resolveAdaptiveLayout(BoxConstraints::tight(window.width(), window.height()), insets);
    if (d.large) {
        // Over the chat's composer it would hide the bar's right end (the
        // send button): it stands above it, never above the window's top.
        const double bottom = std::min(std::max(0.0, bottomReserve) + kTwoPaneMargin + kLiveSessionMiniBannerHeight,
                                       window.height() - insets.top() - headerOffset);
        return QRectF(window.width() - kTwoPaneMargin - kTwoPaneWidth,
                      window.height() - std::max(bottom, kTwoPaneMargin + kLiveSessionMiniBannerHeight), kTwoPaneWidth,
                      kLiveSessionMiniBannerHeight);
    }
    return QRectF(kOnePaneSide, insets.top() + headerOffset, std::max(0.0, window.width() - 2 * kOnePaneSide),
                  kLiveSessionMiniBannerHeight);
}

// The ids are taken by value so that they live in the coroutine across the wait. `state` is a
// reference and must outlive the opening.
QCoro::Task<> openBroadcastFromMiniBanner(const QWidget *context, AppState &state, QString chatId, QString broadcastId)
{
    auto opening = openChannelBroadcastScreen(context, state, std::move(chatId), std::move(broadcastId));
    co_await std::move(opening);
}

// ---- the bar

LiveSessionMiniBanner::LiveSessionMiniBanner(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setObjectName(kind == Kind::broadcast ? QStringLiteral("broadcast-mini-banner")
                                          : QStringLiteral("group-call-mini-banner"));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the bar but a click does not move the focus to it, so clicking it takes no focus
    // from a text field.
    setFocusPolicy(Qt::TabFocus);
    // Created before the content because later siblings are stacked on top; the other way round
    // the glass would cover the text. Half of the height as radius, 26, makes the ends round.
    m_surface = new VelminaGlassSurface(
        GlassSurfaceOptions{.borderRadius = CornerRadii::all(kLiveSessionMiniBannerHeight / 2), .emphasized = true}, this);
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_content = new MiniBannerContent(this);
}

// Only the content is repainted, as the banner itself draws nothing. The accessible texts are set
// here too, since the visible ones are painted and a screen reader could not find them.
void LiveSessionMiniBanner::setLook(Look look)
{
    m_look = std::move(look);
    setAccessibleName(m_look.title + QStringLiteral(", ") + m_look.subtitle);
    setAccessibleDescription(m_look.actionLabel);
    m_content->update();
}

// Left empty on purpose of the layering: the glass and the content are child widgets and do all
// the drawing.
void LiveSessionMiniBanner::paintEvent(QPaintEvent *) {}

// No layout manages the two children; without this they would keep their old size when the bar's
// width changes.
void LiveSessionMiniBanner::resizeEvent(QResizeEvent *)
{
    m_surface->setGeometry(rect());
    m_content->setGeometry(rect());
}

void LiveSessionMiniBanner::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    event->accept();
}

void LiveSessionMiniBanner::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The exchange stands first so that the flag is cleared even when the release falls outside. A
    // press dragged off the bar and let go there is thereby cancelled, and a release without a
    // press does nothing.
    const bool inside = std::exchange(m_pressed, false) && rect().contains(event->position().toPoint());
    event->accept();
    if (inside)
        Q_EMIT tapped();
}

void LiveSessionMiniBanner::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the overlay

LiveSessionMiniBannerOverlay::LiveSessionMiniBannerOverlay(LiveSessionMiniBanner::Kind kind, Deps deps, QWidget *root)
    : QObject(root)
    , m_kind(kind)
    , m_deps(std::move(deps))
    , m_root(root)
    , m_placement(LiveSessionMiniBannerPlacement::of(root))
{
    m_banner = new LiveSessionMiniBanner(kind, root);
    // Hidden explicitly, because a child that was never hidden appears together with a parent
    // shown later. It also makes the first rebuild() place the bar without a move.
    m_banner->hide();
    connect(m_banner, &LiveSessionMiniBanner::tapped, this, &LiveSessionMiniBannerOverlay::tap);
    root->installEventFilter(this);
    connect(&m_deps.broadcasts, &ChannelBroadcastService::changed, this, &LiveSessionMiniBannerOverlay::rebuild);
    connect(&m_deps.calls, &GroupCallService::changed, this, &LiveSessionMiniBannerOverlay::rebuild);
    // A root without a placement is allowed; place() then uses the default offset and no reserve.
    if (m_placement) {
        connect(m_placement, &LiveSessionMiniBannerPlacement::headerOffsetChanged, this, [this] { place(true); });
        connect(m_placement, &LiveSessionMiniBannerPlacement::bottomReserveChanged, this, [this] { place(true); });
    }
    // Comes last, since it may place and show the bar at once if a session is already running.
    rebuild();
}

LiveSessionMiniBannerOverlay::~LiveSessionMiniBannerOverlay()
{
    // The overlay is the root's child, so it may be deleted by the root's own destruction; the
    // pointer is null by then.
    if (m_root)
        m_root->removeEventFilter(this);
}

// The content is stored as well as shown, so that tap() opens the very session named on the bar.
// The texts of a visible bar are replaced where it stands; its position is left to place().
void LiveSessionMiniBannerOverlay::rebuild()
{
    const std::optional<QString> openChat = m_deps.openChatId ? m_deps.openChatId() : std::nullopt;
    LiveSessionMiniBanner::Look look;
    bool shown = false;
    if (m_kind == LiveSessionMiniBanner::Kind::broadcast) {
        m_broadcast = broadcastMiniBannerContent(m_deps.broadcasts, m_deps.calls, openChat);
        if (m_broadcast) {
            shown = true;
            look.title = m_broadcast->broadcast.title;
            look.subtitle = QStringLiteral("LIVE · ") + viewerCountLabel(m_broadcast->broadcast.viewerCount);
            look.actionLabel = m_broadcast->actionLabel;
            look.preview = m_broadcast->preview;
        }
    } else {
        m_call = groupCallMiniBannerContent(m_deps.broadcasts, m_deps.calls, openChat, m_deps.chatTitle);
        if (m_call) {
            shown = true;
            look.title = m_call->title;
            look.subtitle = l10n::trFormat(QStringLiteral("Групповой звонок · {0} участников"), {m_call->participantCount});
            look.actionLabel = m_call->actionLabel;
        }
    }
    if (!shown) {
        // Stops a running move as well: its ticks would go on shifting a hidden bar.
        m_ticks.reset();
        m_banner->hide();
        return;
    }
    m_banner->setLook(std::move(look));
    if (m_banner->isHidden()) {
        // It comes where it belongs; only a banner already shown moves.
        place(false);
        m_banner->show();
    }
}

bool LiveSessionMiniBannerOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Crossing into or out of two panes is a move; a resize within one
    // layout keeps the banner where the window puts it.
    if (watched == m_root && event->type() == QEvent::Resize)
        place(twoPanes() != m_twoPanes);
    return QObject::eventFilter(watched, event);
}

// Resolved without insets, just as place() passes none, so both judge the layout alike.
bool LiveSessionMiniBannerOverlay::twoPanes() const
{
    return m_root && resolveAdaptiveLayout(BoxConstraints::tight(m_root->width(), m_root->height())).large;
}

// Brings the bar to where the window and the placement now want it, by a jump or a move. The
// target and the pane state are stored in either case, also for a hidden bar, because the next
// resize is compared with them.
void LiveSessionMiniBannerOverlay::place(bool animate)
{
    if (!m_root)
        return;
    const double offset = m_placement ? m_placement->headerOffset() : LiveSessionMiniBannerPlacement::kDefaultOffset;
    const double reserve = m_placement ? m_placement->bottomReserve() : 0;
    const QRectF target = liveSessionMiniBannerRect(QSizeF(m_root->size()), QMarginsF(), offset, reserve);
    // A move under way is redirected from where the bar is at this moment, which avoids a jump; a
    // bar at rest starts from its last target.
    const QRectF current = m_ticks ? QRectF(m_banner->geometry()) : m_target;
    m_target = target;
    m_twoPanes = twoPanes();
    const Duration length = reducedMotionDuration(m_root, kLiveSessionMiniBannerMove);
    // A null `current` is the very first placement, which has nowhere to come from. A zero length
    // has to leave here too, because step() divides by it. The jump also ends a move still
    // running.
    if (!animate || m_banner->isHidden() || length == Duration::zero() || current.isNull() || current == target) {
        m_ticks.reset();
        m_banner->setGeometry(target.toRect());
        return;
    }
    m_from = current;
    m_moveStart = m_deps.clock.monotonic();
    m_moveLength = length;
    // Start, time and length must be set before this, as step() reads them. The direct call after
    // it draws the first position without waiting for a tick.
    m_ticks = m_deps.clock.repeating(kMoveTick, [this] { step(); });
    step();
}

// After 60 of 240 ms t is 0.25 and the eased value 1 - 0.75³, about 0.58, so the bar covers more
// than half of the way in the first quarter of the time. The clamp makes a late tick land exactly
// on the target.
void LiveSessionMiniBannerOverlay::step()
{
    const double t = std::clamp(double((m_deps.clock.monotonic() - m_moveStart).count()) / double(m_moveLength.count()),
                                0.0, 1.0);
    // Ease out, cubic.
    const double eased = 1 - std::pow(1 - t, 3);
    m_banner->setGeometry(between(m_from, m_target, eased).toRect());
    if (t >= 1)
        m_ticks.reset();
}

// Acts on the content of the last rebuild() and does not ask the services again. An opener that
// was not set makes the tap do nothing.
void LiveSessionMiniBannerOverlay::tap()
{
    if (m_kind == LiveSessionMiniBanner::Kind::broadcast) {
        if (m_broadcast && m_deps.openBroadcast)
            m_deps.openBroadcast(m_broadcast->broadcast);
    } else if (m_call && m_deps.openGroupCall) {
        m_deps.openGroupCall(m_call->chatId, m_call->callId);
    }
}

} // namespace velmina
