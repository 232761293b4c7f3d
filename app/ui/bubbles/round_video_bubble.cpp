/*
 * Lays out and paints round video messages and the small live mark of a video reaction, and keeps
 * the players behind both. A layout is made at the origin, moved into place and painted with a
 * look, a snapshot taken from the message's player; taking a look does not create a player.
 * Players and chips are made on first request and kept by message id, and their change signals are
 * passed on with that id. The keeper also remembers how much of each message is visible and
 * whether the app is resumed, so that one made later starts in the right state.
 */
#include "ui/bubbles/round_video_bubble.h"

#include "ui/bubbles/bubble_facts.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kRestSide = 146;

VelminaIcon roundPlayGlyph() { return hugeIcon(0xF5E8); }
VelminaIcon roundVideoGlyph() { return hugeIcon(0xF6D0); }
VelminaIcon roundExpandGlyph() { return hugeIcon(0xF7E4); } // as the call overlay's enlarge

} // namespace

void RoundVideoPart::translate(QPointF by)
{
    box.translate(by);
    circle.translate(by);
    if (!expand.isNull())
        expand.translate(by);
    // These are null unless an upload is pending, and absent ones are skipped. In the pending
    // state `box` and `circle` above are copies of the first two, so both sets must move by the
    // same amount.
    for (QRectF *rect : {&pendingLayout.box, &pendingLayout.circle, &pendingLayout.label, &pendingLayout.cancel})
        if (!rect->isNull())
            rect->translate(by);
}

QString roundVideoSource(const Message &message)
{
    const QString url = message.fileUrl.value_or(QString()).trimmed();
    // A video embedded in the message is returned whole, in any case of the prefix. A missing file
    // address reads as empty and goes on to the general lookup.
    if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return url;
    return messageMediaSource(message);
}

RoundVideoPart layoutRoundVideo(const BubbleFacts &facts, const Json *uploadEntry)
{
    RoundVideoPart out;
    // Both the flag and the upload entry are needed. A pending message without its entry gets the
    // ordinary layout.
    if (facts.isP2pVideoPending && uploadEntry) {
        out.pending = true;
        // Only the sender's own message that the server has not confirmed
        // can still be called off.
        out.pendingLook = pendingVideoUploadLook(*uploadEntry, facts.messageId.startsWith(QLatin1String("temp_")));
        out.pendingLayout = layoutPendingVideoUpload(out.pendingLook);
        out.box = out.pendingLayout.box;
        out.circle = out.pendingLayout.circle;
        // `expand` stays null on this path, so a pending upload has no open-viewer button.
        return out;
    }
    out.box = QRectF(0, 0, RoundVideoPart::kBox, RoundVideoPart::kBox);
    const double inset = (RoundVideoPart::kBox - kRestSide) / 2;
    out.circle = QRectF(inset, inset, kRestSide, kRestSide);
    // A 34 wide button, 4 in from the top and right edges of the box.
    out.expand = QRectF(RoundVideoPart::kBox - 4 - 34, 4, 34, 34);
    return out;
}

