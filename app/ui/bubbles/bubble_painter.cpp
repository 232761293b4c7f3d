// How a laid-out bubble row is painted (`BubblePainter`): the bubble and
// its parts at the places the layout gave them (bubble_layouter.cpp), the
// link and sticker pack cards, the sender's badges, the assistant's action
// cards, the keyboard and its wait, and the date rows.

#include "ui/bubbles/bubble_layouter.h"

#include "ui/bubbles/bubble_metrics.h"
#include "ui/bubbles/group_call_invite.h"
#include "ui/bubbles/assistant_answer_rules.h"
#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "ui/bubbles/bubble_media.h"
#include "ui/bubbles/expandable_quote.h"
#include "ui/bubbles/link_card_store.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/widgets/account_status_badge.h"
#include "ui/widgets/picture_source.h"
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

namespace {

using namespace bubble_metrics;

// The width of the rim around a viewer's face: a disc in the ring colour fills the whole rect and
// the avatar is inset by this much on every side, so a 16 px rect holds a 14.4 px avatar.
constexpr double kViewerRing = 0.8;

// The card: a thumbnail (or the link icon), the title line when there is
// one and the host, and the load button while nothing was asked for.
void paintLinkCard(QPainter &painter, const LinkCardLayout &card, const BubbleFacts &f, const LinkCardStore *links)
{
    // Null without a store, or while the store has nothing under this address. Everything below
    // has to allow for that: the card is then drawn from its fallback title, the host and the link
    // icon alone.
    const LinkCardStore::Entry *entry = links ? links->entry(card.address) : nullptr;
    // An entry of any state, even an unfinished one, takes the button away; the title then gains
    // its room.
    const bool loadButton = card.fetchable && !entry;
    painter.save();
    painter.setPen(Qt::NoPen);
    // The tint is mixed with the bubble's own colour first, so the card's fill follows the bubble
    // it stands on.
    painter.setBrush(alphaBlend(withOpacity(f.colors.subtle(), 0.9), f.bubbleColor));
    painter.drawRoundedRect(card.rect, 12, 12);

    QPainterPath thumb;
    thumb.addRoundedRect(card.thumbnail, 8, 8);
    // A second save inside the card's own: the rounded clip and the accent wash belong to the
    // thumbnail only. Without the matching restore the title and host would be clipped away, as
    // they lie to the right of it.
    painter.save();
    painter.setClipPath(thumb, Qt::IntersectClip);
    painter.fillRect(card.thumbnail, withOpacity(f.colors.accent, 0.10));
    if (entry && !entry->thumbnail.isNull()) {
        // Scaled to cover the square and centred: a 200 × 100 picture in a 40 × 40 thumbnail
        // becomes 80 × 40, and the clip cuts 20 px off its left and right.
        const QSizeF size = QSizeF(entry->thumbnail.size()).scaled(card.thumbnail.size(), Qt::KeepAspectRatioByExpanding);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(card.thumbnail.center() - QPointF(size.width() / 2, size.height() / 2), size),
                          entry->thumbnail);
    } else {
        VelminaIcons::paint(painter, QRectF(card.thumbnail.center() - QPointF(8.5, 8.5), QSizeF(17, 17)),
                            bubbleIcons::link(), f.colors.accent);
    }
    painter.restore();

