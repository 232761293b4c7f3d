/*
 * Measures and paints one row of the chat list. The constructor turns theme, text scale and
 * options into fonts and one row height; after that the const methods work out a row's geometry
 * from its values. Painting goes from background to avatar, trailing column, title line, preview
 * and divider, and the width of the trailing column decides how much room the title gets. The
 * geometry methods also answer without a painter, so their numbers and those in paint must change
 * together. Animated emoji are left to a callback, which receives a key and a square for each.
 */
#include "ui/chats/chat_row_painter.h"

#include "ui/widgets/account_status_badge.h"
#include "ui/widgets/one_line_text.h"

#include "l10n/tr.h"
#include "models/animated_emoji.h"
#include "theme/color_utils.h"
#include "theme/velmina_theme.h"
#include "ui/chats/chat_list_rules.h"
#include "ui/chats/chats_icons.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextLayout>
#include <algorithm>

namespace velmina {

namespace {

constexpr double kTrailingGap = 8;
constexpr double kDividerStart = 84;

// One line of text as a single run, with no markup and no line breaks.
QString oneLine(const QString &text)
{
    // Each break becomes exactly one space, so the length and the positions in the text stay the
    // same.
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar(0x2028), QLatin1Char(' '));
}

// At most what lines `room` long can show (`shownHead`), with "…" when the
// text goes on.
QString lineHead(const QString &text, double room)
{
    // The room in pixels serves as a limit in characters, with 16 to spare: 200 px asks for 216.
    // This ties the cost of shaping to the row's width and not to the length of a message. A
    // negative room counts as 0.
    const QString head = shownHead(text, static_cast<qsizetype>(std::max(0.0, room)) + 16);
    return head.size() < text.size() ? head + QChar(0x2026) : head;
}

// The text in the painter's font, elided to the box and drawn on its left,
// centred on the box's height.
void drawElided(QPainter &p, const QString &text, const QRectF &box)
{
    OneLineText line(text, p);
    line.elide(box.width());
    line.draw(p, box, Qt::AlignLeft | Qt::AlignVCenter);
}

// The text in `font`, set on the painter and shaped once for its measures
// and its drawing.
OneLineText shapedIn(QPainter &p, const QFont &font, const QString &text)
{
    // The font stays set on the painter afterwards. Whoever shapes several texts ahead of drawing
    // them has to set the right font again before each draw.
    p.setFont(font);
    return OneLineText(text, p);
}

// Up to `lines` lines of plain text (the painter's font is `font`), the
// last elided when text remains.
void drawLines(QPainter &p, const QFont &font, const QString &whole, const QRectF &box, int lines)
{
    // The cut allows for all the lines together, since the text is wrapped only after it.
    const QString text = lineHead(whole, box.width() * std::max(1, lines));
    const QFontMetricsF metrics(font);
    if (lines <= 1) {
        drawElided(p, oneLine(text), QRectF(box.left(), box.top(), box.width(), metrics.height()));
        return;
    }
    // The layout only finds where the lines break; drawElided then shapes and draws each piece
    // with the painter's font. That font must equal `font`, or the pieces would not fit the breaks
    // found here.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = box.top();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        // When text remains after the last allowed line, that line is given all the rest, so that
        // eliding has something to cut and puts the "…". With 40 characters and a last line
        // covering 18 to 35, the piece runs from 18 to the end.
        const bool more = i == lines - 1 && line.textStart() + line.textLength() < text.size();
        QString part = text.mid(line.textStart(), more ? -1 : line.textLength()).trimmed();
        drawElided(p, oneLine(part), QRectF(box.left(), y, box.width(), metrics.height()));
        y += metrics.height();
    }
    layout.endLayout();
}

