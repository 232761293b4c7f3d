/*
 * Lays out and paints comment rows: an avatar, a name, a message bubble and a line or more of
 * chips below it. The bubble itself is left to an inner set of bubble rows, which is fed the same
 * rows, environment and pictures. One geometry function gives the places for measuring, painting
 * and hit testing, so what is drawn and what is tapped agree. Swipe offsets and entrance times are
 * kept by row id, apart from the rows, and so outlast a new setRows.
 */
#include "ui/chat/thread/thread_comment_rows.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kChipPadX = 7;
constexpr double kChipPadY = 3;
constexpr double kChipTop = 4;
constexpr double kNameBottom = 3;
constexpr double kEntranceRise = 18;

// The chip's text, a space and its count, as in "A 3". Measuring and painting both use it, so the
// chip fits its label.
QString chipLabel(const std::pair<QString, int> &chip) { return chip.first + QLatin1Char(' ') + QString::number(chip.second); }

// Starts with two spaces because it is drawn directly after the name, with no other gap.
QString ownMark() { return QStringLiteral("  (") + l10n::tr(QStringLiteral("Вы")) + QLatin1Char(')'); }

} // namespace

ThreadCommentRows::ThreadCommentRows(Clock &clock) : m_clock(clock) { m_bubbles.setClock(&clock); }

void ThreadCommentRows::setRows(std::vector<CommentRow> rows)
{
    std::vector<BubbleRow> bubbles;
    bubbles.reserve(rows.size());
    // Copied in the same order, as one index is used for both lists, and before the rows are moved
    // away.
    for (const CommentRow &row : rows)
        bubbles.push_back(row.bubble);
    m_bubbles.setRows(std::move(bubbles));
    m_rows = std::move(rows);
}

void ThreadCommentRows::setEnvironment(BubbleEnvironment environment, QFont font)
{
    // Both are copied here first; the last line moves them into the bubbles and leaves the
    // parameters empty.
    m_environment = environment;
    m_font = font;
    m_bubbles.setEnvironment(std::move(environment), std::move(font));
}

void ThreadCommentRows::setPictureSource(PictureSource *pictures)
{
    m_pictures = pictures;
    m_bubbles.setPictureSource(pictures);
}

QFont ThreadCommentRows::nameFont() const
{
    QFont font = m_font;
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    return font;
}

QFont ThreadCommentRows::chipFont() const
{
    QFont font = m_font;
    font.setPixelSize(13);
    return font;
}

// Works out all places of one row, relative to its top left corner. The index must be valid: it is
// used unchecked here, and the callers test it first.
ThreadCommentRows::Geometry ThreadCommentRows::geometry(int index, const MessageListRow &row, int width)
{
    Geometry g;
    const double content = std::min<double>(width, kMaxContentWidth);
    // On a wide window the content stops growing and is centred, with the spare width split
    // between the two sides.
    const double left = (width - content) / 2 + kSidePadding;
    g.avatarLeft = left;
    g.column = left + kAvatar + kAvatarGap;
    // Never under 40, so a very narrow window still leaves the bubble and chips a positive width.
    g.columnWidth = std::max(40.0, content - 2 * kSidePadding - kAvatar - kAvatarGap);
    g.nameHeight = std::ceil(QFontMetricsF(nameFont()).height()) + kNameBottom;
    // The bubble is laid out as a row of the column's width; its own left
    // edge (an own bubble sits at the right) is moved onto the column.
    const int bubbleWidth = static_cast<int>(g.columnWidth);
    g.bubbleHeight = m_bubbles.measure(index, row, bubbleWidth);
    if (const auto layout = m_bubbles.layoutAt(index, row, bubbleWidth); layout && !layout->bubble.isEmpty()) {
        // An own bubble laid out 60 px from the left gets a shift of -60 and so starts level with
        // the name.
        g.bubbleShift = -layout->bubble.left();
        // The name stands right on the bubble: its snow cap would touch it.
        if (layout->facts.snowCap)
            g.nameHeight += WinterBubbleCap::kRise;
    }
    const CommentRow &comment = m_rows[static_cast<std::size_t>(index)];
    const QFontMetricsF metrics(chipFont());
    const double chipHeight = std::ceil(metrics.height()) + 2 * kChipPadY;
    double x = 0;
    double y = g.nameHeight + g.bubbleHeight + kChipTop;
    // Places chips from left to right and wraps when the next does not fit. The x > 0 test keeps a
    // chip wider than the column from leaving an empty line above it: with a column of 200, a chip
    // of 250 stays at x = 0 and the next one wraps.
    const auto place = [&](double w) {
        if (x > 0 && x + w > g.columnWidth) {
            x = 0;
            y += chipHeight + kChipLineGap;
        }
        g.chips.emplace_back(g.column + x, y, w, chipHeight);
        x += w + kChipGap;
    };
    for (const auto &chip : comment.chips)
        place(std::ceil(metrics.horizontalAdvance(chipLabel(chip))) + 2 * kChipPadX);
    // Added last and always, so g.chips has one entry more than comment.chips. Painting and hit
    // testing know the add chip by that index, and a comment without chips still has one line of
    // them.
    place(chipHeight); // the add chip: a round one

    // The gap to the next row is part of the height; the row's tap area and the middle for the
    // reply mark take it off again.
    g.height = y + chipHeight + kRowGap;
    return g;
}

