#pragma once

// The gift as a chat message carries it (`GiftCard`), the card the bubble
// paints in place of the message's text, and the small rules every gift
// view shares: where a gift's picture is fetched from and at what width,
// and the count of gifts in words. Pure: the bubble lays the card out and
// paints it with the pictures it is given.

#include "models/gifts.h"
#include "theme/velmina_colors.h"
#include "utils/json.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <optional>

class QPainter;

namespace velmina {

class PictureSource;

struct GiftCard {
    QString id{};
    QString title{};
    QString image{};
    QString message{};
    bool anonymous = false;
    bool official = false;
    QString recipientId{};
    QString fromName{};

    static GiftCard fromJson(const Json &gift);
    // The gift of a message map: its "systemMeta" an object whose "gift" is
    // an object with an id that is not empty; else none.
    static std::optional<GiftCard> fromMessage(const Json &message);
    static std::optional<GiftCard> fromSystemMeta(const std::optional<Json> &systemMeta);
};

// The giver's copy of a card as a gift given to `recipientName`, dated by
// when its message was sent: the card itself carries no date.
PresentedGift giftCardAsGiven(const GiftCard &card, const QString &recipientName, const DateTimeUs &sentAt,
                              const QString &apiOrigin);

// "Вы подарили", "{0} дарит вам подарок" or "Вам подарок!".
QString giftCardHeadline(const GiftCard &card, bool mine);
// Only an official gift names its sender: "От: {0}" or "Отправитель не
// раскрыл себя".
std::optional<QString> giftCardSenderLine(const GiftCard &card);
// "Посмотреть" on the giver's copy, "Мои подарки" on the recipient's.
QString giftCardAction(bool mine);

// 2.6 × the shown edge, 96 to 512 pixels.
int giftPictureDecodeWidth(double size);
// The picture fitted into `rect`, or the gift icon while it loads, when it
// fails, when the source refuses it, or when there is none. The image is
// what the server named; the picture source puts a path of the service on
// its origin and reads nothing but the service's own pictures (a "file:"
// or network path from a peer stays unread).
void paintGiftPicture(QPainter &painter, const QRectF &rect, const QString &url, PictureSource *pictures,
                      const VelminaColors &colors, qreal opacity = 1.0);

// "1 подарок", "3 подарка", "5 подарков".
QString giftCountText(int count);

// The chat card: 232 wide, its lines centred.
struct GiftMessageCardLayout {
    static constexpr double kWidth = 232;
    static constexpr double kPicture = 136;

    GiftCard card;
    bool mine = false;
    QRectF rect;
    QFont font;
    QFont bold;
    QStringList headline;
    QRectF headlineRect;
    QRectF pictureRect;
    QString title;
    QRectF titleRect;
    QStringList sender;
    QRectF senderRect;
    QStringList wish;
    QRectF wishRect;
    QString action;
    QRectF actionRect;

    void translate(const QPointF &by);
    // What a screen reader says of the card: the headline and the title.
    QString accessibleLabel() const;
};

GiftMessageCardLayout layoutGiftMessageCard(const GiftCard &card, bool mine, const QFont &font, double scale);
// `text` and `secondary` are the bubble side's colours, `accent` tints the
// action strip.
void paintGiftMessageCard(QPainter &painter, const GiftMessageCardLayout &layout, const QColor &text,
                          const QColor &secondary, const QColor &accent, PictureSource *pictures,
                          const VelminaColors &colors);

} // namespace velmina