// The preview with its first animated emoji left to `emoji`: each stands in
// the text as an em space as wide as its square, so the lines wrap around
// it and draw it blank, and its square is centred on its line. False when
// the preview has no animated emoji.
bool drawEmojiLines(QPainter &p, const QFont &font, const QColor &colour, const QString &text, const QRectF &box,
                    int lines, const QString &keyPrefix, const ChatRowPainter::PreviewEmojiPainter &emoji)
{
    // `at` is the place in the shown text, where an emoji takes one character, while the key is
    // built from the segment's start in the original text. Two equal emoji in one preview so get
    // different keys.
    struct Placed {
        qsizetype at;
        QString key;
        QString emoji;
    };
    std::vector<Placed> placed;
    QString shown;
    for (const AnimatedEmojiTextSegment &segment : parseAnimatedEmojiSegments(text)) {
        // Past the limit an animated emoji is added as its segment's ordinary text, so the number
        // of callbacks per row stays bounded.
        if (segment.emoji && placed.size() < std::size_t(ChatRowPainter::kPreviewEmojiPlayers)) {
            placed.push_back({shown.size(), keyPrefix + u'-' + QString::number(segment.start), *segment.emoji});
            shown += QChar(0x2003);
        } else {
            shown += oneLine(segment.text);
        }
    }
    // Nothing has been painted or set on the painter yet, so the caller can go on to another way
    // of drawing the same text.
    if (placed.empty())
        return false;
    const double side = ChatRowPainter::kPreviewEmojiSize;
    QFont gap = font;
    // The preview font has a negative letter spacing, which would make the gap narrower than the
    // square drawn over it.
    gap.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    gap.setPixelSize(int(side)); // an em space is one em wide
    QList<QTextLayout::FormatRange> gaps;
    for (const Placed &one : placed) {
        QTextCharFormat format;
        format.setFont(gap);
        gaps.append({int(one.at), 1, format});
    }
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height();
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(gaps);
    layout.beginLayout();
    // The lines are drawn after the layout is finished, and they refer to `layout`, which has to
    // outlive them.
    std::vector<QTextLine> drawn;
    bool cut = false;
    for (int i = 0; i < std::max(1, lines); ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        // The last line is broken a second time, narrower by the width of "…". It may then hold
        // fewer characters than before, and an emoji pushed off it is skipped below, because the
        // ranges are read from the final lines.
        if (i == std::max(1, lines) - 1 && line.textStart() + line.textLength() < shown.size()) {
            cut = true;
            line.setLineWidth(std::max(0.0, box.width() - metrics.horizontalAdvance(QStringLiteral("…"))));
        }
        // Every line on the preview's own pitch, its baseline where the
        // plain text's would be: the taller gap must not push it down.
        line.setPosition(QPointF(0, i * lineHeight + metrics.ascent() - line.ascent()));
        drawn.push_back(line);
    }
    layout.endLayout();
    p.setFont(font);
    p.setPen(colour);
    for (const QTextLine &line : drawn)
        line.draw(&p, box.topLeft());
    if (cut && !drawn.empty()) {
        // The mark is drawn separately, right after the last line's own text, in the space kept
        // free by the narrower width.
        const QTextLine &last = drawn.back();
        const double top = box.top() + (double(drawn.size()) - 1) * lineHeight;
        p.drawText(QRectF(box.left() + last.naturalTextWidth(), top, box.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("…"));
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const QTextLine &line = drawn[i];
        for (const Placed &one : placed) {
            // An emoji belongs to the line whose range holds its position. Those beyond the last
            // drawn line match none and are not passed to the callback.
            if (one.at < line.textStart() || one.at >= line.textStart() + line.textLength())
                continue;
            // The square is centred between the two cursor positions, so the result is the same
            // whichever of them is further left, as in right-to-left text. If the line is 20 high
            // and the side 18, it sits 1 px below the line's top.
            const double left = line.cursorToX(int(one.at));
            const double right = line.cursorToX(int(one.at) + 1);
            const double top = box.top() + double(i) * lineHeight + (lineHeight - side) / 2;
            emoji(p, one.key, one.emoji, QRectF(box.left() + (left + right - side) / 2, top, side, side));
        }
    }
    return true;
}

} // namespace

