/*
 * Wraps the bubble renderer and adds an entrance animation, a reply icon behind a swiped row and a
 * selection mark, passing measuring, painting and hit testing on to it. Layout and paint both
 * report a row through seen(), which judges it once and may start its entrance. Entrances are kept
 * by row key and shared by measure, paint and the ticker. Progress comes from the clock, so a tick
 * moves nothing itself: it drops finished entrances, pauses those out of view and asks for new
 * heights and a repaint.
 */
#include "ui/chat/message_row_chrome.h"

#include "l10n/tr.h"

#include "models/message.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/message_row_facts.h"
#include "ui/chat/swipe_to_reply.h"
#include "theme/velmina_icons.h"
#include "ui/glass/lens_light.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {
constexpr double kMarkInset = 12;
constexpr Duration kFrame = std::chrono::milliseconds(16);
} // namespace

MessageRowChrome::MessageRowChrome(BubbleRowRenderer &bubbles, Clock &clock) : m_bubbles(bubbles), m_clock(clock) {}

MessageRowChrome::~MessageRowChrome() = default;

// Counts for rows judged from now on. A row first seen while the gate was closed is not judged
// again when it opens.
void MessageRowChrome::setEntranceGate(bool open, qint64 openedAtMicros)
{
    m_gateOpen = open;
    m_openedAt = openedAtMicros;
}

// A key with no entrance running counts as finished. A paused one is read at the time of its
// pause, so its progress stands still.
double MessageRowChrome::entranceProgress(const QString &key) const
{
    const auto running = m_running.constFind(key);
    if (running == m_running.cend())
        return 1;
    const Duration now = running->pausedAt.value_or(m_clock.monotonic());
    const double elapsed = double((now - running->start).count()) / double(kEntrance.count());
    return std::clamp(elapsed, 0.0, 1.0);
}

bool MessageRowChrome::entrancePaused(const QString &key) const
{
    const auto running = m_running.constFind(key);
    return running != m_running.cend() && running->pausedAt.has_value();
}

// More than a hundredth of the height has to show: over 2 px of a 200 px row. A row without height
// counts as shown, which also keeps the division from zero.
bool MessageRowChrome::showsEnough(const QRectF &row, const QRectF &viewport)
{
    if (row.height() <= 0)
        return true;
    const QRectF shown = row.intersected(viewport);
    return shown.height() / row.height() > 0.01;
}

// Without a viewport, or without a way to look rows up, a row counts as in view, so its entrance
// is not held back. Once a lookup is set, a row it finds no rectangle for is out of view.
bool MessageRowChrome::inView(const QString &key, const QRectF *known) const
{
    if (!m_viewport)
        return true;
    if (known)
        return showsEnough(*known, m_viewport());
    if (!m_rowRect)
        return true;
    const std::optional<QRectF> rect = m_rowRect(key);
    return rect && showsEnough(*rect, m_viewport());
}

// One ticker serves all running entrances; a second call while it runs changes nothing.
void MessageRowChrome::startTicker()
{
    if (!m_ticker)
        m_ticker = m_clock.repeating(kFrame, [this] { tick(); });
}

bool MessageRowChrome::entranceGrows(const QString &key) const
{
    const auto running = m_running.constFind(key);
    return running != m_running.cend() && running->grow;
}

// Entrances already running keep the kind they started with, unless the new motion is none, which
// ends them at once.
void MessageRowChrome::setEntranceMotion(EntranceMotion motion)
{
    m_motion = motion;
    if (motion != EntranceMotion::none || m_running.isEmpty())
        return;
    // Under critical pressure every entrance ends where it would end.
    QStringList grown;
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        if (it->grow)
            grown << it.key();
    // Cleared before the heights are asked for again: measure() gives a row its full height only
    // once its entrance is gone.
    m_running.clear();
    m_ticker.reset();
    if (m_remeasure)
        for (const QString &key : grown)
            m_remeasure(key);
    if (m_repaint)
        m_repaint();
}

// Marks rows as judged without an entrance, so they simply stand in place when first seen. An
// entrance already running is not touched.
void MessageRowChrome::settle(const std::vector<QString> &keys)
{
    m_judged.reserve(m_judged.size() + static_cast<qsizetype>(keys.size()));
    for (const QString &key : keys)
        m_judged.insert(key);
}

void MessageRowChrome::judgeEntrance(int index, const QString &key, const QRectF &rect)
{
    // Judged once, when the row is first seen.
    if (key.isEmpty() || m_judged.contains(key))
        return;
    // Marked before the tests below, so a row they turn down is not tried again on a later paint.
    m_judged.insert(key);
    const BubbleRow *row = m_bubbles.rowAt(index);
    if (!m_gateOpen || m_motion == EntranceMotion::none || !row || !row->inputs.message || row->isDate ||
        row->isUnreadDivider)
        return;
    // The message's time is held against wall-clock time, but the animation runs on the monotonic
    // clock, which a change of the system time does not move.
    if (!entranceTimeQualifies(*row->inputs.message, m_openedAt, m_clock.nowMicros()) || m_entered.contains(key))
        return;
    // A row barely in view waits, paused, for more of it to show: its first
    // sight may be a frame painted before the list measured it.
    const Duration now = m_clock.monotonic();
    const bool shown = inView(key, &rect);
    m_entered.insert(key);
    const bool grow = m_motion == EntranceMotion::grow;
    // A row that waits is paused at its own start time, which holds its progress at 0.
    m_running.insert(key, {now, grow, shown ? std::nullopt : std::optional(now)});
    if (grow && m_remeasure)
        m_remeasure(key);
    startTicker();
}

