/*
 * Turns a message into the two heads above a bubble's content, the forward strip and the reply
 * quote, and then measures and paints them. bubbleHeadsOf collects plain data, asking the optional
 * callbacks in BubbleHeadSources for names, previews and stored messages. layoutBubbleHeads turns
 * that data into fonts, colours and rectangles stacked from the top, and paintBubbleHeads draws
 * those without measuring the layout anew. A null rectangle means that a part is absent, and the
 * painter relies on it. Between layout and painting a caller may move the result with translate or
 * widen it with stretchTo.
 */
#include "ui/bubbles/bubble_heads.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "theme/color_utils.h"
#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/bubble_media.h"
#include "ui/bubbles/expandable_quote.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// A missing key reads as empty text, so callers need no test of their own.
QString headText(const Json &map, std::string_view key)
{
    const Json *value = field(map, key);
    return value ? textForm(*value) : QString();
}

// "_id" wins; "id" counts only when the former is missing or empty.
QString headIdOf(const Json &map)
{
    QString id = idToString(field(map, "_id"));
    return id.isEmpty() ? idToString(field(map, "id")) : id;
}

// A stored message's picture: its own staged file only when made here.
QString storedThumbnail(const Message &stored)
{
    // An empty type counts as text and so has no picture. A message with a view duration gives
    // none either, so a quote does not keep on show what was meant to be seen for a limited time.
    const QString type = stored.type.isEmpty() ? QStringLiteral("text") : stored.type;
    if ((type != u"image" && type != u"sticker") || stored.viewDuration)
        return {};
    return messageMediaSource(stored);
}

// The words a forwarded media message carries in place of a text: matched,
// not shown.
bool isPlaceholderBody(const QString &type, const QString &body)
{
    // The word is compared trimmed and in lower case with the Russian word, its translation in the
    // current language and the English one. An image with the body " Фото " matches; a longer
    // caption such as "фото кота" does not.
    const QString word = body.trimmed().toLower();
    if (word.isEmpty())
        return false;
    const auto among = [&](std::initializer_list<const char16_t *> words) {
        for (const char16_t *w : words) {
            const QString russian = QString::fromUtf16(w);
            if (word == russian || word == l10n::tr(russian).toLower())
                return true;
        }
        return false;
    };
    if (type == u"file")
        return among({u"файл", u"документ"}) || word == u"file";
    if (type == u"image")
        return among({u"фото", u"изображение"}) || word == u"image";
    if (type == u"video" || type == u"p2p_video")
        return among({u"видео"}) || word == u"video";
    if (type == u"audio")
        return among({u"аудио"}) || word == u"audio";
    if (type == u"voice")
        return among({u"голосовое сообщение"}) || word == u"voice message";
    // Other types, plain text among them, have no placeholder: someone who wrote just "фото" keeps
    // that text.
    return false;
}