ChatRowPainter::Density ChatRowPainter::densityOf(ChatListDensity density)
{
    // The standard density leaves the switch and shares the final return, so a value outside the
    // three cases gets the standard measures as well.
    switch (density) {
    case ChatListDensity::compact:
        return {6, 22};
    case ChatListDensity::large:
        return {14, 33};
    case ChatListDensity::standard:
        break;
    }
    return {10, 28};
}

ChatRowPainter::ChatRowPainter(const VelminaTheme &theme, double textScale, ChatRowOptions options)
    : ChatRowPainter(theme, textScale, options, Sizes{})
{
}

// A density given in the sizes wins over the one named by the options.
ChatRowPainter::ChatRowPainter(const VelminaTheme &theme, double textScale, ChatRowOptions options, Sizes sizes)
    : m_theme(theme)
    , m_options(options)
    , m_sizes(sizes)
    , m_density(sizes.density.value_or(densityOf(options.density)))
{
    // Clamped before anything is measured, because the row height below multiplies by it; 0 turns
    // the preview off.
    m_options.previewLines = std::clamp(m_options.previewLines, 0, 3);
    const TextStyle base = theme.textTheme.bodyMedium;
    TextStyle title = base.withSize(m_sizes.title).withWeight(600);
    title.letterSpacing = -0.3;
    m_title = title.font(textScale);
    m_titlePinned = title.withWeight(700).font(textScale);
    TextStyle preview = base.withSize(m_sizes.preview).withWeight(400);
    preview.letterSpacing = -0.2;
    m_preview = preview.font(textScale);
    m_previewItalic = m_preview;
    m_previewItalic.setItalic(true);
    m_draftLabel = preview.withWeight(700).font(textScale);
    m_time = base.withSize(m_sizes.time).withWeight(400).font(textScale);
    m_timeUnread = base.withSize(m_sizes.time).withWeight(600).font(textScale);
    m_badge = base.withSize(m_sizes.badge).withWeight(m_sizes.badgeWeight).font(textScale);
    TextStyle live = base.withSize(10.5).withWeight(800);
    live.letterSpacing = 0.1;
    m_live = live.font(textScale);
    // Heights come from the scaled fonts, so a larger text scale makes the rows taller. The pinned
    // title is laid out in the regular title's height, which keeps pinned rows level with the
    // rest.
    m_titleHeight = QFontMetricsF(m_title).height();
    m_previewHeight = QFontMetricsF(m_preview).height();
    const double avatar = m_options.avatars ? 2 * m_density.avatarRadius : 0;
    // The height depends on the options alone and not on a row's content, so it is the same for
    // all rows of one painter. With a padding of 10 and a radius of 28 it is at least 20 + 56 =
    // 76.
    m_rowHeight = 2 * m_density.padding + std::max(avatar, textColumnHeight(m_options.previewLines > 0));
}

double ChatRowPainter::textColumnHeight(bool previewLine) const
{
    // A title of 20 and two preview lines of 17 make 20 + 2 + 34 = 56.
    if (previewLine)
        return std::max(28.0, m_titleHeight + 2 + m_options.previewLines * m_previewHeight);
    // Without a preview line the column keeps the avatar's height, so such
    // rows line up with the others.
    const double least = m_options.avatars ? 2 * m_density.avatarRadius : 28.0;
    return std::max(least, m_titleHeight);
}

bool ChatRowPainter::showsPreviewLine(const ChatRowValues &row) const
{
    if (m_options.previewLines == 0)
        return false;
    // The muted icon and the actor's disc are drawn on the preview line, so either of them calls
    // for the line even when there is no text. A preview of nothing but spaces does not.
    return row.isDraft || row.activityText || row.isMuted || row.actorAvatarUrl ||
           (row.preview && !row.preview->trimmed().isEmpty());
}

int ChatRowPainter::previewLinesFor(const ChatRowValues &row) const
{
    if (!showsPreviewLine(row))
        return 0;
    // A draft is painted on one line after its label, and the centring in titleLine counts on the
    // same number.
    return row.isDraft ? 1 : m_options.previewLines;
}

