/*
 * Turns the server's gift JSON into typed records and holds the rules for receipt links, waiting
 * orders and price texts. The record readers share giftText and giftNumber, which replace missing
 * values with an empty text or 0, so one bad field does not lose the whole record. Nested people
 * and parts are read by their own types, and list readers skip entries that are not objects.
 */
#include "models/gifts.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "models/record_json.h"

#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Absent and null both give an empty text; other values, numbers included, go through textForm, so
// a numeric id is accepted.
QString giftText(const Json &map, std::string_view key)
{
    const Json *value = field(map, key);
    return value && !value->is_null() ? textForm(*value) : QString();
}

} // namespace

std::optional<GiftPerson> GiftPerson::fromMap(const Json *value, const QString &apiOrigin)
{
    if (!value || !value->is_object())
        return std::nullopt;
    GiftPerson person{giftText(*value, "id"), giftText(*value, "name"), std::nullopt};
    const QString avatar = giftText(*value, "avatar");
    // An empty avatar leaves avatarUrl unset, so that the bare API origin is not taken for a
    // picture address.
    if (!avatar.isEmpty())
        person.avatarUrl = absoluteMediaUrl(apiOrigin, avatar);
    return person;
}

GiftFailure giftFailureFromBody(const Json &body)
{
    if (body.is_object()) {
        const auto error = body.find("error");
        // Only a string "error" is shown to the user. A body of another shape, such as an object
        // under "error", gets the general connection text and no code.
        if (error != body.end() && error->is_string())
            return GiftFailure{textForm(*error), optionalText(field(body, "code"))};
    }
    return GiftFailure{l10n::tr(QStringLiteral("Нет связи с сервером. Попробуйте ещё раз")), std::nullopt};
}

GiftNotice GiftNotice::fromMap(const Json &map, const QString &apiOrigin)
{
    return GiftNotice{giftText(map, "id"), giftText(map, "title"), giftText(map, "image"), giftText(map, "message"),
                      isJsonTrue(field(map, "anonymous")), GiftPerson::fromMap(field(map, "from"), apiOrigin)};
}

QList<GiftPart> GiftPart::listFrom(const Json *value)
{
    QList<GiftPart> parts;
    if (!value || !value->is_array())
        return parts;
    for (const Json &entry : *value)
        if (entry.is_object())
            parts.append(GiftPart{giftText(entry, "title")});
    return parts;
}

bool isGiftReceiptUrl(const QString &url)
{
    // Compiled once, on the first call. The host is escaped so that its dots match only dots, and
    // \z, unlike $, does not accept a line break at the end.
    static const QRegularExpression pattern(
        QStringLiteral("\\Ahttps://%1/api/v1/receipt/[0-9]{12}/[A-Za-z0-9]{6,20}/print\\z")
            .arg(QRegularExpression::escape(QLatin1String(kGiftReceiptHost))));
    return pattern.match(url).hasMatch();
}

PresentedGift PresentedGift::fromMap(const Json &map, const QString &apiOrigin)
{
    PresentedGift gift;
    gift.id = giftText(map, "id");
    gift.title = giftText(map, "title");
    gift.image = giftText(map, "image");
    gift.message = giftText(map, "message");
    if (std::optional<DateTimeUs> date = dateTimeOf(field(map, "date")))
        gift.date = DateTimeUs::fromMicros(date->micros, false);
    gift.anonymous = isJsonTrue(field(map, "anonymous"));
    gift.hidden = isJsonTrue(field(map, "hidden"));
    gift.mine = isJsonTrue(field(map, "mine"));
    gift.parts = GiftPart::listFrom(field(map, "parts"));
    const Json *receipt = field(map, "receiptUrl");
    // A link that does not fit the pattern is dropped while the gift itself is kept, so a
    // receiptUrl set here has passed isGiftReceiptUrl.
    if (receipt && receipt->is_string() && isGiftReceiptUrl(textForm(*receipt)))
        gift.receiptUrl = textForm(*receipt);
    gift.from = GiftPerson::fromMap(field(map, "from"), apiOrigin);
    gift.to = GiftPerson::fromMap(field(map, "to"), apiOrigin);
    return gift;
}

std::optional<QList<PresentedGift>> PresentedGift::listFrom(const Json *value, const QString &apiOrigin)
{
    QList<PresentedGift> gifts;
    if (!value || value->is_null())
        return gifts;
    // None tells a malformed answer from an empty one: null gives an empty list, {} gives none,
    // and [{}, 5] gives a list with one gift.
    if (!value->is_array())
        return std::nullopt;
    for (const Json &entry : *value)
        if (entry.is_object())
            gifts.append(fromMap(entry, apiOrigin));
    return gifts;
}

// Kept within a range whose whole roubles and kopecks a double still holds
// exactly, so a price the server overstated prints as digits, not garbage.
double giftNumber(const Json *value)
{
    constexpr double limit = 1e15;
    if (!value || value->is_null())
        return 0;
    bool ok = value->is_number();
    const double number = ok ? value->get<double>() : textForm(*value).trimmed().toDouble(&ok);
    // A text such as "nan" can parse successfully, so being finite is checked apart from ok; NaN
    // would also pass through std::clamp unchanged.
    return ok && std::isfinite(number) ? std::clamp(number, -limit, limit) : 0;
}

GiftItem GiftItem::fromMap(const Json &map)
{
    GiftItem item;
    item.id = giftText(map, "id");
    item.title = giftText(map, "title");
    item.image = giftText(map, "image");
    item.price = giftNumber(field(map, "price"));
    const Json *oldPrice = field(map, "oldPrice");
    // Stays unset for an absent or null value, which differs from 0: a text that does not parse
    // still sets it to 0.
    if (oldPrice && !oldPrice->is_null())
        item.oldPrice = giftNumber(oldPrice);
    // std::round takes halves away from zero.
    const double discount = std::round(giftNumber(field(map, "discount")));
    // giftNumber may return up to 1e15, which does not fit an int, and such a conversion is
    // undefined. The bound turns those values into 0, while 12.5 becomes 13.
    item.discount = std::abs(discount) < 1e9 ? int(discount) : 0;
    item.isSet = giftText(map, "kind") == QLatin1String("set");
    item.birthday = giftText(map, "occasion") == QLatin1String("birthday");
    item.parts = GiftPart::listFrom(field(map, "parts"));
    return item;
}

GiftOrder GiftOrder::fromMap(const Json &map)
{
    GiftOrder order;
    order.id = giftText(map, "orderId");
    order.status = giftText(map, "status");
    // The title sits inside the nested "gift" object; without that object it stays empty and the
    // order is still returned.
    if (const Json *gift = field(map, "gift"); gift && gift->is_object())
        order.title = giftText(*gift, "title");
    if (const Json *url = field(map, "confirmationUrl"); url && !url->is_null())
        order.confirmationUrl = textForm(*url);
    return order;
}

bool isWaitingOrder(const QString &status)
{
    return status == QLatin1String("creating") || status == QLatin1String("pending");
}

QString formatGiftPrice(double value)
{
    const QString rouble = QStringLiteral(" ₽");
    if (!std::isfinite(value))
        return QStringLiteral("0") + rouble;
    // Whole amounts are printed without decimals, others with two: 150.0 gives "150 ₽" and 99.5
    // gives "99,50 ₽".
    if (value == std::round(value))
        return QString::number(value + 0.0, 'f', 0) + rouble; // + 0.0: no "-0"
    return l10n::decimalText(value, 2) + rouble;
}

} // namespace velmina