QFont headFont(const QFont &base, double px, QFont::Weight weight, double spacing = 0)
{
    QFont font = base;
    // Qt accepts only pixel sizes above zero, hence the floor of 1 for tiny scales. Sizes are
    // rounded to whole pixels: 13.5 at scale 1 becomes 14.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

bool operator==(const ReplyQuoteHead &a, const ReplyQuoteHead &b)
{
    return a.repliedId == b.repliedId && a.senderName == b.senderName && a.text == b.text
        && a.thumbnail == b.thumbnail;
}

bool operator==(const ForwardStripHead &a, const ForwardStripHead &b)
{
    return a.messageId == b.messageId && a.heading == b.heading && a.body == b.body && a.isLong == b.isLong
        && a.compact == b.compact && a.userId == b.userId && a.shownName == b.shownName && a.source == b.source;
}

// Both members are optional: two absent heads are equal, an absent and a present one are not.
bool operator==(const BubbleHeads &a, const BubbleHeads &b) { return a.forward == b.forward && a.quote == b.quote; }

// `replyTo` comes in two shapes: the replied message itself as an object, or just its id, which is
// looked up among the stored messages. Null, an empty object, an empty id or an id that is not
// found all give nullopt, and the bubble then has no quote.
std::optional<Json> repliedMessageOf(const Message &message, const BubbleHeadSources &sources)
{
    if (!message.replyTo || message.replyTo->is_null())
        return std::nullopt;
    const Json &reply = *message.replyTo;
    if (reply.is_object())
        return reply.empty() ? std::nullopt : std::optional<Json>(reply);
    const QString id = idToString(reply);
    if (id.isEmpty() || !sources.findMessage)
        return std::nullopt;
    if (const MessagePtr stored = sources.findMessage(id))
        return stored->toJson();
    return std::nullopt;
}

QString replyQuoteThumbnail(const Json &replied, const BubbleHeadSources &sources)
{
    // The map can lend a picture only with both an address and a type. If either is missing, the
    // stored message decides, and its answer is final even when it is empty; the map is used again
    // only if no stored message is found.
    const QString ownUrl = headText(replied, "fileUrl").trimmed();
    const Json *type = field(replied, "type");
    if (ownUrl.isEmpty() || !type) {
        // The map lends no picture: the stored message with its id may.
        const QString id = headIdOf(replied);
        if (!id.isEmpty() && sources.findMessage)
            if (const MessagePtr stored = sources.findMessage(id))
                return storedThumbnail(*stored);
    }
    // The map itself: its "localFilePath" names a file on the sender's
    // machine, never one to open here; only the service's address counts.
    const QString kind = type ? textForm(*type) : QString();
    if ((kind != u"image" && kind != u"sticker") || field(replied, "viewDuration"))
        return {};
    // A fresh Message that holds nothing but the address goes through the same resolver as stored
    // ones, so no local path from the map can reach it.
    Message wire;
    wire.fileUrl = ownUrl;
    return messageMediaSource(wire);
}

// Splits a reply that quotes only a fragment: leading lines marked "> ", a blank line, then the
// answer. For "> hello\n\nyes" in reply to "hello world" the blank is at 7, the quote is "hello"
// and the rest, from 9 on, is "yes". In all other cases the text comes back whole and without a
// quote.
QuoteSplit quoteReplyText(const QString &text, const QString &replyText)
{
    const qsizetype blank = text.indexOf(QStringLiteral("\n\n"));
    if (!text.startsWith(QStringLiteral("> ")) || blank < 0 || replyText.isEmpty())
        return {std::nullopt, text};
    const QStringList lines = text.left(blank).split(QLatin1Char('\n'));
    QStringList quoted;
    for (const QString &line : lines) {
        // One unmarked line before the blank makes the whole text ordinary: "> a\nb\n\nc" is not
        // split.
        if (!line.startsWith(QStringLiteral("> ")))
            return {std::nullopt, text};
        quoted << line.mid(2);
    }
    const QString quote = quoted.join(QLatin1Char('\n'));
    // The fragment has to occur in the replied text. Otherwise a message whose author merely began
    // with "> " would lose its first lines to a quote of something never said there.
    if (quote.trimmed().isEmpty() || !replyText.contains(quote))
        return {std::nullopt, text};
    return {quote, text.mid(blank + 2)};
}

// The name, thumbnail and text are gathered independently; a missing callback leaves its part
// empty, and the layout then leaves out the name row or the picture.
std::optional<ReplyQuoteHead> replyQuoteHead(const Message &message, const BubbleHeadSources &sources)
{
    const std::optional<Json> replied = repliedMessageOf(message, sources);
    if (!replied)
        return std::nullopt;
    ReplyQuoteHead head;
    head.repliedId = headIdOf(*replied);
    head.thumbnail = replyQuoteThumbnail(*replied, sources);
    if (sources.userNameFromMap)
        if (const Json *sender = field(*replied, "sender"))
            head.senderName = sources.userNameFromMap(*sender);
    // Hidden spoilers never show in a quote.
    const QString content = MessageMarkup::maskSpoilers(headText(*replied, "content"));
    QString preview = content;
    // Blank content, as with media, and a bare sticker pack link say little in a quote, so the
    // preview text stands in for them.
    if (content.trimmed().isEmpty() || stickerPackCodeFromLink(content))
        preview = sources.messagePreview ? sources.messagePreview(*replied) : QString();
    preview = MessageMarkup::normalizeText(preview);
    // The fragment is matched against the masked and normalised preview, not the raw content. A
    // fragment that does not occur in that form is dropped, and the whole preview is shown in its
    // place.
    const QuoteSplit split = quoteReplyText(message.content.value_or(QString()), preview);
    head.text = split.quote.value_or(preview);
    return head;
}

// Settles who or what the strip names, which text it shows and how the heading reads. The fields
// are filled in order, because the later ones build on the earlier: the user id leads to the
// author, the author to the shown name, and that to the heading.
std::optional<ForwardStripHead> forwardStripHead(const Message &message, bool compact, const BubbleHeadSources &sources)
{
    ForwardStripHead out;
    out.messageId = message.id;
    out.compact = compact;
    const QString from = message.forwardedFrom.value_or(QString());
    // The record keeps the author's id and the name the service (or the
    // author's map: a business's company, else the username) gives.
    QString name = message.forwardedFromName.value_or(QString());
    QString userId = from;
    // A source given as an object may name the user itself, and that id then replaces the one in
    // `forwardedFrom`. Anything but an object is ignored, and `out.source` keeps its default.
    if (message.forwardedSource && message.forwardedSource->is_object()) {
        out.source = *message.forwardedSource;
        if (const QString sourceUser = idToString(field(out.source, "userId")); !sourceUser.isEmpty())
            userId = sourceUser;
    }
    out.userId = userId;
    const QString author = sources.userDisplayName ? sources.userDisplayName(userId, name) : name;
    const QString chatType = headText(out.source, "chatType");
    const QString chatName = headText(out.source, "chatName").trimmed();
    const bool fromChat = chatType == u"group" || chatType == u"channel";
    // A group or channel is named by its chat, but only if it has a name; a blank one falls back
    // on the author.
    out.shownName = fromChat && !chatName.isEmpty() ? chatName : author;
    QString forwarded = message.forwardedContent.value_or(QString());
    if (forwarded.isEmpty())
        forwarded = message.content.value_or(QString()).trimmed();
    // With no origin, no text and no author there is nothing to show, so the strip is left out
    // altogether.
    if (from.isEmpty() && forwarded.isEmpty() && author.isEmpty())
        return std::nullopt;
    const QString type = message.type.isEmpty() ? QStringLiteral("text") : message.type;
    QString body = forwarded;
    // A media message without text borrows a preview. The next test then clears a body that only
    // names the media type, such as "фото" for an image, leaving the heading alone.
    if (body.isEmpty() && type != u"text" && sources.messagePreview)
        body = sources.messagePreview(message.toJson());
    if (isPlaceholderBody(type, body))
        body.clear();
    out.body = body;
    // Long means more than 160 characters or at least three line breaks, that is four lines. It is
    // judged on the whole body, not on what fits the bubble.
    out.isLong = body.size() > 160 || body.count(QLatin1Char('\n')) >= 3;
    const QString trimmedAuthor = author.trimmed();
    // The author is added beside the chat only when the two names differ: "News" with author "Ann"
    // reads "News · Ann", while a channel "News" that posts as "News" is named once.
    const QString authorLabel = fromChat && !trimmedAuthor.isEmpty() && trimmedAuthor != chatName ? trimmedAuthor : QString();
    if (out.shownName.isEmpty())
        out.heading = l10n::tr(QStringLiteral("Переслано"));
    else if (fromChat && !authorLabel.isEmpty())
        out.heading = l10n::trFormat(QStringLiteral("Переслано из {0} · {1}"), {out.shownName, authorLabel});
    else if (fromChat)
        out.heading = l10n::trFormat(QStringLiteral("Переслано из {0}"), {out.shownName});
    else
        out.heading = l10n::trFormat(QStringLiteral("Переслано от: {0}"), {out.shownName});
    return out;
}

BubbleHeads bubbleHeadsOf(const Message &message, bool isSystemOrCall, bool compactForward,
                          const BubbleHeadSources &sources)
{
    BubbleHeads heads;
    if (isSystemOrCall)
        return heads;
    // Either an origin or a forwarded text makes a message forwarded. The quote is worked out
    // independently, so a bubble may carry both heads.
    const bool forwarded = !message.forwardedFrom.value_or(QString()).isEmpty()
                        || !message.forwardedContent.value_or(QString()).isEmpty();
    if (forwarded)
        heads.forward = forwardStripHead(message, compactForward, sources);
    heads.quote = replyQuoteHead(message, sources);
    return heads;
}

// Tests the form alone: exactly 24 hexadecimal digits. openForwardSource uses it to decide whether
// the service can be asked. The pattern is static, so it is built once.
bool isServerMessageId(const QString &id)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{24}$"));
    return hex.match(id).hasMatch();
}