ChatRowPainter::StatusBadge ChatRowPainter::statusBadgeOf(const ChatRowValues &row)
{
    // The order is the rank: a row that is both official and a tester's shows only the official
    // badge.
    if (row.isOfficial)
        return StatusBadge::official;
    if (row.isTester)
        return StatusBadge::tester;
    return row.isBusiness ? StatusBadge::business : StatusBadge::none;
}

void ChatRowPainter::paintStatusBadge(QPainter &p, const QRectF &badge, StatusBadge kind, const VelminaColors &)
{
    if (kind == StatusBadge::none)
        return;
    // The last branch stands for business without testing for it, which is right only because
    // `none` has returned above.
    paintAccountBadgeIcon(p, badge,
                          kind == StatusBadge::official ? AccountBadgeKind::verified
                          : kind == StatusBadge::tester ? AccountBadgeKind::tester
                                                        : AccountBadgeKind::business);
}

ChatRowPainter::PreviewForm ChatRowPainter::previewFormOf(const ChatRowValues &row)
{
    if (row.isDraft)
        return PreviewForm::draft;
    // A live row keeps the plain form even while it has an activity text; a draft comes before
    // both.
    if (row.activityText && !row.isLive())
        return PreviewForm::activity;
    return PreviewForm::plain;
}

double ChatRowPainter::trailingWidth(const ChatRowValues &row) const
{
    if (row.selectionMode)
        return 24;
    // The font is chosen by the same condition as in paint, since the bolder time of an unread row
    // can be wider and would otherwise run into the title.
    const double time = row.timeText.isEmpty() ? 0
                        : QFontMetricsF(row.unreadCount > 0 || row.markedUnread ? m_timeUnread : m_time)
                              .horizontalAdvance(row.timeText);
    const double badge =
        row.unreadCount >= 1 ? QFontMetricsF(m_badge).horizontalAdvance(unreadBadgeText(row.unreadCount)) : 0;
    return trailingWidth(row, time, badge);
}

// Takes widths already measured, so paint can pass those of its shaped texts and spare a second
// measuring.
double ChatRowPainter::trailingWidth(const ChatRowValues &row, double timeWidth, double badgeWidth) const
{
    if (row.selectionMode)
        return 24;
    double width = 0;
    // The 15 is the pin's 12 px and a gap of 3. The pin is drawn beside the time only, so a pinned
    // row without a time reserves nothing for it.
    if (!row.timeText.isEmpty())
        width = timeWidth + (row.isPinned ? 15 : 0);
    // Count, then mark, then delivery tick: the same order in which paint picks the one it draws.
    // A time of 31.4 with a pin and a badge text of 14 give max(46.4, 26), rounded up to 47.
    if (row.unreadCount >= 1)
        width = std::max(width, badgeWidth + 12);
    else if (row.markedUnread)
        width = std::max(width, 12.0);
    else if (row.showDeliveryMark)
        width = std::max(width, 16.0);
    return std::ceil(width);
}

QRectF ChatRowPainter::badgeRect(const QRectF &rect, const ChatRowValues &row) const
{
    if (row.selectionMode || row.unreadCount < 1)
        return {};
    return badgeRect(rect, row, QFontMetricsF(m_badge).horizontalAdvance(unreadBadgeText(row.unreadCount)));
}

QRectF ChatRowPainter::badgeRect(const QRectF &rect, const ChatRowValues &row, double textWidth) const
{
    const double right = rect.right() - m_sizes.side;
    // Follows the steps paint takes down the trailing column: padding, then 2 px and the time if
    // there is one, then the gap. A change to one needs the same change in the other.
    double top = rect.top() + m_density.padding;
    if (!row.timeText.isEmpty())
        top += 2 + QFontMetricsF(m_time).height();
    top += m_sizes.badgeGap;
    const double height = QFontMetricsF(m_badge).height() + 4;
    // Never narrower than high, so a single digit sits in a circle. At a height of 18, a text of 5
    // gives 18 and a text of 14 gives 26.
    const double width = std::max(height, textWidth + 12);
    return {right - width, top, width, height};
}