double ThreadCommentRows::measure(int index, const MessageListRow &row, int width)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return 0;
    return geometry(index, row, width).height;
}

std::vector<QRectF> ThreadCommentRows::chipRects(int index, int width)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return {};
    // Stands in for the list's own row, with the comment's id, so the chips can be asked for
    // without one.
    const MessageListRow row{m_rows[static_cast<std::size_t>(index)].id, 0};
    return geometry(index, row, width).chips;
}

QRectF ThreadCommentRows::bubbleRect(const Geometry &g)
{
    // The full column width moved by the shift, not the visible bubble's outline: the inner rows
    // need the same width they were measured with.
    return {g.column + g.bubbleShift, g.nameHeight, g.columnWidth, g.bubbleHeight};
}

std::optional<QRectF> ThreadCommentRows::bubbleFrame(int index, const MessageListRow &row, int width)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return std::nullopt;
    return bubbleRect(geometry(index, row, width));
}

void ThreadCommentRows::setSwipeOffset(const QString &id, double offset)
{
    // A row back at 0 is removed, so the map holds only rows that are pulled aside.
    if (offset == 0)
        m_swipe.remove(id);
    else
        m_swipe.insert(id, offset);
}

std::optional<double> ThreadCommentRows::entranceProgress(const CommentRow &row)
{
    // Once begun, the entrance runs to its end even if the row is no longer marked fresh. With
    // animations off it is skipped.
    if (!m_environment.animationsOn || (!row.fresh && !m_enteredAt.contains(row.id)))
        return std::nullopt;
    const Duration now = m_clock.monotonic();
    const auto started = m_enteredAt.constFind(row.id);
    const Duration at = started == m_enteredAt.constEnd() ? now : *started;
    // The time starts at the first paint, not when the row arrives, so that frame has progress 0
    // and is fully transparent. The entry is not removed here, which keeps a row still marked
    // fresh from entering twice.
    if (started == m_enteredAt.constEnd())
        m_enteredAt.insert(row.id, now);
    const double t = std::chrono::duration<double>(now - at) / std::chrono::duration<double>(kEntrance);
    if (t >= 1)
        return std::nullopt;
    // Fast at first, then slowing: halfway through the time the progress is 1 - 0.5^3 = 0.875.
    return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 3);
}

