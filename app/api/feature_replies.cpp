/*
 * Turns the outcome of a feature call into a ResultMap. Both reply() overloads send an error
 * through errorText() and an answer through answered(), where the shape picks the row that decides
 * between success and failure. The overloads differ in who owns the body: the rvalue one lets
 * answered() move it out, the const one makes it copy.
 */
#include "api/feature_replies.h"

#include "api/velmina_api.h"

namespace velmina::replies {

std::optional<QString> bodyError(const Json &body)
{
    if (!body.is_object())
        return std::nullopt;
    return readOptionalText(body, {"error"});
}

QString errorText(const ErrorMark &mark, const HttpError *error)
{
    // otherText matters only when there is no HTTP client error; with one present, the mark's kind
    // decides.
    if (!error && mark.otherText)
        return *mark.otherText;
    switch (mark.kind) {
    case ErrorMark::Kind::Request:
        return describeRequestError(error, mark.fallback);
    case ErrorMark::Kind::HttpClient:
        // Without an error object the mark's fallback is not used: the text is
        // describeRequestError's default.
        return error ? describeHttpClientError(*error, mark.fallback) : describeRequestError(nullptr);
    case ErrorMark::Kind::ServerText:
        if (error && error->body()) {
            if (auto text = bodyError(*error->body()))
                return *text;
        }
        return describeRequestError(error, mark.fallback);
    }
    return describeRequestError(error, mark.fallback);
}

namespace {

// `owned`: the body is this call's to take.
ResultMap answered(const HttpResponse &response, Shape shape, const QString &fixedText, const ErrorMark &mark,
                   const char *listKey, Json *owned = nullptr)
{
    const Json &body = response.body;
    // `owned` points at the same Json that `body` refers to, so after taken() has moved it, `body`
    // must not be read again.
    const auto taken = [&]() -> Json { return owned ? std::move(*owned) : body; };
    // Other success codes do not count: a 204 under Shape::Plain ends as a failure with the fixed
    // text when it has no body.
    const bool ok = response.status == 200;
    const auto failedWithBodyText = [&] { return ResultMap::failure(bodyError(body).value_or(fixedText)); };
    switch (shape) {
    case Shape::List:
        if (!ok || body.is_null())
            return ResultMap::failure(fixedText);
        if (body.is_object())
            return ResultMap::merged(body);
        // A call with Shape::List must pass a listKey, since its default is null and this row and
        // the next use it as an object key.
        if (!body.is_array())
            return ResultMap(Json{{"success", true}, {listKey, Json::array()}});
        {
            Json listed = Json::object();
            listed["success"] = true;
            listed[listKey] = taken();
            return ResultMap(std::move(listed));
        }
    case Shape::Merged:
        return ok && body.is_object() ? ResultMap::merged(body) : failedWithBodyText();
    case Shape::FixedMerged:
        return ok && body.is_object() ? ResultMap::merged(body) : ResultMap::failure(fixedText);
    case Shape::Plain:
        return ok ? ResultMap::ok() : failedWithBodyText();
    case Shape::FixedPlain:
        return ok ? ResultMap::ok() : ResultMap::failure(fixedText);
    case Shape::StrictObject:
        if (!ok || body.is_null())
            return ResultMap::failure(fixedText);
        return body.is_object() ? ResultMap::merged(body) : ResultMap::failure(errorText(mark, nullptr));
    case Shape::Raw:
        return body.is_object() ? ResultMap(body) : ResultMap(Json{{"success", false}});
    }
    return ResultMap::failure(fixedText);
}

} // namespace

ResultMap reply(const HttpResult &result, Shape shape, const QString &fixedText, const ErrorMark &mark,
                const char *listKey)
{
    if (result.isResponse())
        return answered(result.response(), shape, fixedText, mark, listKey);
    return ResultMap::failure(errorText(mark, &result.error()));
}

ResultMap reply(HttpResult &&result, Shape shape, const QString &fixedText, const ErrorMark &mark,
                const char *listKey)
{
    // Just the array row of Shape::List takes the body over; the other rows read it through the
    // const reference as before.
    if (result.isResponse())
        return answered(result.response(), shape, fixedText, mark, listKey, &result.response().body);
    return ResultMap::failure(errorText(mark, &result.error()));
}

} // namespace velmina::replies