void paintRoundVideo(QPainter &painter, const RoundVideoPart &part, const RoundVideoLook &look,
                     const VelminaColors &colors, qint64 spinMs)
{
    // While pending, only the frame of the look is used; its playing, loading and failed marks do
    // not apply.
    if (part.pending) {
        paintPendingVideoUpload(painter, part.pendingLayout, part.pendingLook, look.frame, colors, spinMs);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The drawn circle follows the player's current side, not `part.circle`, and is held within
    // the box. The box has to be at least 1 wide, since clamp needs its lower bound not to exceed
    // the upper.
    const double side = std::clamp(look.side, 1.0, part.box.width());
    const QRectF circle(part.box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QPainterPath clip;
    clip.addEllipse(circle);
    // A second save keeps the clip to the picture alone. Were it still set further down, it would
    // cut the open-viewer button where that lies outside the circle.
    painter.save();
    painter.setClipPath(clip);
    if (!look.frame.isNull()) {
        // The frame covers the circle and its overflow is cut evenly on both sides: 320 by 240 in
        // a circle of 146 is drawn about 195 by 146.
        const QSizeF size = QSizeF(look.frame.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(circle.center() - QPointF(size.width() / 2, size.height() / 2), size), look.frame);
    } else {
        painter.fillRect(circle, colors.surface);
        painter.fillRect(circle, QColor(0, 0, 0, 40));
        VelminaIcons::paint(painter, QRectF(circle.center() - QPointF(20, 20), QSizeF(40, 40)), roundVideoGlyph(),
                            colors.textSec);
    }
    painter.restore();
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));

    // The marks in the middle: the error, the loading ring, or play at rest.
    const QRectF badge(circle.center() - QPointF(22, 22), QSizeF(44, 44));
    // The order decides which mark wins: an error hides the loading ring, and loading hides the
    // play sign. A playing video without either has no mark.
    if (look.failed) {
        // The error sign: white on the danger colour, the poster kept.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.danger());
        painter.drawEllipse(badge);
        const QPointF c = badge.center();
        painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(c + QPointF(0, -10), c + QPointF(0, 3));
        painter.drawPoint(c + QPointF(0, 10));
    } else if (look.loading) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(badge);
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock.
        // Subtracting turns the arc clockwise, once in 1200 ms: at 0 it starts at the top, at 300
        // ms it starts at 90 - 90 = 0, on the right. The arc is 100 degrees long.
        const int start = static_cast<int>((90 - (spinMs % 1200) * 360 / 1200) * 16);
        painter.drawArc(badge.adjusted(10, 10, -10, -10), start, -100 * 16);
    } else if (!look.playing) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(badge);
        VelminaIcons::paint(painter, badge.adjusted(10, 10, -10, -10), roundPlayGlyph(), Qt::white);
    }
    // The open-viewer button once there is a player to show.
    if (look.hasPlayer && !look.loading && !part.expand.isNull()) {
        painter.setPen(QPen(QColor(255, 255, 255, 97), 1));
        painter.setBrush(QColor(0, 0, 0, 117));
        painter.drawEllipse(part.expand.adjusted(0.5, 0.5, -0.5, -0.5));
        VelminaIcons::paint(painter, part.expand.adjusted(8, 8, -8, -8), roundExpandGlyph(), Qt::white);
    }
    painter.restore();
}

