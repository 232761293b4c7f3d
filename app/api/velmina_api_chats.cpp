// Chat and message feature calls: one request each, its answer read through
// the shared reply shapes. Outside ids go into paths as single segments.

#include "api/velmina_api.h"

#include "api/feature_replies.h"
#include "l10n/tr.h"

namespace velmina {

using replies::ErrorMark;
using replies::Shape;

// ---- chats ------------------------------------------------------------------------

QCoro::Task<ResultMap> VelminaApi::getChats()
{
    const HttpResult result = co_await get(QStringLiteral("/chats"));
    if (!result.isResponse()) {
        const HttpError &error = result.error();
        co_return ResultMap::failure(
            describeRequestError(error, l10n::tr(QStringLiteral("Не удалось загрузить чаты. Попробуйте ещё раз."))),
            isRetryableRequestError(error));
    }
    co_return replies::reply(result, Shape::List, QStringLiteral("Failed to fetch chats"), ErrorMark::r(), "chats");
}

QCoro::Task<ResultMap> VelminaApi::createChat(QStringList participants, QString type)
{
    Json ids = Json::array();
    for (const QString &id : participants)
        ids.push_back(toStd(id));
    Json body{{"type", toStd(type)}, {"participants", std::move(ids)}};
    const HttpResult result = co_await postJson(QStringLiteral("/chats"), std::move(body));
    if (!result.isResponse())
        co_return ResultMap::failure(replies::errorText(ErrorMark::s(), &result.error()));
    const HttpResponse &response = result.response();
    if (response.status == 200 && !response.body.is_null()) {
        if (response.body.is_object())
            co_return ResultMap(Json{{"success", true}, {"chat", response.body}});
        co_return ResultMap::ok();
    }
    co_return ResultMap::failure(replies::bodyError(response.body).value_or(QStringLiteral("Failed to create chat")));
}

} // namespace velmina