bool usesPaleBubblePalette(const VelminaColors &colors)
{
    // rgb() reports full alpha whatever the colour's own, so only the red, green and blue parts
    // are compared. Both fills have to match exactly; a theme that changes one of them gets the
    // blended colours instead.
    return colors.msgIn.rgb() == 0xFFF0F3F7 && colors.msgOut.rgb() == 0xFFE2EDF7;
}

// Tries the preferred colour, then the fallback if it is valid, and settles for black or white
// when neither reaches `minimum`.
QColor readableQuoteColor(const QColor &preferred, const QColor &fallback, const QColor &background, double minimum)
{
    if (contrastRatio(preferred, background) >= minimum)
        return preferred;
    if (fallback.isValid() && contrastRatio(fallback, background) >= minimum)
        return fallback;
    // By the WCAG formula black and white contrast equally with a background of luminance 0.179:
    // 0.229 / 0.05 and 1.05 / 0.229 are both about 4.58. Black is better above it and white below,
    // so the winner also meets the 4.5 used for text.
    return relativeLuminance(background) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

ReplyQuoteLook replyQuoteLook(const VelminaColors &colors, bool isMine)
{
    ReplyQuoteLook look;
    const QColor text = isMine ? colors.textMsgOut : colors.incomingText();
    if (usesPaleBubblePalette(colors))
        look.background = isMine ? QColor(0xD7, 0xE6, 0xF2) : QColor(0xE6, 0xED, 0xF4);
    else
        look.background = alphaBlend(withOpacity(colors.accent, 0.06), isMine ? colors.msgOut : colors.msgIn);
    // The line needs only 3.0, the usual WCAG level for graphics, while the name and text need
    // 4.5. The same accent may therefore serve the line and yet be replaced for the name.
    look.line = readableQuoteColor(colors.accent, text, look.background, 3.0);
    look.name = readableQuoteColor(colors.accent, text, look.background, 4.5);
    look.text = readableQuoteColor(text, QColor(), look.background, 4.5);
    return look;
}

BubbleCorners replyQuoteRadii(const BubbleCorners &b, bool isMine)
{
    // The near corners lie on the side of the bubble's owner, right for own messages and left for
    // others, and stay rounder. A bubble corner of 20 gives far 14, cut to 12, and near 17, cut to
    // 14; a corner of 6 gives 4 for both.
    const auto far = [](double corner) { return std::clamp(corner - 6, 4.0, 12.0); };
    const auto near = [](double corner) { return std::clamp(corner - 3, 4.0, 14.0); };
    if (isMine)
        return {far(b.topLeft), near(b.topRight), far(b.bottomLeft), near(b.bottomRight)};
    return {near(b.topLeft), far(b.topRight), near(b.bottomLeft), far(b.bottomRight)};
}

ForwardStripLook forwardStripLook(const VelminaColors &colors, bool isMine)
{
    ForwardStripLook look;
    const bool pale = usesPaleBubblePalette(colors);
    look.text = withOpacity(isMine ? colors.textMsgOut : colors.incomingText(), 0.94);
    // On an own bubble outside the pale palette the accent is taken from the text colour instead
    // of the theme's accent; on incoming and pale bubbles the theme's accent is used.
    look.accent = !isMine || pale ? colors.accent : withOpacity(colors.textMsgOut, 0.9);
    if (pale)
        look.background = isMine ? QColor(0xD7, 0xE6, 0xF2) : QColor(0xE6, 0xED, 0xF4);
    else
        look.background = isMine ? withOpacity(Qt::white, 0.11) : withOpacity(colors.accent, 0.07);
    return look;
}

// Breaks the text into at most `lines` rows joined by line feeds, so that callers can split the
// result and draw row by row without wrapping again. `lines` has to be at least 1, as the cut is
// made on reaching row `lines` - 1.
QString clampToLines(const QString &text, const QFont &font, double width, int lines)
{
    const QFontMetricsF metrics(font);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    QStringList shown;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        std::vector<std::pair<int, int>> spans;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the length is read, since it decides how much text
            // the line takes. The floor of 1 keeps a zero or negative width out of the layout.
            line.setLineWidth(std::max(1.0, width));
            spans.emplace_back(line.textStart(), line.textLength());
        }
        layout.endLayout();
        // A paragraph takes at least one row, so blank lines in the text are kept and count
        // towards the limit.
        if (spans.empty())
            spans.emplace_back(0, 0);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            // With a limit of 4 the first three rows are copied as wrapped, and the fourth starts
            // at its own span and takes the rest of its paragraph. The " …" added before eliding
            // matters when that rest would fit but another paragraph follows: the cut stays
            // visible.
            if (static_cast<int>(shown.size()) == lines - 1) {
                // The last line takes the rest, cut with an ellipsis when
                // more follows.
                const bool more = i + 1 < spans.size() || p + 1 < paragraphs.size();
                const QString rest = paragraph.mid(spans[i].first).trimmed();
                shown << (more ? metrics.elidedText(rest + QStringLiteral(" …"), Qt::ElideRight, width) : rest);
                return shown.join(QLatin1Char('\n'));
            }
            shown << paragraph.mid(spans[i].first, spans[i].second).trimmed();
        }
    }
    return shown.join(QLatin1Char('\n'));
}