ChatRowPainter::TitleLine ChatRowPainter::titleLine(const QRectF &rect, const ChatRowValues &row, double trailing) const
{
    // Zeroed at the start, so a row that is not live has an empty marker of width 0 and the sums
    // below need no special case.
    TitleLine line{};
    line.left = rect.left() + m_sizes.side + (m_options.avatars ? 2 * m_density.avatarRadius + m_sizes.avatarGap : 0);
    // The gap is kept only when there is something to keep clear of; otherwise the text runs to
    // the side margin.
    const double textRight = rect.right() - m_sizes.side - (trailing > 0 ? trailing + kTrailingGap : 0);
    line.width = std::max(0.0, textRight - line.left);
    // Counts the lines this row really has and not those the options allow, so a title alone, or a
    // draft in a list of two-line previews, is still centred in the row.
    const double columnHeight =
        showsPreviewLine(row) ? m_titleHeight + 2 + previewLinesFor(row) * m_previewHeight : m_titleHeight;
    line.top = rect.top() + (rect.height() - columnHeight) / 2;
    line.x = line.left;
    // The arguments have to match the layout built in paint, or the title would start in the wrong
    // place beside its badge.
    if (const AccountStatusBadgeLayout badges =
            AccountStatusBadgeLayout::of(1, row.isOfficial, row.isTester, row.isBusiness, 15, 3);
        !badges.empty())
        line.x += badges.width() + 6;
    if (row.isLive()) {
        line.live = l10n::tr(QStringLiteral("В ЭФИРЕ"));
        // A gap of 7, a dot of 7, a gap of 4 and the text: the steps paint takes when it draws the
        // marker.
        line.liveWidth = 7 + 7 + 4 + QFontMetricsF(m_live).horizontalAdvance(line.live);
    }
    // With left 84, width 200, a badge taking 15 + 6 and a marker of 70, the title keeps 284 - 105
    // - 70 = 109.
    line.room = std::max(0.0, line.left + line.width - line.x - line.liveWidth);
    return line;
}

QRectF ChatRowPainter::titleRect(const QRectF &rect, const ChatRowValues &row) const
{
    const TitleLine line = titleLine(rect, row, trailingWidth(row));
    const QFontMetricsF metrics(row.isPinned ? m_titlePinned : m_title);
    // The part of the title that is visible, elided as on the row, so the rectangle ends with the
    // text and not with the free room.
    const double shown = metrics.horizontalAdvance(metrics.elidedText(oneLine(row.title), Qt::ElideRight, line.room));
    return {line.x, line.top, std::min(shown, line.room), m_titleHeight};
}