RoundVideoPlayers::RoundVideoPlayers(LiveVideoServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

RoundVideoPlayers::~RoundVideoPlayers() = default;

// Finds the message's player or makes it. The map owns the player through a pointer, so the
// returned reference is not disturbed when players for other messages are added.
P2pVideoMessagePlayerState &RoundVideoPlayers::playerFor(const QString &messageId, const QString &url)
{
    auto found = m_players.find(messageId);
    if (found == m_players.end()) {
        auto player = std::make_unique<P2pVideoMessagePlayerState>(m_services, url);
        // The id is captured by value because the parameter is a reference that may be gone when
        // the signal fires. Connecting before the fraction is set below lets a change caused by
        // that call be passed on as well.
        connect(player.get(), &P2pVideoMessagePlayerState::changed, this, [this, messageId] { Q_EMIT changed(messageId); });
        found = m_players.emplace(messageId, std::move(player)).first;
        // A player made for a row already on screen starts from there.
        if (const double fraction = m_fractions.value(messageId, 0.0); fraction > 0)
            found->second->setVisibleFraction(fraction);
    } else if (!url.isEmpty()) {
        // An empty address leaves the existing player on the one it has.
        found->second->setVideoUrl(url);
    }
    return *found->second;
}

P2pVideoMessagePlayerState *RoundVideoPlayers::find(const QString &messageId) const
{
    const auto found = m_players.find(messageId);
    return found == m_players.end() ? nullptr : found->second.get();
}

// Without a player the default look is returned, so a row can be painted before its video is asked
// for.
RoundVideoLook RoundVideoPlayers::lookOf(const QString &messageId) const
{
    RoundVideoLook look;
    if (const P2pVideoMessagePlayerState *player = find(messageId)) {
        look.frame = player->frame();
        look.playing = player->playing();
        look.loading = player->loadingShown();
        look.failed = player->failed();
        look.hasPlayer = player->hasPlayer();
        look.side = player->circleSide();
    }
    return look;
}

void RoundVideoPlayers::setVisibleFractions(const QHash<QString, double> &byMessage)
{
    // The new fractions are stored before any player is told. If a player reports a change at once
    // and that leads to a new player being made, it already starts from the new values.
    const QHash<QString, double> before = std::exchange(m_fractions, byMessage);
    const auto moved = [&](const QString &id) {
        const double now = byMessage.value(id, 0.0);
        const auto was = before.constFind(id);
        // An id missing from either table counts as 0. Going from 0.4 to missing is a move to 0
        // and is passed on; going from missing to 0 is not. Players whose share did not change are
        // left alone.
        return was == before.cend() ? now > 0 : *was != now;
    };
    for (auto &[id, player] : m_players)
        if (moved(id))
            player->setVisibleFraction(byMessage.value(id, 0.0));
    for (auto &[id, chip] : m_chips)
        if (moved(id))
            chip->setVisibleFraction(byMessage.value(id, 0.0));
}

// The same find-or-make as for players, in a separate map, so one message can have both a player
// and a chip.
LiveVideoReactionChipState &RoundVideoPlayers::chipFor(const QString &messageId, const QString &url)
{
    auto found = m_chips.find(messageId);
    if (found == m_chips.end()) {
        auto chip = std::make_unique<LiveVideoReactionChipState>(m_services, url);
        // Only the paused state is told to a new chip; setAppResumed reaches just the chips that
        // exist when the state changes, so one made during a pause would miss it.
        if (!m_appResumed)
            chip->setAppResumed(false);
        connect(chip.get(), &LiveVideoReactionChipState::changed, this, [this, messageId] { Q_EMIT changed(messageId); });
        found = m_chips.emplace(messageId, std::move(chip)).first;
        if (const double fraction = m_fractions.value(messageId, 0.0); fraction > 0)
            found->second->setVisibleFraction(fraction);
    } else if (!url.isEmpty()) {
        found->second->setVideoUrl(url);
    }
    return *found->second;
}

void RoundVideoPlayers::setAppResumed(bool resumed)
{
    // A repeated state ends here, so chips hear only real changes.
    if (std::exchange(m_appResumed, resumed) == resumed)
        return;
    for (auto &[id, chip] : m_chips)
        chip->setAppResumed(resumed);
}

LiveVideoReactionChipState *RoundVideoPlayers::findChip(const QString &messageId) const
{
    const auto found = m_chips.find(messageId);
    return found == m_chips.end() ? nullptr : found->second.get();
}

ReactionChipLook RoundVideoPlayers::chipLookOf(const QString &messageId) const
{
    ReactionChipLook look;
    if (const LiveVideoReactionChipState *chip = findChip(messageId)) {
        look.frame = chip->frame();
        look.failed = chip->failed();
    }
    return look;
}

void paintReactionChip(QPainter &painter, const QRectF &mark, const ReactionChipLook &look, const QColor &accent,
                       const QColor &danger)
{
    // Until there is a frame or an error nothing is drawn, which leaves the row's own ring and
    // play sign visible beneath.
    if (mark.isEmpty() || (look.frame.isNull() && !look.failed))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The same inset and pen width as the row's still ring, so this circle lands exactly on it.
    const QRectF circle = mark.adjusted(1, 1, -1, -1);
    if (!look.frame.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.save();
        painter.setClipPath(clip);
        const QSizeF size = QSizeF(look.frame.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(circle.center() - QPointF(size.width() / 2, size.height() / 2), size), look.frame);
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);
    // A failed chip keeps its last frame, if it has one, and shows the error by the ring's colour
    // and the dot.
    painter.setPen(QPen(look.failed ? danger : accent, 1.5));
    painter.drawEllipse(circle);
    if (look.failed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(danger);
        // The dot takes at most half of the mark: a mark 20 wide gets the full 9, one 12 wide gets
        // 6. It sits in the top right corner.
        const double side = std::min(9.0, mark.width() / 2);
        const QRectF dot(mark.right() - side, mark.top(), side, side);
        painter.drawEllipse(dot);
        painter.setPen(QPen(Qt::white, 1.2));
        const QPointF c = dot.center();
        painter.drawLine(c + QPointF(0, -2), c + QPointF(0, 0.8));
        painter.drawPoint(c + QPointF(0, 2.2));
    }
    painter.restore();
}

} // namespace velmina
