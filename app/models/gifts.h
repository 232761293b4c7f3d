#pragma once

// The gift feature's records as the server sends them, the failure every
// gift request ends with, and the small rules every gift view shares (the
// price text, the receipt link, an order's state).

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace velmina {

struct GiftPerson {
    QString userId{};
    QString name{};
    std::optional<QString> avatarUrl{}; // absolute

    // None unless the value is an object; the avatar is made absolute on
    // the given API origin.
    static std::optional<GiftPerson> fromMap(const Json *value, const QString &apiOrigin);
};

struct GiftFailure {
    QString message{};
    std::optional<QString> code{};
};

// A failed gifts answer: its text "error" and "code", else the text for no
// connection.
GiftFailure giftFailureFromBody(const Json &body);

// A notice that a gift was received, from the socket or the unseen list.
struct GiftNotice {
    QString id{};
    QString title{};
    QString image{};
    QString message{};
    bool anonymous = false;
    std::optional<GiftPerson> from{};

    static GiftNotice fromMap(const Json &map, const QString &apiOrigin);
};

// One item of a gift set.
struct GiftPart {
    QString title{};

    // Not a list: no parts; entries that are not objects are skipped.
    static QList<GiftPart> listFrom(const Json *value);
};

// The tax service's receipts site: a receipt link names this host and no other.
inline constexpr char kGiftReceiptHost[] = "lknpd.nalog.ru";

// "https://<receipts host>/api/v1/receipt/<12 digits>/<6 to 20 letters or
// digits>/print", exactly and whole.
bool isGiftReceiptUrl(const QString &url);

// A gift that was given: one entry of a person's, a group's or the user's
// own list.
struct PresentedGift {
    QString id{};
    QString title{};
    QString image{};
    QString message{};
    std::optional<DateTimeUs> date{}; // local time
    bool anonymous = false;
    bool hidden = false;
    bool mine = false;
    QList<GiftPart> parts{};
    std::optional<QString> receiptUrl{};
    std::optional<GiftPerson> from{};
    std::optional<GiftPerson> to{};

    static PresentedGift fromMap(const Json &map, const QString &apiOrigin);
    // An absent value is an empty list; a value that is neither absent nor a
    // list is none (the whole answer is wrong).
    static std::optional<QList<PresentedGift>> listFrom(const Json *value, const QString &apiOrigin);
};

// A JSON number as it is; anything else read as a decimal text, 0 when it
// does not parse.
double giftNumber(const Json *value);

// A catalogue entry.
struct GiftItem {
    QString id{};
    QString title{};
    QString image{};
    double price = 0;
    std::optional<double> oldPrice{};
    int discount = 0; // percent
    bool isSet = false;
    bool birthday = false;
    QList<GiftPart> parts{};

    static GiftItem fromMap(const Json &map);
};

// A payment order.
struct GiftOrder {
    QString id{};
    QString status{};
    QString title{};
    std::optional<QString> confirmationUrl{}; // the outside payment page

    static GiftOrder fromMap(const Json &map);
};

// "creating" and "pending": the payment is still awaited.
bool isWaitingOrder(const QString &status);
inline bool isPaidOrder(const QString &status) { return status == QLatin1String("paid"); }

// "150 ₽", "99,50 ₽".
QString formatGiftPrice(double value);

} // namespace velmina