void MessageRowChrome::tick()
{
    // Keys are gathered here and remeasured after the loop, so a callback that leads back into
    // seen() cannot change m_running while it is being walked.
    QStringList grown;
    const Duration now = m_clock.monotonic();
    bool moving = false;
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it->pausedAt) {
            ++it;
            continue;
        }
        if (!inView(it.key())) {
            it->pausedAt = now;
            ++it;
            continue;
        }
        // Noted before the entrance may be erased, so that the last remeasure finds the row at its
        // full height.
        if (it->grow)
            grown << it.key();
        if (entranceProgress(it.key()) >= 1) {
            it = m_running.erase(it);
        } else {
            moving = true;
            ++it;
        }
    }
    // Only paused entrances left: nothing moves until a paused row is
    // painted in view again.
    if (!moving)
        m_ticker.reset();
    // A growing row's height changes every frame, and once more at its end.
    if (m_remeasure)
        for (const QString &key : grown)
            m_remeasure(key);
    if (m_repaint)
        m_repaint();
}

// A growing row's room is shorter than its bubble, so the bubble keeps its full height and stands
// on the room's bottom edge. With a full height of 100 and a room from 460 to 500, it is drawn
// from 400 to 500 and paint() clips away what lies above 460.
QRectF MessageRowChrome::drawnRect(int index, const MessageListRow &row, const QRectF &rect)
{
    if (!entranceGrows(row.key))
        return rect;
    const double full = m_bubbles.measure(index, row, int(std::lround(rect.width())));
    return {rect.left(), rect.bottom() - full, rect.width(), full};
}

// An empty rectangle means the row has no mark; paint() and hitTargets() both rely on that.
QRectF MessageRowChrome::markRect(int index, const QRectF &row) const
{
    const BubbleRow *source = m_bubbles.rowAt(index);
    if (!source || !source->inputs.message || source->isDate || source->isUnreadDivider ||
        !source->inputs.selectionMode || isSystemOrCallLogMessage(*source->inputs.message))
        return {};
    // Centred on the row without the gap under it, on the side the bubble
    // leaves free: the left for the user's own, the right for the rest.
    const double height = std::max(kMarkSize, row.height() - source->bottomGap);
    const bool trailing = source->inputs.isMine && source->inputs.chatType != QLatin1String("channel");
    const double x = trailing ? row.left() + kMarkInset : row.right() - kMarkInset - kMarkSize;
    return {x, row.top() + (height - kMarkSize) / 2, kMarkSize, kMarkSize};
}

QRectF MessageRowChrome::replyIconRect(const QRectF &row, double bottomGap)
{
    // The circle's side is the icon with its padding on both sides. Taking at least that as the
    // height keeps the circle from starting above a low row.
    constexpr double side = SwipeToReply::kIconSize + 2 * SwipeToReply::kIconPadding;
    const double height = std::max(side, row.height() - bottomGap);
    return {row.right() - SwipeToReply::kIconInset - side, row.top() + (height - side) / 2, side, side};
}

double MessageRowChrome::measure(int index, const MessageListRow &row, int width)
{
    const double full = m_bubbles.measure(index, row, width);
    if (!entranceGrows(row.key))
        return full;
    // Rounded up to whole pixels. Half way through, the eased progress is 0.875, so a row of 81 px
    // measures 70.875 and takes 71. An entrance that does not grow has its full height from the
    // start.
    return std::ceil(full * easeOutCubic(entranceProgress(row.key)));
}

void MessageRowChrome::seen(int index, const QString &key, const QRectF &rect)
{
    judgeEntrance(index, key, rect);
    if (auto running = m_running.find(key); running != m_running.end() && running->pausedAt && inView(key, &rect)) {
        // The start moves on by the length of the pause, so the entrance resumes where it stopped.
        // Started at 100, paused at 130 and seen again at 500, it gets the start 470 and is still
        // 30 in.
        running->start += m_clock.monotonic() - *running->pausedAt;
        running->pausedAt.reset();
        startTicker();
    }
}

void MessageRowChrome::laidOutInView(int index, const MessageListRow &row, const QRectF &rect)
{
    seen(index, row.key, rect);
}

void MessageRowChrome::visibleFractions(const std::vector<std::pair<int, double>> &rows)
{
    m_bubbles.visibleFractions(rows);
}

