/*
 * Writes paths as text or in encoded form, filters JSON down to maps and turns exceptions into
 * text for a person. The path forms share the segments, but only the plain text includes the
 * query.
 */
#include "services/posts/posts_values.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"

namespace velmina {

namespace {

QString itemText(const QPair<QString, QString> &item)
{
    // An empty value leaves the bare key: "a" with "" gives "a", not "a=".
    return item.second.isEmpty() ? item.first : item.first + QLatin1Char('=') + item.second;
}

} // namespace

QString PostsPath::text() const
{
    QString out;
    for (const QString &segment : segments)
        out += QLatin1Char('/') + segment;
    // Without segments the text is "/", while the encoded form stays empty.
    if (out.isEmpty())
        out = QStringLiteral("/");
    if (!query.isEmpty()) {
        QStringList items;
        for (const auto &item : query)
            items << itemText(item);
        out += QLatin1Char('?') + items.join(QLatin1Char('&'));
    }
    return out;
}

QString PostsPath::encoded() const
{
    QString out;
    for (const QString &segment : segments)
        out += QLatin1Char('/') + pathSegment(segment);
    return out;
}

Json postsMap(const Json &value)
{
    return value.is_object() ? value : Json::object();
}

std::vector<Json> postsMapList(const Json &value)
{
    std::vector<Json> maps;
    if (value.is_array())
        for (const Json &element : value)
            if (element.is_object())
                maps.push_back(element);
    return maps;
}

QString postsErrorText(const std::exception &error)
{
    // A PostsError hands over its own QString; other exceptions are read from what() as UTF-8.
    if (const auto *posts = dynamic_cast<const PostsError *>(&error))
        return posts->message();
    return QString::fromUtf8(error.what());
}

QString postsErrorText(std::exception_ptr error)
{
    try {
        // Rethrown to recover the type, so the pointer must not be null. Anything not derived from
        // std::exception gets the general connection message.
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return postsErrorText(caught);
    } catch (...) {
        return l10n::tr(QStringLiteral("Не удалось связаться с сервером. Повторите попытку."));
    }
}

Json postsKeyBody(const char *key, Json value)
{
    Json body = Json::object();
    body[key] = std::move(value);
    return body;
}

} // namespace velmina
