/*
 * Turns the gift endpoints' HTTP answers into typed results. Each public request builds a path,
 * and a body or query where it needs one, goes through get or post, and gets back what answerOf
 * made of the response: a JSON object or a failure. A failure is handed on under the method's own
 * result type, while a body is read field by field. Lists of the wrong type fail the whole answer,
 * but stray entries inside the catalog and the notices are only skipped. The object keeps nothing
 * between calls except the reference to the API client.
 */
#include "services/gifts_api.h"

#include "api/velmina_api.h"
#include "config/endpoint_manager.h"

#include <QtCore/QRandomGenerator>
#include <cmath>

namespace velmina {

namespace {

// A null body has neither "error" nor "code", so the failure gets the no-connection text; it also
// serves for 2xx answers whose lists have the wrong type.
GiftFailure giftNoConnection() { return giftFailureFromBody(Json()); }

template <typename T>
GiftResult<T> giftFailed(GiftFailure failure)
{
    // The empty value is what makes ok() false, so the failure's own content is not needed to tell
    // a success from a refusal.
    return GiftResult<T>{std::nullopt, std::move(failure)};
}

template <typename T>
GiftResult<T> giftDone(T value)
{
    return GiftResult<T>{std::move(value), {}};
}

} // namespace

GiftResult<Json> GiftsApi::answerOf(const HttpResult &result)
{
    if (!result.isResponse()) {
        // A request that got no response may carry no body; a null Json then takes its place and
        // yields the no-connection text.
        const Json *body = result.error().body();
        return giftFailed<Json>(giftFailureFromBody(body ? *body : Json()));
    }
    const HttpResponse &response = result.response();
    // A status of 0 is read as 500, so an object body without a status is a failure, not a
    // success.
    const int status = response.status ? response.status : 500;
    if (response.body.is_object() && status >= 200 && status <= 299)
        return giftDone<Json>(response.body);
    return giftFailed<Json>(giftFailureFromBody(response.body));
}

QString GiftsApi::apiOrigin() const { return m_api.endpoints().currentApiOrigin(); }

// Every awaited call is named first: g++ 12 destroys the copied arguments
// of a call awaited in place twice (the group page's query was freed twice).
QCoro::Task<GiftResult<Json>> GiftsApi::get(QString path, QList<QPair<QString, QString>> query)
{
    // The path brings its own leading slash: "/sent" becomes "/gifts/sent".
    auto request = m_api.get(QStringLiteral("/gifts") + path, std::move(query));
    const HttpResult result = co_await std::move(request);
    co_return answerOf(result);
}

QCoro::Task<GiftResult<Json>> GiftsApi::post(QString path, Json body)
{
    auto request = m_api.postJson(QStringLiteral("/gifts") + path, std::move(body));
    const HttpResult result = co_await std::move(request);
    co_return answerOf(result);
}

QCoro::Task<GiftResult<GiftCatalog>> GiftsApi::catalog()
{
    auto request = get(QStringLiteral("/catalog"));
    const GiftResult<Json> answer = co_await std::move(request);
    if (!answer.ok())
        co_return giftFailed<GiftCatalog>(answer.failure);
    GiftCatalog catalog{isJsonTrue(field(*answer.value, "enabled")), {}};
    const Json *items = field(*answer.value, "items");
    // Missing or null items give an empty catalog that still succeeds; a text or an object there
    // is a failure.
    if (items && !items->is_null() && !items->is_array())
        co_return giftFailed<GiftCatalog>(giftNoConnection());
    if (items && items->is_array())
        for (const Json &entry : *items)
            if (entry.is_object())
                catalog.items.append(GiftItem::fromMap(entry));
    co_return giftDone(std::move(catalog));
}

QCoro::Task<GiftResult<QList<PresentedGift>>> GiftsApi::sent()
{
    auto request = get(QStringLiteral("/sent"));
    const GiftResult<Json> answer = co_await std::move(request);
    if (!answer.ok())
        co_return giftFailed<QList<PresentedGift>>(answer.failure);
    std::optional<QList<PresentedGift>> gifts = PresentedGift::listFrom(field(*answer.value, "gifts"), apiOrigin());
    // No value from listFrom means failure, while an empty list is a valid answer of no gifts.
    if (!gifts)
        co_return giftFailed<QList<PresentedGift>>(giftNoConnection());
    co_return giftDone(std::move(*gifts));
}

QCoro::Task<GiftResult<PersonGifts>> GiftsApi::userGifts(QString userId)
{
    auto request = get(QStringLiteral("/user/") + pathSegment(userId));
    const GiftResult<Json> answer = co_await std::move(request);
    if (!answer.ok())
        co_return giftFailed<PersonGifts>(answer.failure);
    std::optional<QList<PresentedGift>> gifts = PresentedGift::listFrom(field(*answer.value, "gifts"), apiOrigin());
    if (!gifts)
        co_return giftFailed<PersonGifts>(giftNoConnection());
    // The count is bounded before the cast: 2.6 becomes 3, while -1, NaN and 1e9 or more become 0,
    // so int never receives a value outside its range.
    const double hidden = std::round(giftNumber(field(*answer.value, "hidden")));
    co_return giftDone(PersonGifts{std::move(*gifts), hidden > 0 && hidden < 1e9 ? int(hidden) : 0,
                               isJsonTrue(field(*answer.value, "own"))});
}

QCoro::Task<GiftResult<GroupGiftsPage>> GiftsApi::groupGifts(QString groupId, std::optional<QString> before)
{
    QList<QPair<QString, QString>> query;
    if (before)
        query.append({QStringLiteral("before"), *before});
    auto request = get(QStringLiteral("/group/") + pathSegment(groupId), std::move(query));
    const GiftResult<Json> answer = co_await std::move(request);
    if (!answer.ok())
        co_return giftFailed<GroupGiftsPage>(answer.failure);
    std::optional<QList<PresentedGift>> gifts = PresentedGift::listFrom(field(*answer.value, "gifts"), apiOrigin());
    if (!gifts)
        co_return giftFailed<GroupGiftsPage>(giftNoConnection());
    // To read on, the caller passes this page's next as before; a missing or null next ends the
    // paging.
    const Json *next = field(*answer.value, "next");
    co_return giftDone(GroupGiftsPage{std::move(*gifts),
                                  next && !next->is_null() ? std::optional<QString>(textForm(*next)) : std::nullopt});
}

QCoro::Task<GiftResult<QList<GiftNotice>>> GiftsApi::unseen()
{
    auto request = get(QStringLiteral("/unseen"));
    const GiftResult<Json> answer = co_await std::move(request);
    if (!answer.ok())
        co_return giftFailed<QList<GiftNotice>>(answer.failure);
    QList<GiftNotice> notices;
    const Json *gifts = field(*answer.value, "gifts");
    if (gifts && !gifts->is_null() && !gifts->is_array())
        co_return giftFailed<QList<GiftNotice>>(giftNoConnection());
    if (gifts && gifts->is_array())
        for (const Json &entry : *gifts)
            if (entry.is_object())
                notices.append(GiftNotice::fromMap(entry, apiOrigin()));
    co_return giftDone(std::move(notices));
}

QCoro::Task<GiftResult<GiftDone>> GiftsApi::markSeen(QStringList ids)
{
    // An empty id list is still sent, as {"ids": []}.
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(toStd(id));
    Json body = Json::object();
    body["ids"] = std::move(list);
    auto request = post(QStringLiteral("/seen"), std::move(body));
    const GiftResult<Json> answer = co_await std::move(request);
    // GiftDone is empty because the body's content is not read: a 2xx answer with an object is
    // enough.
    co_return answer.ok() ? giftDone(GiftDone{}) : giftFailed<GiftDone>(answer.failure);
}

QCoro::Task<GiftResult<GiftDone>> GiftsApi::setVisibility(QString id, bool hidden)
{
    // "all" is the server's word for every received gift; any other id is
    // one segment, whatever it holds.
    const QString segment = id == QLatin1String("all") ? id : pathSegment(id);
    Json body = Json::object();
    body["hidden"] = hidden;
    auto request = post(QStringLiteral("/") + segment + QStringLiteral("/visibility"), std::move(body));
    const GiftResult<Json> answer = co_await std::move(request);
    co_return answer.ok() ? giftDone(GiftDone{}) : giftFailed<GiftDone>(answer.failure);
}

// A caller that repeats an order after a failure must pass the same requestKey, since a fresh one
// makes it a separate order.
QCoro::Task<GiftResult<GiftOrder>> GiftsApi::createOrder(GiftItem item, QString recipientId, bool anonymous,
                                                         QString message, QString requestKey)
{
    Json body = Json::object();
    body["giftId"] = toStd(item.id);
    body["recipientId"] = toStd(recipientId);
    body["anonymous"] = anonymous;
    body["message"] = toStd(message);
    // The amount is the price in the item the caller holds, sent as a JSON number beside the
    // gift's id.
    body["amount"] = double(item.price);
    body["requestKey"] = toStd(requestKey);
    auto request = post(QStringLiteral("/orders"), std::move(body));
    const GiftResult<Json> answer = co_await std::move(request);
    if (!answer.ok())
        co_return giftFailed<GiftOrder>(answer.failure);
    co_return giftDone(GiftOrder::fromMap(*answer.value));
}

QCoro::Task<GiftResult<GiftOrder>> GiftsApi::order(QString orderId)
{
    auto request = get(QStringLiteral("/orders/") + pathSegment(orderId));
    const GiftResult<Json> answer = co_await std::move(request);
    if (!answer.ok())
        co_return giftFailed<GiftOrder>(answer.failure);
    co_return giftDone(GiftOrder::fromMap(*answer.value));
}

QString newRequestKey()
{
    static const char digits[] = "0123456789abcdef";
    QString key;
    key.reserve(32);
    QRandomGenerator *random = QRandomGenerator::system();
    // bounded(16) excludes 16, so the index runs from 0 to 15; 32 digits of 4 bits each make a
    // 128-bit key.
    for (int i = 0; i < 32; ++i)
        key.append(QLatin1Char(digits[random->bounded(16)]));
    return key;
}

} // namespace velmina
