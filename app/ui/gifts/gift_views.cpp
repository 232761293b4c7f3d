/*
 * Turns the gift data inside a chat message into a `GiftCard`, then measures and paints the card
 * shown in the bubble. Parsing goes from message to system meta to gift and gives none when a
 * level is missing or malformed. `layoutGiftMessageCard` makes all choices of wording, wrapping
 * and position, and `paintGiftMessageCard` only draws the result, so the two must agree on fonts
 * and line steps. The layout starts at the origin; `translate` moves it to its place before
 * painting. The picture and count helpers stand alone, and other gift views can use them too.
 */
#include "ui/gifts/gift_views.h"

#include "l10n/tr.h"
#include "models/record_json.h"
#include "theme/text_lines.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// A missing key and an explicit null both become an empty string, which the rest of the code
// treats as "not given".
QString giftCardText(const Json &map, std::string_view key)
{
    const Json *value = field(map, key);
    return value && !value->is_null() ? textForm(*value) : QString();
}

VelminaIcon giftGlyph() { return hugeIcon(0xF7A5); }

constexpr double kGiftCardGap = 8;
constexpr double kGiftCardActionHeight = 36;

} // namespace

// The values follow the order in which `GiftCard` declares its fields. Most are strings, so two
// swapped entries would still compile and put, say, the wish where the title belongs.
GiftCard GiftCard::fromJson(const Json &gift)
{
    return GiftCard{giftCardText(gift, "id"),        giftCardText(gift, "title"),   giftCardText(gift, "image"),
                    giftCardText(gift, "message"),   isJsonTrue(field(gift, "anonymous")),
                    isJsonTrue(field(gift, "official")), giftCardText(gift, "recipientId"), giftCardText(gift, "fromName")};
}

std::optional<GiftCard> GiftCard::fromSystemMeta(const std::optional<Json> &systemMeta)
{
    if (!systemMeta || !systemMeta->is_object())
        return std::nullopt;
    const Json *gift = field(*systemMeta, "gift");
    if (!gift || !gift->is_object())
        return std::nullopt;
    GiftCard card = fromJson(*gift);
    // The id is the one required field. A card without a title, picture or wish is still accepted.
    if (card.id.isEmpty())
        return std::nullopt;
    return card;
}

std::optional<GiftCard> GiftCard::fromMessage(const Json &message)
{
    if (!message.is_object())
        return std::nullopt;
    const Json *meta = field(message, "systemMeta");
    return fromSystemMeta(meta ? std::optional<Json>(*meta) : std::nullopt);
}

// Builds the same kind of map that `PresentedGift::fromMap` reads and lets it do the parsing, so
// the giver's copy follows the same rules as a parsed gift. The recipient's name comes from the
// caller because the card holds only the id.
PresentedGift giftCardAsGiven(const GiftCard &card, const QString &recipientName, const DateTimeUs &sentAt,
                              const QString &apiOrigin)
{
    const Json given{{"id", card.id.toStdString()},
                     {"title", card.title.toStdString()},
                     {"image", card.image.toStdString()},
                     {"message", card.message.toStdString()},
                     {"anonymous", card.anonymous},
                     {"date", formatIsoDateTime(sentAt).toStdString()},
                     {"to", {{"id", card.recipientId.toStdString()}, {"name", recipientName.toStdString()}}}};
    return PresentedGift::fromMap(given, apiOrigin);
}

QString giftCardHeadline(const GiftCard &card, bool mine)
{
    if (mine)
        return l10n::tr(QStringLiteral("Вы подарили"));
    // An official gift skips this wording even when it has a name, since `giftCardSenderLine`
    // shows that name on its own line. An unofficial gift without a name also falls through to the
    // general greeting.
    if (!card.official && !card.fromName.isEmpty())
        return l10n::trFormat(QStringLiteral("{0} дарит вам подарок"), {card.fromName});
    return l10n::tr(QStringLiteral("Вам подарок!"));
}