    // The loaded title counts only once the entry has finished; until then, or when it came
    // without one, the fallback stands. A finished entry whose title is present but blank does not
    // fall back: the card then shows the host alone.
    QString title = entry && entry->finished && entry->title ? *entry->title : card.fallbackTitle;
    title = MessageMarkup::normalizeText(title).trimmed();
    // A title that merely repeats the host, in whatever case, is dropped, so the same name does
    // not stand on both lines.
    const bool titled = !title.isEmpty() && title.compare(card.host, Qt::CaseInsensitive) != 0;
    const double left = card.thumbnail.right() + 8;
    const double right = (loadButton ? card.loadButton.left() : card.rect.right() - 7);
    // At least 1, since a narrow card could leave nothing, or less than nothing, between the
    // thumbnail and the right limit, and the width goes into both the rects and the eliding.
    const double width = std::max(1.0, right - left);
    // Starts from the painter's current font, so family and other traits are inherited from the
    // caller; only size and weight are set here. The host keeps 13 px when it stands alone and
    // drops to 11 px under a title.
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    QFont host = font;
    host.setWeight(QFont::Normal);
    if (titled) {
        host.setPixelSize(11);
        const QFontMetricsF titleMetrics(font);
        const QFontMetricsF hostMetrics(host);
        // Centres the two lines as one block on the thumbnail: with line heights 16 and 13 and a
        // centre at y = 30, the title starts at 15.5 and the host at 31.5.
        const double top = card.thumbnail.center().y() - (titleMetrics.height() + hostMetrics.height()) / 2;
        painter.setFont(font);
        painter.setPen(f.colors.textMain);
        painter.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(title, Qt::ElideRight, width));
        painter.setFont(host);
        painter.setPen(f.colors.textSec);
        painter.drawText(QRectF(left, top + titleMetrics.height(), width, hostMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, hostMetrics.elidedText(card.host, Qt::ElideRight, width));
    } else {
        const QFontMetricsF hostMetrics(host);
        painter.setFont(host);
        painter.setPen(f.colors.textMain);
        painter.drawText(QRectF(left, card.thumbnail.top(), width, card.thumbnail.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         hostMetrics.elidedText(card.host, Qt::ElideRight, width));
    }
    if (loadButton)
        VelminaIcons::paint(painter, QRectF(card.loadButton.center() - QPointF(8, 8), QSizeF(16, 16)), bubbleIcons::download(),
                            f.colors.textSec);
    painter.restore();
}

// Draws the pack's title, preview tiles, status line and buttons at the places held in `card`.
// Only the title's line breaks and the pictures' fit are worked out here; a null `pictures` leaves
// every tile a plain placeholder.
void paintStickerPackCard(QPainter &painter, const StickerPackCardLayout &card, const BubbleFacts &f, bool isMine,
                          PictureSource *pictures)
{
    using Status = StickerPackCardLayout::Status;
    const QColor ink = textColorOf(f, isMine);
    painter.save();
    painter.setFont(card.titleFont);
    painter.setPen(ink);
    const QFontMetricsF titleMetrics(card.titleFont);
    // Two lines at most, the second cut with an ellipsis.
    QTextLayout title(card.title, card.titleFont);
    // The text layout serves only to find where the lines break; the lines themselves go through
    // drawText, because the second one may have to be replaced by an elided string.
    title.beginLayout();
    double lineTop = card.titleRect.top();
    for (int line = 0; line < 2; ++line) {
        QTextLine text = title.createLine();
        if (!text.isValid())
            break;
        text.setLineWidth(card.titleRect.width());
        // True only for the second line with text still left after it. Then everything from that
        // line's start is elided, not just the part that fitted: in a title of 50 characters whose
        // second line covers 20 to 37, the text from 20 on is cut to the width, so the ellipsis
        // ends the line.
        const bool last = line == 1 && text.textStart() + text.textLength() < card.title.size();
        const QString shown = last ? titleMetrics.elidedText(card.title.mid(text.textStart()), Qt::ElideRight,
                                                             card.titleRect.width())
                                   : card.title.mid(text.textStart(), text.textLength());
        painter.drawText(QRectF(card.titleRect.left(), lineTop, card.titleRect.width(), titleMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, shown);
        lineTop += titleMetrics.lineSpacing();
    }
    title.endLayout();
    // Pictures are asked for in device pixels so they stay sharp on dense screens: a tile 60 wide
    // at a ratio of 1.5 asks for 90. A painter without a device counts as 1.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const auto &[tile, url] : card.previews) {
        const QImage picture = pictures && !url.isEmpty()
                                   ? pictures->picture(url, static_cast<int>(std::lround(tile.width() * ratio)))
                                   : QImage();
        // Covers a missing source, an empty address and a picture the source does not have now:
        // the tile gets a faint fill in the text colour and the loop goes on to the next.
        if (picture.isNull()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(ink, 0.08));
            painter.drawRoundedRect(tile, 12, 12);
            continue;
        }
        // Fitted inside the tile, unlike the link card's thumbnail: a 100 × 50 picture in a 60 ×
        // 60 tile becomes 60 × 30, centred, with nothing cut off.
        const QSizeF size = QSizeF(picture.size()).scaled(tile.size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(tile.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
    }
    painter.setFont(card.statusFont);
    painter.setPen(withOpacity(ink, 0.7));
    painter.drawText(card.statusRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(card.statusFont).elidedText(card.statusText, Qt::ElideRight, card.statusRect.width()));
    // The own bubble takes its text colour instead of the accent; on other bubbles the accent is
    // first adjusted for contrast with the bubble's colour.
    const QColor accent = isMine ? f.colors.textMsgOut : ensureContrastOn(f.colors.accent, f.bubbleColor);
    painter.setFont(card.buttonFont);
    // A null rect means the layout gave this card no retry button.
    if (!card.retry.isNull()) {
        painter.setPen(accent);
        painter.drawText(card.retry, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(QStringLiteral("Повторить")));
    }
    // Filled; faded until the pack has loaded.
    const bool enabled = card.status == Status::loaded;
    const QColor fill = isMine ? f.colors.textMsgOut : f.colors.accent;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(fill, enabled ? 1.0 : 0.38));
    painter.drawRoundedRect(card.open, card.open.height() / 2, card.open.height() / 2);
    // The label is the reverse of the fill: on the own bubble the button is filled with the text
    // colour and the label takes the bubble's colour. It keeps full strength while the fill is
    // faded.
    painter.setPen(isMine ? f.bubbleColor : f.colors.onPrimary());
    painter.drawText(card.open, Qt::AlignCenter, card.openLabel);
    painter.restore();
}

// Draws the badges from the top-left corner of `rect`; its size is not used. The badge layout is
// built anew from the same shared function and constants that the row's layout reads, so changing
// them there changes both the room and the picture.
void paintSenderBadges(QPainter &painter, const QRectF &rect, const SenderBadges &badges)
{
    if (rect.isNull())
        return;
    senderBadgeLayout(badges).paint(painter, rect.topLeft());
}

// An action block's card: the kind's icon (accent once done), the label, and
// a ring while the block is still arriving or a chevron when it has details;
// its details in monospace on the subtle fill under a hairline.
void paintAiActionCard(QPainter &painter, const AssistantSection &section, const VelminaColors &colors,
                       double runningOpacity)
{
    // The section must hold an action: it is read without a check here, and `paint` calls this
    // only after testing it.
    const AiAction &action = *section.action;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 0.5));
    painter.setBrush(colors.surface);
    painter.drawRoundedRect(section.rect, 16, 16);
    // Never below the icon's 18 px, so a low title, or none yet, still leaves room for the icon.
    // Icon, title and end mark are all centred on this height.
    const double headerHeight = std::max(18.0, section.titleLayout ? section.titleLayout->size().height() : 18.0);
    const QRectF header(section.rect.left() + 12, section.rect.top() + 12, section.rect.width() - 24, headerHeight);
    const AiActionLook look = aiActionLook(action.kind);
    // A block still arriving fades its icon with the pulse.
    QColor iconColor = action.closed ? colors.accent : colors.textSec;
    if (!action.closed)
        iconColor.setAlphaF(float(iconColor.alphaF() * std::clamp(runningOpacity, 0.0, 1.0)));
    // The fade touches the icon alone and multiplies its own alpha; the label and the ring stay
    // steady while the block arrives.
    VelminaIcons::paint(painter, QRectF(header.left(), header.center().y() - 9, 18, 18), look.icon, iconColor);
    if (section.titleLayout)
        section.titleLayout->draw(painter,
                                  QPointF(header.left() + kAiActionIconRoom,
                                          header.center().y() - section.titleLayout->size().height() / 2),
                                  {});
    const QRectF end(header.right() - 16, header.center().y() - 8, 16, 16);
    if (!action.closed) {
        painter.setPen(QPen(colors.textSec, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. The
        // arc starts at twelve o'clock and runs clockwise for 270°, leaving the upper left quarter
        // open. The rect is drawn in by 1 px, half the pen, so the stroke stays within the 16 px
        // square.
        painter.drawArc(end.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    } else if (aiActionExpandable(action)) {
        VelminaIcons::paint(painter, end, section.open ? hugeIcon(0xF2A0) : iconly(0xE910), colors.textSec);
    }
    if (section.open && section.layout) {
        // The hairline lies 7 px under the header and the details 7 px under the hairline: with an
        // 18 px header that is 37 and 44 px below the card's top. The card's rect is taken as
        // given, so changing these gaps also needs a matching height from the layout.
        const double lineY = section.rect.top() + 12 + headerHeight + 7;
        const QRectF panel(section.rect.left() + 0.5, lineY, section.rect.width() - 1,
                           section.rect.bottom() - lineY - 0.5);
        // The panel is a plain rectangle reaching down to the card's rounded bottom, so it is cut
        // to the card's outline. The half-pixel inset keeps it off the middle of the border
        // already drawn.
        QPainterPath clip;
        clip.addRoundedRect(section.rect.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.setClipPath(clip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.subtle());
        painter.drawRect(panel);
        painter.setClipping(false);
        painter.setPen(QPen(colors.border, 0.5));
        painter.drawLine(QPointF(section.rect.left(), lineY), QPointF(section.rect.right(), lineY));
        section.layout->draw(painter, QPointF(section.rect.left() + 14, lineY + 7), {});
    }
    painter.restore();
}

} // namespace

namespace {

// The wait for the bot over its keys: a small ring and "Отправка боту…" on
// a plate of the raised colour, in the middle of the keys' block.
void paintKeyboardBusy(QPainter &painter, const QRectF &block, const QFont &font, const VelminaColors &colors)
{
    const QString text = l10n::tr(QStringLiteral("Отправка боту…"));
    const QFontMetricsF metrics(font);
    const double ring = 14;
    // Ring, gap, text and 10 px of padding at each end: a text 100 wide gives 14 + 8 + 100 + 20 =
    // 142. The plate never grows wider than the keys' block; on a narrow one the text is elided to
    // what is left, the plate less 42.
    const double width = std::min(block.width(), ring + 8 + metrics.horizontalAdvance(text) + 20);
    const double height = std::max(metrics.height(), ring) + 10;
    const QRectF plate(block.center().x() - width / 2, block.center().y() - height / 2, width, height);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.raised(), 0.94));
    painter.drawRoundedRect(plate, height / 2, height / 2);
    const QRectF circle(plate.left() + 10, plate.center().y() - ring / 2, ring, ring);
    painter.setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // The same three-quarter ring as on an action card still arriving; it is drawn at a fixed
    // angle and does not turn by itself.
    painter.drawArc(circle, 90 * 16, -270 * 16);
    painter.setFont(font);
    painter.setPen(colors.textMain);
    painter.drawText(plate.adjusted(10 + ring + 8, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text, Qt::ElideRight, plate.width() - ring - 28));
    painter.restore();
}

} // namespace