// Shifts the whole finished layout. The quote's text object holds no place of its own here, so its
// origin moves along with the rectangles.
void BubbleHeadsLayout::translate(QPointF by)
{
    if (forward) {
        for (QRectF *r : {&forward->rect, &forward->bar, &forward->headingRow, &forward->icon, &forward->heading,
                          &forward->expand, &forward->body, &forward->more})
            if (!r->isNull())
                r->translate(by);
    }
    if (quote) {
        for (QRectF *r : {&quote->rect, &quote->line, &quote->thumbnail, &quote->name})
            if (!r->isNull())
                r->translate(by);
        quote->textOrigin += by;
    }
}

// Widens the heads to the final width of the bubble and never narrows them. The text rectangles
// stay, since the wrapping was done for the old width; the expand icon moves by the growth and so
// keeps its distance of 9 from the right edge.
void BubbleHeadsLayout::stretchTo(double width)
{
    if (forward) {
        const double grow = width - forward->rect.width();
        if (grow > 0) {
            forward->rect.setWidth(width);
            forward->headingRow.setWidth(forward->headingRow.width() + grow);
            if (!forward->expand.isNull())
                forward->expand.translate(grow, 0);
        }
    }
    if (quote && width > quote->rect.width())
        quote->rect.setWidth(width);
}

