#pragma once

// The gift feature's REST client, under "/gifts". Every request ends with
// its value or with a `GiftFailure` (the server's "error" and "code", else
// the text for no connection); an answer of the wrong shape is a failure
// with that text too. A client is cheap: screens make one for each use.

#include "models/gifts.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class HttpResult;
class VelminaApi;

template <typename T>
struct GiftResult {
    std::optional<T> value{};
    GiftFailure failure{};

    bool ok() const { return value.has_value(); }
};

struct GiftCatalog {
    bool enabled = false;
    QList<GiftItem> items{};
};

struct PersonGifts {
    QList<PresentedGift> gifts{};
    int hidden = 0; // gifts the person hid from others
    bool own = false; // the signed-in user's own list
};

struct GroupGiftsPage {
    QList<PresentedGift> gifts{};
    std::optional<QString> next{}; // the cursor of the next older page
};

struct GiftDone {};

class GiftsApi {
public:
    explicit GiftsApi(VelminaApi &api) : m_api(api) {}

    QCoro::Task<GiftResult<GiftCatalog>> catalog();
    QCoro::Task<GiftResult<QList<PresentedGift>>> sent();
    QCoro::Task<GiftResult<PersonGifts>> userGifts(QString userId);
    QCoro::Task<GiftResult<GroupGiftsPage>> groupGifts(QString groupId, std::optional<QString> before = std::nullopt);
    QCoro::Task<GiftResult<QList<GiftNotice>>> unseen();
    QCoro::Task<GiftResult<GiftDone>> markSeen(QStringList ids);
    // The id "all" stands for every gift the user received.
    QCoro::Task<GiftResult<GiftDone>> setVisibility(QString id, bool hidden);
    QCoro::Task<GiftResult<GiftOrder>> createOrder(GiftItem item, QString recipientId, bool anonymous, QString message,
                                                   QString requestKey);
    QCoro::Task<GiftResult<GiftOrder>> order(QString orderId);

    // The answer of a finished request read as the gift feature reads every
    // one: a JSON object with a 2xx status is the body, anything else the
    // failure it carries.
    static GiftResult<Json> answerOf(const HttpResult &result);

private:
    QCoro::Task<GiftResult<Json>> get(QString path, QList<QPair<QString, QString>> query = {});
    QCoro::Task<GiftResult<Json>> post(QString path, Json body);
    QString apiOrigin() const;

    VelminaApi &m_api;
};

// 32 lowercase hexadecimal digits from the system's secure random source:
// the key that makes a repeated order request one order.
QString newRequestKey();

} // namespace velmina