void ThreadCommentRows::paint(QPainter &painter, int index, const MessageListRow &row, const QRectF &rect)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    const CommentRow &comment = m_rows[static_cast<std::size_t>(index)];
    const Geometry g = geometry(index, row, static_cast<int>(rect.width()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<double> entering = entranceProgress(comment);
    if (entering) {
        painter.setOpacity(*entering);
        // The row rises into place as it fades in: at progress 0.875 it is still 0.125 * 18 = 2.25
        // px low.
        painter.translate(0, (1 - *entering) * kEntranceRise);
        // Each frame asks for the next, which keeps the entrance going without a timer; the
        // requests stop once there is no progress to show.
        if (m_repaint)
            m_repaint();
    }
    const double swipe = swipeOffset(comment.id);
    if (swipe != 0) {
        // The reply mark waits behind the row while it is pulled aside.
        const double reveal = std::min(1.0, std::abs(swipe) / 38.0);
        painter.save();
        // Multiplied, not set, so the mark also fades with a row that is still entering.
        painter.setOpacity(painter.opacity() * reveal);
        const double middle = rect.top() + (g.height - kRowGap) / 2;
        VelminaIcons::paint(painter, QRectF(rect.left() + 12, middle - 10.5, 21, 21), hugeIcon(0xF51F),
                            m_environment.colors.accent);
        painter.restore();
        // Only after the mark is drawn, so it stays put while everything painted below moves with
        // the swipe.
        painter.translate(swipe, 0);
    }
    const QPointF origin = rect.topLeft();
    paintInitialsAvatar(painter, QRectF(origin.x() + g.avatarLeft, origin.y(), kAvatar, kAvatar), comment.avatar,
                        m_pictures.data());
    // The name, with the own mark in the accent colour.
    painter.setFont(nameFont());
    const QFontMetricsF nameMetrics(nameFont());
    const QString mark = comment.own ? ownMark() : QString();
    const double markWidth = mark.isEmpty() ? 0 : nameMetrics.horizontalAdvance(mark);
    // The mark's width is set aside first, so a long name is cut and the mark stays whole: of 200
    // px with a mark of 30, the name gets 170.
    const QString name = nameMetrics.elidedText(comment.name, Qt::ElideRight, std::max(0.0, g.columnWidth - markWidth));
    const QRectF nameRect(origin.x() + g.column, origin.y(), g.columnWidth, nameMetrics.height());
    painter.setPen(m_environment.colors.textMain);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!mark.isEmpty()) {
        painter.setPen(m_environment.colors.accent);
        painter.drawText(nameRect.translated(nameMetrics.horizontalAdvance(name), 0), Qt::AlignLeft | Qt::AlignVCenter, mark);
    }
    // The bubble.
    painter.save();
    m_bubbles.paint(painter, index, row, bubbleRect(g).translated(origin));
    painter.restore();
    // The chips.
    painter.setFont(chipFont());
    QColor fill = m_environment.colors.accent;
    fill.setAlphaF(0.18);
    for (std::size_t i = 0; i < g.chips.size(); ++i) {
        const QRectF chip = g.chips[i].translated(origin);
        QPainterPath path;
        path.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter.fillPath(path, fill);
        // Past the comment's own chips comes the add chip, which has no label to look up.
        if (i >= comment.chips.size()) {
            // The add chip's plus is drawn, not typed: the fullwidth sign it
            // is named by is missing from the app's fonts and most systems'
            // (a box stood there), and its strokes match the label's weight.
            const double arm = std::round(chip.height() * 0.26);
            const QPointF c = chip.center();
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(m_environment.colors.textMain, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
            painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
            painter.restore();
            continue;
        }
        painter.setPen(m_environment.colors.textMain);
        painter.drawText(chip, Qt::AlignCenter, chipLabel(comment.chips[i]));
    }
    painter.restore();
}

// Lists the tap areas from the specific to the general, ending with the whole row. They are the
// places at rest: the swipe and entrance offsets are not added.
std::vector<MessageRowHitTarget> ThreadCommentRows::hitTargets(int index, const MessageListRow &row, const QRectF &rect)
{
    std::vector<MessageRowHitTarget> targets;
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return targets;
    const CommentRow &comment = m_rows[static_cast<std::size_t>(index)];
    const Geometry g = geometry(index, row, static_cast<int>(rect.width()));
    const QPointF origin = rect.topLeft();
    targets.push_back({kAvatarTarget, QRectF(origin.x() + g.avatarLeft, origin.y(), kAvatar, kAvatar)});
    for (std::size_t i = 0; i < g.chips.size(); ++i) {
        // The number after the prefix is the chip's index in comment.chips, so a tap leads back to
        // its entry.
        const QString name = i < comment.chips.size() ? kChipTarget + QString::number(i) : kAddChipTarget;
        targets.push_back({name, g.chips[i].translated(origin)});
    }
    // The bubble's own parts (links, mentions, spoilers, players) before
    // the row's; its catch-all "row" gives way to the comment's.
    const QRectF bubble = bubbleRect(g).translated(origin);
    for (MessageRowHitTarget &target : m_bubbles.hitTargets(index, row, bubble))
        if (target.name != QLatin1String("row"))
            targets.push_back(std::move(target));
    // Ends above the gap, so the space between two comments belongs to neither.
    targets.push_back({QStringLiteral("row"), QRectF(rect.left(), rect.top(), rect.width(), g.height - kRowGap)});
    return targets;
}

QString ThreadCommentRows::accessibleText(int index, const MessageListRow &row, int width)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return {};
    const CommentRow &comment = m_rows[static_cast<std::size_t>(index)];
    // Puts the name, and the own mark if there is one, before the bubble's text, since the bubble
    // knows nothing of the name drawn above it here.
    return comment.name + (comment.own ? ownMark() : QString()) + QStringLiteral(": ")
           + m_bubbles.accessibleText(index, row, width);
}

} // namespace velmina