// Stacks the strip and then the quote, with `y` as the running top. `width` is the room on offer,
// while `naturalWidth` reports what the wider head needs, so a bubble can shrink to its content.
// With neither head both stay at their start values.
BubbleHeadsLayout layoutBubbleHeads(const BubbleHeads &heads, const VelminaColors &colors, bool isMine,
                                    const BubbleCorners &bubbleRadius, double width, const QFont &font,
                                    double scale, bool quoteUnfolded)
{
    BubbleHeadsLayout out;
    double y = 0;
    if (heads.forward) {
        ForwardStripLayout strip;
        strip.head = *heads.forward;
        strip.look = forwardStripLook(colors, isMine);
        strip.headingFont = headFont(font, 13 * scale, QFont::DemiBold, -0.12);
        strip.bodyFont = headFont(font, 13.5 * scale, QFont::Normal, -0.08);
        strip.moreFont = headFont(font, 13 * scale, QFont::DemiBold);
        const QFontMetricsF headingMetrics(strip.headingFont);
        const bool hasBody = !strip.head.body.isEmpty();
        const double iconSide = 14 * scale;
        const double expandSide = hasBody ? 29 : 0;
        // 14 is the left padding, which leaves room for the bar, and 9 the right. At width 300 and
        // scale 1 the inner room is 277, and with a body the heading gets 277 - 14 - 6 - 29 = 228.
        const double inner = std::max(1.0, width - 14 - 9);
        const double headingRoom = std::max(1.0, inner - iconSide - 6 - expandSide);
        // Rounding up and adding 1 gives slack for fractional advances, so a heading that fits is
        // not elided by the painter. A longer one is capped at the room and elided there.
        const double headingWidth = std::min(headingRoom, std::ceil(headingMetrics.horizontalAdvance(strip.head.heading)) + 1);
        // The row is as high as its tallest part, so with a body it is at least the 29 of the
        // expand square, and the icon is centred in it.
        const double headingLine = std::max({std::ceil(headingMetrics.height() * 1.0), iconSide, expandSide});
        double natural = iconSide + 6 + headingWidth + expandSide;
        double cy = 9;
        strip.headingRow = QRectF(14, cy, iconSide + 6 + headingWidth, headingLine);
        strip.icon = QRectF(14, cy + (headingLine - iconSide) / 2, iconSide, iconSide);
        strip.heading = QRectF(strip.icon.right() + 6, cy, headingWidth, headingLine);
        if (hasBody)
            strip.expand = QRectF(strip.heading.right(), cy, expandSide, expandSide);
        cy += headingLine;
        if (hasBody) {
            const double bodyRoom = std::max(1.0, inner - 5);
            // Hidden spoilers stay hidden here; the full-text dialog,
            // opened on purpose, shows them.
            strip.bodyShown = clampToLines(MessageMarkup::maskSpoilers(strip.head.body), strip.bodyFont, bodyRoom, 4);
            const QFontMetricsF bodyMetrics(strip.bodyFont);
            const QStringList lines = strip.bodyShown.split(QLatin1Char('\n'));
            double widest = 0;
            for (const QString &line : lines)
                widest = std::max(widest, bodyMetrics.horizontalAdvance(line));
            // At scale 1 a row is ceil(17.28) = 18 high, so four rows take 72. The painter gets
            // the row height back by dividing the body's height by the number of rows.
            const double lineHeight = std::ceil(13.5 * scale * 1.28);
            strip.body = QRectF(14, cy + 3, std::min(bodyRoom, std::ceil(widest) + 1), lineHeight * lines.size());
            natural = std::max(natural, strip.body.width() + 5);
            cy = strip.body.bottom();
            // The label follows `isLong`, not the clamping: a shorter text cut in a narrow bubble
            // ends with an ellipsis and has only the expand icon.
            if (strip.head.isLong) {
                const QFontMetricsF moreMetrics(strip.moreFont);
                const QString label = l10n::tr(QStringLiteral("Показать полностью"));
                strip.more = QRectF(14, cy + 4, std::ceil(moreMetrics.horizontalAdvance(label)) + 1,
                                    std::ceil(moreMetrics.height()));
                natural = std::max(natural, strip.more.width());
                cy = strip.more.bottom();
            }
        }
        // The strip is only as wide as its widest part plus the paddings 14 and 9, and never wider
        // than the room given.
        const double stripWidth = std::min(width, natural + 14 + 9);
        strip.rect = QRectF(0, y, stripWidth, cy + 11);
        strip.bar = QRectF(0, y + 8, 3, std::max(0.0, strip.rect.height() - 16));
        // The heading row and everything under it move with the strip's top.
        for (QRectF *r : {&strip.headingRow, &strip.icon, &strip.heading, &strip.expand, &strip.body, &strip.more})
            if (!r->isNull())
                r->translate(0, y);
        // The icon was placed right after the heading. Only now is the strip's width known, which
        // a wide body may have set, so the icon is moved to the right edge here.
        if (!strip.expand.isNull())
            strip.expand.moveRight(strip.rect.right() - 9);
        out.naturalWidth = std::max(out.naturalWidth, stripWidth);
        y = strip.rect.bottom() + (strip.head.compact ? 1 : 4);
        out.forward = std::move(strip);
    }
    if (heads.quote) {
        ReplyQuoteLayout quote;
        quote.head = *heads.quote;
        quote.look = replyQuoteLook(colors, isMine);
        quote.radii = replyQuoteRadii(bubbleRadius, isMine);
        quote.nameFont = headFont(font, 13 * scale, QFont::DemiBold);
        const QFont textFont = headFont(font, 14 * scale, QFont::Normal);
        const bool thumb = !quote.head.thumbnail.isEmpty();
        // The line starts at 10 and is 3 wide, so the text at 21 keeps a gap of 8. At width 300
        // the text has 269, and with a picture of 38 and its gap of 8 it has 223.
        const double left = 10 + 11;
        const double room = std::max(1.0, width - left - 10 - (thumb ? 38 + 8 : 0));
        // The text object wraps itself to `room`, folded or unfolded, and its size then drives the
        // quote's width and height, so it has to exist before the rectangles are worked out.
        quote.text = std::make_shared<ExpandableQuote>(quote.head.text, textFont, room, quoteUnfolded);
        double column = 0;
        double columnWidth = quote.text->size().width();
        const double columnLeft = left + (thumb ? 38 + 8 : 0);
        if (!quote.head.senderName.isEmpty()) {
            const QFontMetricsF nameMetrics(quote.nameFont);
            const double nameWidth = std::min(room, std::ceil(nameMetrics.horizontalAdvance(quote.head.senderName)) + 1);
            quote.name = QRectF(columnLeft, y + 9, nameWidth, std::ceil(13 * scale * 1.3));
            column = quote.name.height();
            columnWidth = std::max(columnWidth, nameWidth);
        }
        column += 3;
        quote.textOrigin = QPointF(columnLeft, y + 9 + column);
        column += quote.text->size().height();
        // A picture sets a least height of 38. Beside a taller column it is centred, and the line
        // at the left spans the same inner height.
        const double innerHeight = std::max(column, thumb ? 38.0 : 0.0);
        if (thumb)
            quote.thumbnail = QRectF(left, y + 9 + (innerHeight - 38) / 2, 38, 38);
        const double quoteWidth = std::min(width, columnLeft + columnWidth + 10);
        // The 18 is 9 above and 9 below the inner part, matching the y + 9 used for the name, text
        // and line.
        quote.rect = QRectF(0, y, quoteWidth, innerHeight + 18);
        quote.line = QRectF(10, y + 9, 3, innerHeight);
        out.naturalWidth = std::max(out.naturalWidth, quoteWidth);
        y = quote.rect.bottom() + 4;
        out.quote = std::move(quote);
    }
    // The height includes the gap after the last head, so the content that follows can start right
    // there.
    out.height = y;
    return out;
}