void ChatRowPainter::paint(QPainter &p, const QRectF &rect, const ChatRowValues &row, bool last, bool hovered,
                           const PreviewEmojiPainter *emoji) const
{
    const VelminaColors &colors = m_theme.colors;
    // Paired with the restore at the end, so fonts, pens, brushes and hints set for this row do
    // not reach what is painted next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Selection replaces the hover tint; the two are not laid over each other.
    if (row.selected)
        p.fillRect(rect, withOpacity(colors.accent, 0.10));
    else if (hovered)
        p.fillRect(rect, withOpacity(colors.accent, 0.06));

    const double top = rect.top() + m_density.padding;
    const double left = rect.left() + m_sizes.side;
    const double right = rect.right() - m_sizes.side;

    // The trailing column's texts, measured for the title's room and drawn
    // from the same shaping.
    const bool unread = row.unreadCount > 0 || row.markedUnread;
    // In selection mode both texts are empty and the circle takes the column, for which
    // trailingWidth answers 24 whatever the measured widths.
    const bool trails = !row.selectionMode;
    const OneLineText time = shapedIn(p, unread ? m_timeUnread : m_time, trails ? row.timeText : QString());
    const OneLineText badge =
        shapedIn(p, m_badge, trails && row.unreadCount >= 1 ? unreadBadgeText(row.unreadCount) : QString());

    // Avatar: the chat's initials on its colour until pictures arrive.
    if (m_options.avatars) {
        const double d = 2 * m_density.avatarRadius;
        // Copied because the row is const and the base has to be filled in from the painter.
        ChatIdentityAvatarLook avatar = row.avatar;
        avatar.avatar.base = m_avatarBase;
        paintChatIdentityAvatar(p, QRectF(left, top, d, d), avatar, false, colors, m_theme.dark, m_pictures,
                                m_avatarCache);
        // Painted after the avatar, so it lies on top of it.
        if (m_garland)
            m_garland->paint(p, QRectF(left, top, d, d));
    }

    // Trailing column.
    if (row.selectionMode) {
        const QRectF circle(right - 24, top + 12, 24, 24);
        if (row.selected) {
            p.setPen(QPen(colors.accent, 1.5));
            p.setBrush(colors.accent);
            // The inset is half the 1.5 px pen, which keeps the whole outline inside the 24 px
            // square.
            p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
            VelminaIcons::paint(p, QRectF(circle.center() - QPointF(8, 8), QSizeF(16, 16)), chatsIcons::tick(),
                                colors.onPrimary());
        } else {
            p.setPen(QPen(withOpacity(colors.textSec, 0.45), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        }
    } else {
        // This column hangs from the top padding, unlike the text column, which is centred in the
        // row.
        double y = top;
        if (!row.timeText.isEmpty()) {
            y += 2;
            const QFontMetricsF metrics(unread ? m_timeUnread : m_time);
            const double w = time.width();
            p.setFont(unread ? m_timeUnread : m_time);
            p.setPen(unread ? colors.accent : withOpacity(colors.textSec, 0.60));
            time.draw(p, QRectF(right - w, y, w + 1, metrics.height()), Qt::AlignRight | Qt::AlignVCenter);
            if (row.isPinned)
                VelminaIcons::paint(p, QRectF(right - w - 15, y + (metrics.height() - 12) / 2, 12, 12),
                                    chatsIcons::pin(), withOpacity(colors.textSec, 0.55));
            y += metrics.height();
        }
        y += m_sizes.badgeGap;
        if (row.unreadCount >= 1) {
            const QRectF pill = badgeRect(rect, row, badge.width());
            QColor fill = colors.accent;
            QColor text = colors.onPrimary();
            if (row.isMuted) {
                // The muted fill is translucent, so the text colour is chosen against the fill as
                // it looks over the surface and not against the raw colour.
                fill = withOpacity(colors.textSec, 0.35);
                text = readableTextOn(alphaBlend(fill, colors.surface));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            p.setFont(m_badge);
            p.setPen(text);
            badge.draw(p, pill, Qt::AlignCenter);
        } else if (row.markedUnread) {
            p.setPen(Qt::NoPen);
            p.setBrush(row.isMuted ? withOpacity(colors.textSec, 0.45) : colors.accent);
            p.drawEllipse(QRectF(right - 12, y, 12, 12));
        } else if (row.showDeliveryMark) {
            VelminaIcons::paint(p, QRectF(right - 16, y, 16, 16), row.isRead ? chatsIcons::doubleTick() : chatsIcons::tick(),
                                row.isRead ? withOpacity(colors.accent, 0.85) : withOpacity(colors.textSec, 0.64));
        }
    }

    // Text column, centred in the row.
    const bool previewLine = showsPreviewLine(row);
    const int lines = previewLinesFor(row);
    // The widths of the texts shaped above go in here, so the title's room follows from what was
    // actually drawn.
    const TitleLine titled = titleLine(rect, row, trailingWidth(row, time.width(), badge.width()));
    double y = titled.top;
    double x = titled.x;
    const double width = titled.width;

    // Title line: one badge, the title, the live marker.
    // At most one mark, the first of verified, tester and business.
    if (const AccountStatusBadgeLayout badges =
            AccountStatusBadgeLayout::of(1, row.isOfficial, row.isTester, row.isBusiness, 15, 3);
        !badges.empty())
        badges.paint(p, QPointF(titled.left, y + (m_titleHeight - badges.size) / 2));
    const QString &liveText = titled.live;
    const double liveWidth = titled.liveWidth;
    // Cut before it is shaped, then elided to the exact width; a very long title is not shaped
    // whole.
    OneLineText title = shapedIn(p, row.isPinned ? m_titlePinned : m_title, oneLine(lineHead(row.title, titled.room)));
    title.elide(titled.room);
    p.setPen(colors.textMain);
    title.draw(p, QRectF(x, y, titled.room, m_titleHeight), Qt::AlignLeft | Qt::AlignVCenter);
    if (!liveText.isEmpty()) {
        // The marker follows the title's end, so it stays next to a short title. It still fits
        // after a long one, since titled.room already leaves out liveWidth.
        double lx = x + title.width() + 7;
        p.setPen(Qt::NoPen);
        p.setBrush(colors.danger());
        p.drawEllipse(QRectF(lx, y + (m_titleHeight - 7) / 2, 7, 7));
        lx += 7 + 4;
        p.setFont(m_live);
        p.setPen(colors.danger());
        p.drawText(QRectF(lx, y, liveWidth, m_titleHeight), Qt::AlignLeft | Qt::AlignVCenter, liveText);
    }

    if (previewLine) {
        y += m_titleHeight + 2;
        // Back to the column's left edge: the preview starts under the badge and not under the
        // title's text.
        x = titled.left;
        if (row.isMuted) {
            VelminaIcons::paint(p, QRectF(x, y + (m_previewHeight - 12) / 2, 12, 12), chatsIcons::muted(),
                                withOpacity(colors.textSec, 0.5));
            x += 12 + 4;
        }
        if (row.actorAvatarUrl) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.accent, 0.25));
            p.drawEllipse(QRectF(x, y + (m_previewHeight - 15) / 2, 15, 15));
            x += 15 + 5;
        }
        // What the marks leave over. With both the muted icon (12 + 4) and the actor's disc (15 +
        // 5) the text loses 36 px.
        const double room = std::max(0.0, titled.left + width - x);
        const QString text = row.preview.value_or(QString());
        const PreviewForm form = previewFormOf(row);
        // Tested first, so a draft does not reach the emoji drawing and always keeps its label.
        if (form == PreviewForm::draft) {
            OneLineText label = shapedIn(p, m_draftLabel, l10n::tr(QStringLiteral("Черновик: ")));
            // In a narrow row the label may take all the room; the draft's text then gets a width
            // of 0 and not a negative one.
            const double labelWidth = std::min(room, label.width());
            label.elide(labelWidth);
            p.setPen(m_theme.scheme.error);
            label.draw(p, QRectF(x, y, labelWidth, m_previewHeight), Qt::AlignLeft | Qt::AlignVCenter);
            p.setFont(m_preview);
            p.setPen(withOpacity(colors.textSec, 0.85));
            drawLines(p, m_preview, text, QRectF(x + labelWidth, y, room - labelWidth, m_previewHeight), 1);
        } else if (emoji && drawEmojiLines(p, m_preview, withOpacity(colors.textSec, 0.85), text,
                                           QRectF(x, y, room, lines * m_previewHeight), lines, row.previewEmojiKey,
                                           *emoji)) {
            // drawn with its emoji
        } else if (form == PreviewForm::activity) {
            // Set to the same font that is passed on, because drawLines breaks lines with its
            // argument but draws with the painter's font.
            p.setFont(m_previewItalic);
            p.setPen(colors.accent);
            drawLines(p, m_previewItalic, text, QRectF(x, y, room, lines * m_previewHeight), lines);
        } else {
            p.setFont(m_preview);
            p.setPen(withOpacity(colors.textSec, 0.85));
            drawLines(p, m_preview, text, QRectF(x, y, room, lines * m_previewHeight), lines);
        }
    }

    // Half a pixel inside the row's bottom edge, so it needs no height of its own. In a row 400
    // wide it starts at 84 and runs 316 to the right edge.
    if (!last)
        p.fillRect(QRectF(rect.left() + kDividerStart, rect.bottom() - 0.5, rect.width() - kDividerStart, 0.5),
                   withOpacity(colors.textSec, 0.16));
    p.restore();
}

} // namespace velmina