// The wording depends on whether `fromName` is empty, not on the `anonymous` flag. None means that
// the card has no sender line at all.
std::optional<QString> giftCardSenderLine(const GiftCard &card)
{
    if (!card.official)
        return std::nullopt;
    if (card.fromName.isEmpty())
        return l10n::tr(QStringLiteral("Отправитель не раскрыл себя"));
    return l10n::trFormat(QStringLiteral("От: {0}"), {card.fromName});
}

QString giftCardAction(bool mine)
{
    return mine ? l10n::tr(QStringLiteral("Посмотреть")) : l10n::tr(QStringLiteral("Мои подарки"));
}

// A size of 136 gives 353.6, rounded to 354; 30 gives 78, raised to 96; 200 gives 520, cut to 512.
int giftPictureDecodeWidth(double size) { return std::clamp(int(std::lround(2.6 * size)), 96, 512); }

void paintGiftPicture(QPainter &painter, const QRectF &rect, const QString &url, PictureSource *pictures,
                      const VelminaColors &colors, qreal opacity)
{
    painter.save();
    // Multiplied into the current opacity, not set over it, so a caller that is already fading the
    // painter keeps its fade. `restore` at the end undoes this and the render hint.
    painter.setOpacity(painter.opacity() * opacity);
    const QImage image =
        !url.isEmpty() && pictures ? pictures->picture(url, giftPictureDecodeWidth(rect.width())) : QImage();
    if (image.isNull()) {
        // The icon's side follows the rectangle's width: about 57 for the card's 136 pixel
        // picture.
        const double edge = 0.42 * rect.width();
        QColor icon = colors.textSec;
        icon.setAlphaF(icon.alphaF() * 0.5);
        VelminaIcons::paint(painter, QRectF(rect.center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge)),
                            giftGlyph(), icon);
    } else {
        // Only the proportions matter here: a 400 by 200 image in a 136 square becomes 136 by 68,
        // centred with 34 free above and below.
        QSizeF fitted = image.deviceIndependentSize();
        fitted.scale(rect.size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
    }
    painter.restore();
}

QString giftCountText(int count)
{
    // The remainder is taken before `abs`, so negative counts work and even the smallest int
    // cannot overflow.
    const int n100 = std::abs(count % 100);
    const int n10 = std::abs(count % 10);
    QString word;
    // The teens must be tested before the last digit: 11 ends in 1 and 12 in 2, yet both take
    // "подарков". So 21 gives "подарок", 112 gives "подарков", 24 gives "подарка" and 0 gives
    // "подарков".
    if ((n100 >= 11 && n100 <= 19) || n10 == 0 || n10 > 4)
        word = l10n::tr(QStringLiteral("подарков"));
    else if (n10 == 1)
        word = l10n::tr(QStringLiteral("подарок"));
    else
        word = l10n::tr(QStringLiteral("подарка"));
    return QString::number(count) + QLatin1Char(' ') + word;
}

// Moves every rectangle of the layout. One added to the struct has to be listed here as well, or
// its part would stay behind at the origin.
void GiftMessageCardLayout::translate(const QPointF &by)
{
    for (QRectF *r : {&rect, &headlineRect, &pictureRect, &titleRect, &senderRect, &wishRect, &actionRect})
        r->translate(by);
}

QString GiftMessageCardLayout::accessibleLabel() const
{
    return headline.join(QLatin1Char(' ')) + QStringLiteral(". ") + card.title;
}