// Draws in the coordinates the layout holds, so translate has to come before. The painter's state
// is saved and restored, because pens, brushes, fonts and the antialiasing hint are changed on the
// way.
void paintBubbleHeads(QPainter &painter, const BubbleHeadsLayout &heads, PictureSource *pictures)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (heads.forward) {
        const ForwardStripLayout &s = *heads.forward;
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.look.background);
        painter.drawRoundedRect(s.rect, 13, 13);
        painter.setBrush(s.look.accent);
        painter.drawRoundedRect(s.bar.translated(0, 0), 1.5, 1.5);
        VelminaIcons::paint(painter, s.icon, headIcons::forward(), s.look.accent);
        painter.setPen(s.look.accent);
        painter.setFont(s.headingFont);
        const QFontMetricsF headingMetrics(s.headingFont);
        painter.drawText(s.heading, Qt::AlignLeft | Qt::AlignVCenter,
                         headingMetrics.elidedText(s.head.heading, Qt::ElideRight, s.heading.width()));
        // A glyph of 14 is drawn in the middle of the larger square of 29.
        if (!s.expand.isNull())
            VelminaIcons::paint(painter, QRectF(s.expand.center() - QPointF(7, 7), QSizeF(14, 14)), headIcons::expand(),
                                s.look.accent);
        if (!s.body.isNull()) {
            painter.setPen(s.look.text);
            painter.setFont(s.bodyFont);
            const QStringList lines = s.bodyShown.split(QLatin1Char('\n'));
            // The divisor is at least 1, so the division holds whatever the text. The rows were
            // already wrapped and masked by the layout and are drawn one by one.
            const double lineHeight = s.body.height() / std::max<qsizetype>(1, lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i)
                painter.drawText(QRectF(s.body.left(), s.body.top() + i * lineHeight, s.body.width() + 2, lineHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        }
        if (!s.more.isNull()) {
            painter.setPen(s.look.accent);
            painter.setFont(s.moreFont);
            // This has to be the same label the layout measured, or the text would not fit its
            // rectangle.
            painter.drawText(s.more, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(QStringLiteral("Показать полностью")));
        }
    }
    if (heads.quote) {
        const ReplyQuoteLayout &q = *heads.quote;
        painter.setPen(Qt::NoPen);
        painter.setBrush(q.look.background);
        painter.drawPath(roundedBubblePath(q.rect, q.radii));
        painter.setBrush(q.look.line);
        painter.drawRoundedRect(q.line, 1.5, 1.5);
        if (!q.thumbnail.isNull()) {
            // The clip rounds the picture's corners by 6, as the picture itself is rectangular.
            QPainterPath clip;
            clip.addRoundedRect(q.thumbnail, 6, 6);
            paintMediaPicture(painter, q.thumbnail, clip, q.head.thumbnail, pictures, VelminaColors::fallback());
        }
        if (!q.name.isNull()) {
            painter.setPen(q.look.name);
            painter.setFont(q.nameFont);
            // Slight extra width is given to both the rectangle and the elision, so rounding does
            // not cut a name that fits. A name wider than its room ends with an ellipsis.
            painter.drawText(q.name.adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(q.nameFont).elidedText(q.head.senderName, Qt::ElideRight, q.name.width() + 1));
        }
        if (q.text)
            q.text->draw(painter, q.textOrigin, q.look.text);
    }
    painter.restore();
}

} // namespace velmina