// Paints one row back to front: avatar, frame, sender, media and texts, the cards, keyboard,
// reactions, and the snow last. The layout's rects are relative to the row, and `origin` moves
// them into place. Order matters wherever parts overlap, as with the time capsule on a photo. Some
// rows are replaced by a single card or a service line and end early.
void BubblePainter::paint(QPainter &painter, const BubbleRowLayout &layout, QPointF origin, const BubbleRowState &state,
                          PictureSource *pictures, const LinkCardStore *links, std::optional<qint64> animationMs,
                          const BubblePaintMedia &media)
{
    // Checked before the painter is saved, so this return needs no restore; each later one must
    // restore first, or the row's translation would leak into whatever is painted next.
    const BubbleFacts &f = layout.facts;
    if (f.drawsNothing)
        return;
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Comes before the cards that end the row early, so those rows keep their sender's avatar.
    if (!layout.avatar.isNull()) {
        paintInitialsAvatar(painter, layout.avatar, layout.avatarLook, pictures);
        if (!layout.businessMark.isNull()) {
            // The pen is 1.5 wide and the ellipse is drawn in by half of that, so the outer edge
            // of the stroke falls on the mark's rect.
            painter.setPen(QPen(f.colors.bgBody, 1.5));
            painter.setBrush(f.colors.accent);
            painter.drawEllipse(layout.businessMark.adjusted(0.75, 0.75, -0.75, -0.75));
            VelminaIcons::paint(painter, QRectF(layout.businessMark.center() - QPointF(3, 3), QSizeF(6, 6)),
                                bubbleIcons::business(), f.colors.onPrimary());
        }
    }
    // A lifecycle card stands for the whole row: no frame, sender, time or reactions follow. It is
    // given a zero point because the painter is already moved to the row's origin.
    if (layout.broadcastCard) {
        paintChannelBroadcastLifecycleCard(painter, *layout.broadcastCard, QPointF(), f.colors);
        painter.restore();
        return;
    }
    if (layout.groupCallCard) {
        paintGroupCallLifecycleCard(painter, *layout.groupCallCard, QPointF(), f.colors);
        painter.restore();
        return;
    }
    if (layout.aiLimit) {
        // Without a valid current time the card is painted for the moment it was laid out.
        paintAiLimitCard(painter, *layout.aiLimit, layout.bubble.topLeft(),
                         media.now.isValid() ? media.now : layout.aiLimit->laidOutAt, f.colors);
        painter.restore();
        return;
    }

    // The frame: the fill, the tail in the same colour, the outline border.
    // The tail is filled over the bubble in the same opaque colour: the same
    // picture as their union, without the cost of uniting paths.
    if (layout.filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(f.bubbleColor);
        painter.drawPath(layout.shapes->rounded(layout.bubble, f.cornerRadius));
        if (f.hasTail)
            painter.drawPath(layout.shapes->tail(layout.bubble, f.isTrailing));
        // A channel's publication card has no outline; the assistant's
        // answers get a hairline where the style draws none.
        std::optional<BubbleBorder> border = f.isChannelCard ? std::nullopt : f.bubbleBorder;
        // Tested after the channel card's border was dropped, so an answer that is also a channel
        // card would still get the hairline. On dark themes it is white at 18 of 255, about 7 %.
        if (!border && layout.assistantAnswer)
            border = BubbleBorder{f.isDark ? QColor(255, 255, 255, 18) : f.colors.border, 1};
        if (border) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(border->color, border->width));
            // Drawn in by half a pixel so that a 1 px stroke lies inside the bubble and on whole
            // pixels. It follows the rounded body only; the tail has no outline.
            painter.drawPath(layout.shapes->rounded(layout.bubble.adjusted(0.5, 0.5, -0.5, -0.5), f.cornerRadius));
        }
    }

    if (!layout.senderName.isEmpty()) {
        painter.setFont(layout.senderFont);
        painter.setPen(ensureContrastOn(f.colors.accent, f.bubbleColor));
        // The half pixel of slack keeps a name measured to exactly this width from being elided
        // through rounding.
        painter.drawText(layout.senderRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(layout.senderFont).elidedText(layout.senderName, Qt::ElideRight,
                                                                     layout.senderRect.width() + 0.5));
        paintSenderBadges(painter, layout.senderBadgesRect, layout.senderBadges);
    }

    // A service row keeps the frame and the sender's name painted above, then draws its own
    // content and ends; nothing further down applies to it.
    if (layout.service) {
        paintServiceRow(painter, *layout.service, pictures, f.colors);
        painter.restore();
        return;
    }
    paintBubbleHeads(painter, layout.heads, pictures);

    if (layout.attachment.kind != AttachmentKind::none)
        paintAttachment(painter, layout.attachment,
                        {f, media.playback, media.posters, state.waveZoom.get(), media.accessToken});
    if (!layout.media.isNull())
        paintMediaParts(painter, layout.mediaParts, layout.media, layout.mediaUrl,
                        {f, layout.isMine, pictures, animationMs, media.roundVideo ? &*media.roundVideo : nullptr,
                         layout.shapes.get(), media.videoSticker});
    // The capsule is painted only over something: a media block or a video attachment. It must
    // come after both, or they would cover the time.
    if (!layout.capsule.isNull() && (!layout.media.isNull() || layout.attachment.kind == AttachmentKind::video)) {
        const QRectF &capsule = layout.capsule;
        const QColor fill = layout.mediaParts.capsuleColor;
        // The key holds the fill and the size but not the place, so a capsule that only moved
        // keeps its key while a new colour or size changes it. The extra pixel on each side leaves
        // room for the antialiased edge.
        paintKept(painter, capsule.adjusted(-1, -1, 1, 1), qHashMulti(0, fill.rgba(), capsule.width(), capsule.height()),
                  *layout.keptCapsule, [&](QPainter &q) {
                      q.setPen(Qt::NoPen);
                      q.setBrush(fill);
                      q.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
                  });
        // The same padding constants the layout shares: a 60 × 20 capsule leaves 46 × 15 for the
        // time and marks.
        layout.meta.paint(painter, layout.capsule.adjusted(kCapsulePadX, kCapsulePadY, -kCapsulePadX, -kCapsulePadY));
    }
    if (layout.caption)
        layout.caption->draw(painter, layout.captionOrigin, state.revealedSpoilers);
    if (layout.transcript)
        layout.transcript->draw(painter, layout.transcriptOrigin, {});
    // The comments' entry has two forms: a bar with a divider, faces, count and arrow, or a filled
    // pill with icon and label. The save keeps either one's font, pen and brush from reaching the
    // parts after it.
    if (const auto &action = layout.comments) {
        painter.save();
        if (action->bar) {
            painter.fillRect(action->divider, action->lineColor);
            for (const auto &[rect, look] : action->faces) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(action->ring);
                // A full disc in the ring colour under an avatar inset by 1.2 px makes the rim.
                // Faces are painted in list order, so where two overlap the later one and its rim
                // lie on top.
                painter.drawEllipse(rect);
                paintInitialsAvatar(painter, rect.adjusted(1.2, 1.2, -1.2, -1.2), look, pictures);
            }
            // The count shrinks to fit rather than widen the bubble.
            QFont font = action->font;
            const double natural = QFontMetricsF(font).horizontalAdvance(action->label);
            // Scales by room over need: at 14 px, a label needing 140 in a box of 100 gets 14 ×
            // 100 / 140 = 10 px, rounded down and never below 8. The font must be sized in pixels,
            // since pixelSize() is -1 for one set in points and the result would then be 8.
            if (natural > action->text.width() && natural > 0)
                font.setPixelSize(std::max(8, static_cast<int>(font.pixelSize() * action->text.width() / natural)));
            painter.setFont(font);
            painter.setPen(action->textColor);
            painter.drawText(action->text, Qt::AlignLeft | Qt::AlignVCenter, action->label);
            VelminaIcons::paint(painter, action->icon, hugeIcon(0xF19A), action->iconColor);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(action->fill);
            painter.drawRoundedRect(action->rect, action->rect.height() / 2, action->rect.height() / 2);
            VelminaIcons::paint(painter, action->icon, iconly(0xE95B), action->iconColor);
            painter.setFont(action->font);
            painter.setPen(action->textColor);
            painter.drawText(action->text.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter, action->label);
        }
        painter.restore();
    }
    if (layout.mediaActionsVisible) {
        if (layout.mediaActionsOnCard) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(f.colors.raised());
            // The disc is 6 px smaller on every side than the button's rect: a 36 px rect gives a
            // 24 px disc around the 18 px icon.
            painter.drawEllipse(layout.mediaActions.adjusted(6, 6, -6, -6));
        }
        const QRectF icon(layout.mediaActions.center() - QPointF(9, 9), QSizeF(18, 18));
        VelminaIcons::paint(painter, icon, bubbleIcons::imageActions(), f.colors.textSec);
    }

    // The message's text is painted only through a section of kind text, so a row without one
    // shows no text even if `layout.text` is set. The other kinds are tried in turn, action, then
    // diff summary, and what is left is drawn as a plain card.
    for (const AssistantSection &section : layout.sections) {
        if (section.kind == AssistantSection::Kind::text) {
            if (layout.text && layout.selecting) {
                const QColor ink = layout.isMine ? f.colors.textMsgOut : f.colors.accent;
                // While selecting, the text is drawn with the selection and its highlight but
                // without the revealed spoilers, code scroll and inline emoji passed in the usual
                // case. The selection is worked out against the shown text, the same one being
                // drawn.
                layout.text->draw(painter, layout.textOrigin, {}, state.selection(layout.text->shownText()),
                                  withOpacity(ink, 0.3));
                painter.setFont(layout.selectionDoneFont);
                painter.setPen(layout.isMine ? f.colors.textMsgOut : ensureContrastOn(f.colors.accent, f.bubbleColor));
                painter.drawText(layout.selectionDone, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(QStringLiteral("Готово")));
            } else if (layout.text) {
                layout.text->draw(painter, layout.textOrigin, state.revealedSpoilers, {0, 0}, {}, state.codeScroll,
                                  media.inlineEmoji ? &media.inlineEmoji : nullptr);
            }
            continue;
        }
        if (section.action) {
            paintAiActionCard(painter, section, f.colors, media.aiActionOpacity);
            continue;
        }
        if (section.summary) {
            paintDiffSummaryCard(painter, *section.summary, section.rect.topLeft(), f.colors);
            continue;
        }
        painter.setPen(QPen(withOpacity(f.colors.border, 0.5), 0.5));
        painter.setBrush(withOpacity(f.colors.raised(), 0.5));
        painter.drawRoundedRect(section.rect, 14, 14);
        // Title and body share this inner corner, and `bodyTop` counts from it and not from the
        // card's edge: a value of 24 puts the body 36 px below the card's top.
        const QPointF inside = section.rect.topLeft() + QPointF(12, 12);
        if (section.titleLayout)
            section.titleLayout->draw(painter, inside, {});
        if (section.layout)
            section.layout->draw(painter, inside + QPointF(0, section.bodyTop), {});
    }

    // The time in its own place in the row; a null rect means it has none here, as when it is
    // shown in the capsule over media.
    if (!layout.metaRect.isNull())
        layout.meta.paint(painter, layout.metaRect);
    if (const auto &stack = layout.viewers) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto &[rect, look] : stack->faces) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(stack->ring);
            painter.drawEllipse(rect);
            paintInitialsAvatar(painter, rect.adjusted(kViewerRing, kViewerRing, -kViewerRing, -kViewerRing), look,
                                pictures);
        }
        painter.restore();
    }
    if (layout.linkCard)
        paintLinkCard(painter, *layout.linkCard, f, links);
    if (layout.stickerPack)
        paintStickerPackCard(painter, *layout.stickerPack, f, layout.isMine, pictures);
    if (layout.giftCard) {
        // On the own bubble every colour comes from its text colour.
        const QColor text = layout.isMine ? f.colors.textMsgOut : f.colors.textMain;
        // The quieter text: on the own bubble its text colour at 80 %, elsewhere the theme's
        // secondary colour as it is.
        QColor secondary = layout.isMine ? f.colors.textMsgOut : f.colors.textSec;
        if (layout.isMine)
            secondary.setAlphaF(0.8);
        const QColor accent = layout.isMine ? f.colors.textMsgOut : f.colors.accent;
        paintGiftMessageCard(painter, *layout.giftCard, text, secondary, accent, pictures, f.colors);
    }
    if (layout.poll)
        paintPollBlock(painter, *layout.poll, f.colors, layout.isMine, f.bubbleColor);
    if (layout.uploadCard)
        paintUploadCard(painter, *layout.uploadCard, f.colors);
    if (layout.translation) {
        const QColor ink = layout.isMine ? f.colors.textMsgOut : f.colors.accent;
        // Without a laid-out translation there is no text to select in, so an empty range is
        // passed and the layout is never read through a null pointer.
        const std::pair<int, int> selected = layout.translation->layout
                                               ? state.selection(layout.translation->layout->shownText())
                                               : std::pair<int, int>{0, 0};
        paintInlineTranslation(painter, *layout.translation, f.colors, selected, withOpacity(ink, 0.3));
    }
    if (layout.checklist)
        paintChecklistBlock(painter, *layout.checklist, state.pendingChecklistItems, f.colors, layout.isMine,
                            f.bubbleColor);

    // The keyboard: raised keys with their labels in the accent.
    if (!layout.keyboard.empty()) {
        painter.setFont(layout.keyboardFont);
        const QFontMetricsF metrics(layout.keyboardFont);
        const QColor key = withOpacity(f.colors.raised(), 0.96);
        // The contrast is checked against the raised colour, which the keys are filled with at 96
        // %, and not against the bubble.
        const QColor ink = ensureContrastOn(f.colors.accent, f.colors.raised());
        painter.save();
        // Dims the keys while the bot is awaited. The restore after the loop ends this, so the
        // plate over them is painted at full strength.
        if (state.keyboardBusy)
            painter.setOpacity(0.45);
        // Grows to enclose every key; a null rect united with the first key gives that key's rect.
        // The waiting plate is centred in the result.
        QRectF block;
        for (const KeyboardButtonLayout &button : layout.keyboard) {
            painter.setPen(QPen(withOpacity(f.colors.border, 0.6), 0.75));
            painter.setBrush(key);
            painter.drawRoundedRect(button.rect.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
            painter.setPen(ink);
            // Half the inset on each side: a key 100 wide leaves 88 for its label, and a longer
            // one is elided.
            const QRectF text = button.rect.adjusted(kKeyboardPadX / 2, 0, -kKeyboardPadX / 2, 0);
            painter.drawText(text, Qt::AlignCenter, metrics.elidedText(button.label, Qt::ElideRight, text.width()));
            block = block.united(button.rect);
        }
        painter.restore();
        if (state.keyboardBusy)
            paintKeyboardBusy(painter, block, layout.keyboardFont, f.colors);
    }

    // The reactions; a changed capsule comes in over the old one going out.
    if (layout.reactions) {
        const ReactionRowLayout &row = *layout.reactions;
        // The compact form borrows the time's colour but at full opacity, since that colour may
        // carry an alpha of its own.
        const QColor ink = row.form == ReactionRowForm::compact ? withOpacity(layout.meta.look.color, 1.0)
                                                                : f.colors.textMain;
        // Takes the row by reference because the one coming in is told apart by its address; a
        // copy would never match and its emoji would stay still.
        const auto draw = [&](const ReactionRowLayout &capsule, double opacity, double shift) {
            // Only the capsule coming in plays; the one going out is still.
            const ReactionEmojiPainter *emoji = &capsule == &row && media.reactionEmoji ? &media.reactionEmoji : nullptr;
            capsule.paint(painter, f.colors.raised(), f.colors.border, ink, f.colors.accent, opacity, shift,
                          f.colors.bgBody, pictures, emoji);
            // The chip is painted outside the capsule's own paint, so it has to be given the same
            // opacity and shift here to fade and slide along with it.
            if (media.reactionChip && !capsule.video.isNull()) {
                painter.save();
                painter.setOpacity(opacity);
                paintReactionChip(painter, capsule.video.translated(shift, 0), *media.reactionChip, f.colors.accent,
                                  f.colors.danger());
                painter.restore();
            }
        };
        const double elapsed = state.reactionFadeMs;
        if (state.fadingReactions && ReactionFade::running(elapsed)) {
            draw(*state.fadingReactions, ReactionFade::outgoing(elapsed), 0);
            const double in = ReactionFade::incoming(elapsed);
            const double side = row.alignStart ? -1.0 : 1.0;
            // The new row slides in from its aligned side by up to 2.5 % of its width: for a row
            // 200 wide, 5 px at the start, 3 px at an incoming value of 0.4, none at 1. It moves
            // rightwards when aligned to the start, leftwards otherwise.
            draw(row, in, (1 - in) * 0.025 * row.rect.width() * side);
        } else {
            draw(row, 1.0, 0);
        }
    }
    // In front of the bubble and its content: the snow lies over the edge.
    if (f.snowCap && layout.filled)
        f.snowCap->paint(painter, layout.bubble);
    painter.restore();
}

// Independent of the bubble rows: only the pill and its label, relative to `origin`. Both are
// slightly translucent, so what lies behind the row shows through a little; the painter is left as
// it was found.
void BubblePainter::paintDate(QPainter &painter, const DateRowLayout &layout, QPointF origin,
                              const VelminaColors &colors)
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(colors.textSec, 0.12), 0.5));
    painter.setBrush(withOpacity(colors.surface, 0.86));
    painter.drawRoundedRect(layout.pill, layout.pill.height() / 2, layout.pill.height() / 2);
    painter.setFont(layout.font);
    painter.setPen(withOpacity(colors.textMain, 0.78));
    painter.drawText(layout.pill, Qt::AlignCenter, layout.label);
    painter.restore();
}

} // namespace velmina