// Stacks the parts from top to bottom with a running `y`. The width and the picture keep their
// fixed sizes; `scale` changes only the fonts and the height of the action strip.
GiftMessageCardLayout layoutGiftMessageCard(const GiftCard &card, bool mine, const QFont &font, double scale)
{
    GiftMessageCardLayout out;
    out.card = card;
    out.mine = mine;
    out.font = pixelFont(font, 14 * scale, QFont::Normal);
    out.bold = pixelFont(font, 15 * scale, QFont::Bold);
    const double width = GiftMessageCardLayout::kWidth;
    const QFontMetricsF metrics(out.font);
    const QFontMetricsF boldMetrics(out.bold);
    double y = 4;
    // Places a block of lines at the current `y` and moves `y` past it and one gap. An empty block
    // gets a rectangle of no height and leaves `y` alone, so an absent sender or wish costs no
    // gap. The calls must come in visual order, because each one advances `y`.
    const auto block = [&](const QStringList &lines, const QFontMetricsF &m) {
        const QRectF r(0, y, width, lines.size() * m.lineSpacing());
        if (!lines.isEmpty())
            y = r.bottom() + kGiftCardGap;
        return r;
    };
    out.headline = wrappedLines(giftCardHeadline(card, mine), out.bold, width, 2);
    out.headlineRect = block(out.headline, boldMetrics);
    const double picture = GiftMessageCardLayout::kPicture;
    // Centred in 232, the picture starts at x = 48. With a headline of height h it begins at 12 +
    // h: the top 4, the headline and one gap.
    out.pictureRect = QRectF((width - picture) / 2, y, picture, picture);
    y = out.pictureRect.bottom() + kGiftCardGap;
    // The quotes are added before eliding, so a title too long for its single line ends in an
    // ellipsis in place of the closing quote.
    out.title = boldMetrics.elidedText(QStringLiteral("«") + card.title + QStringLiteral("»"), Qt::ElideRight, width);
    out.titleRect = QRectF(0, y, width, boldMetrics.lineSpacing());
    y = out.titleRect.bottom() + kGiftCardGap;
    if (const std::optional<QString> sender = giftCardSenderLine(card))
        out.sender = wrappedLines(*sender, out.font, width, 2);
    out.senderRect = block(out.sender, metrics);
    if (!card.message.isEmpty())
        out.wish = wrappedLines(card.message, out.font, width, 6);
    out.wishRect = block(out.wish, metrics);
    out.action = giftCardAction(mine);
    out.actionRect = QRectF(0, y, width, kGiftCardActionHeight * scale);
    out.rect = QRectF(0, 0, width, out.actionRect.bottom());
    return out;
}

void paintGiftMessageCard(QPainter &painter, const GiftMessageCardLayout &layout, const QColor &text,
                          const QColor &secondary, const QColor &accent, PictureSource *pictures,
                          const VelminaColors &colors)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto lines = [&](const QStringList &list, const QRectF &rect, const QFont &font, const QColor &color) {
        painter.setFont(font);
        painter.setPen(color);
        // Must equal the step used in the layout, which takes `lineSpacing` of the same fonts;
        // otherwise the lines would drift out of their rectangle.
        const double step = QFontMetricsF(font).lineSpacing();
        for (int i = 0; i < list.size(); ++i)
            painter.drawText(QRectF(rect.left(), rect.top() + i * step, rect.width(), step), Qt::AlignCenter,
                             list[i]);
    };
    lines(layout.headline, layout.headlineRect, layout.bold, text);
    paintGiftPicture(painter, layout.pictureRect, layout.card.image, pictures, colors);
    lines({layout.title}, layout.titleRect, layout.bold, text);
    lines(layout.sender, layout.senderRect, layout.font, secondary);
    lines(layout.wish, layout.wishRect, layout.font, text);
    QColor strip = accent;
    // Only the local copy becomes translucent; the label below is drawn in the full accent colour.
    strip.setAlphaF(0.16);
    QPainterPath path;
    path.addRoundedRect(layout.actionRect, 10, 10);
    painter.fillPath(path, strip);
    QFont actionFont = layout.font;
    actionFont.setWeight(QFont::DemiBold);
    painter.setFont(actionFont);
    painter.setPen(accent);
    painter.drawText(layout.actionRect, Qt::AlignCenter, layout.action);
    painter.restore();
}

} // namespace velmina