// The shift, clip, opacity and scale of a swipe or an entrance are still set on the painter on
// return, so a caller painting several rows with one painter has to save and restore it around
// each.
void MessageRowChrome::paint(QPainter &painter, int index, const MessageListRow &row, const QRectF &room)
{
    // Comes first, because it may start an entrance, and that changes the rectangle and the
    // progress used for this very frame.
    seen(index, row.key, room);
    const QRectF rect = drawnRect(index, row, room);
    // A row being swiped: its reply icon behind it, and the row moved left.
    if (const double shift = m_swipe ? m_swipe->shift(row.key) : 0; shift < 0) {
        const BubbleRow *source = m_bubbles.rowAt(index);
        const double opacity = m_swipe->iconOpacity(row.key);
        if (opacity > 0) {
            const VelminaColors &colors = m_bubbles.environment().colors;
            const QRectF circle = replyIconRect(rect, source ? source->bottomGap : 0);
            const double scale = m_swipe->iconScale(row.key);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setOpacity(painter.opacity() * opacity);
            // Moving to the centre and back makes the icon scale about its own middle instead of
            // the painter's origin.
            painter.translate(circle.center());
            painter.scale(scale, scale);
            painter.translate(-circle.center());
            QColor fill = colors.textSec;
            fill.setAlphaF(0.12);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(circle);
            const double inset = SwipeToReply::kIconPadding;
            VelminaIcons::paint(painter, circle.adjusted(inset, inset, -inset, -inset), hugeIcon(0xF51F), colors.textSec);
            painter.restore();
        }
        // Applied after the icon's restore, so the icon stays in place while the bubble and the
        // mark move.
        painter.translate(shift, 0);
    }
    const double progress = entranceProgress(row.key);
    if (progress < 1) {
        // Entering, the row keeps to its room: a hard edge.
        painter.setClipRect(room, Qt::IntersectClip);
        const bool grow = entranceGrows(row.key);
        const BubbleRow *source = m_bubbles.rowAt(index);
        const bool trailing = source && source->inputs.isMine && source->inputs.chatType != QLatin1String("channel");
        const double x = easeOutCubic(progress);
        // Full opacity at 70 % of the time.
        painter.setOpacity(painter.opacity() * std::min(1.0, 1 - std::pow(1 - std::min(1.0, progress / 0.7), 2)));
        // The bottom corner on the bubble's own side stays fixed while the row scales, so the
        // bubble seems to come out of it.
        const QPointF corner(trailing ? rect.right() : rect.left(), rect.bottom());
        const double scale = 0.94 + 0.06 * x;
        // A row that does not grow rises its last 8 px instead. At half the time x is 0.875, so
        // the scale is 0.9925 and 1 px is left to rise. The clip was set before this, so it is not
        // scaled with the row.
        painter.translate(corner.x(), corner.y() + (grow ? 0.0 : (1 - x) * 8));
        painter.scale(scale, scale);
        painter.translate(-corner.x(), -corner.y());
    }
    m_bubbles.paint(painter, index, row, rect);

    const QRectF mark = markRect(index, rect);
    if (mark.isEmpty())
        return;
    // Needs no null test: markRect() gives a mark only for a row the renderer knows.
    const BubbleRow *source = m_bubbles.rowAt(index);
    const VelminaColors &colors = m_bubbles.environment().colors;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in by half the 1.5 px pen, so the outline stays inside the mark's rectangle.
    const QRectF circle = mark.adjusted(0.75, 0.75, -0.75, -0.75);
    if (source->selected) {
        painter.setPen(QPen(colors.accent, 1.5));
        painter.setBrush(colors.accent);
        painter.drawEllipse(circle);
        // A 14 px check.
        QPainterPath check;
        const QPointF c = mark.center();
        check.moveTo(c + QPointF(-4.6, 0.2));
        check.lineTo(c + QPointF(-1.4, 3.4));
        check.lineTo(c + QPointF(4.8, -3.4));
        painter.setPen(QPen(colors.onPrimary(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    } else {
        painter.setPen(QPen(colors.textSec, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
    }
    painter.restore();
}

std::vector<MessageRowHitTarget> MessageRowChrome::hitTargets(int index, const MessageListRow &row, const QRectF &room)
{
    // The same rectangle paint() uses, so a growing row's targets lie where its bubble is drawn
    // and not where its shorter room begins.
    const QRectF rect = drawnRect(index, row, room);
    std::vector<MessageRowHitTarget> targets;
    // The mark takes a finger-sized square around it.
    if (const QRectF mark = markRect(index, rect); !mark.isEmpty())
        targets.push_back({kMarkTarget, mark.adjusted(-9, -9, 9, 9)});
    for (MessageRowHitTarget &target : m_bubbles.hitTargets(index, row, rect))
        targets.push_back(std::move(target));
    return targets;
}

QString MessageRowChrome::accessibleText(int index, const MessageListRow &row, int width)
{
    const QString text = m_bubbles.accessibleText(index, row, width);
    // A day's chip is one button that opens the chat's dates.
    const BubbleRow *source = m_bubbles.rowAt(index);
    // The day's text goes into the translated pattern at {0}, so a translation can place it where
    // its word order needs it.
    if (source && source->isDate)
        return l10n::trFormat(QStringLiteral("{0}. Открыть календарь сообщений"), {text});
    return text;
}

} // namespace velmina
