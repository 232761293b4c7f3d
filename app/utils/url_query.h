#pragma once

// A query item as the address carries it: none when the key is absent,
// the decoded text (possibly empty) when present.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <optional>

namespace velmina {

inline std::optional<QString> queryValue(const QUrlQuery &query, const QString &key)
{
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

inline std::optional<QString> queryValue(const QUrl &link, const QString &key)
{
    return queryValue(QUrlQuery(link), key);
}

} // namespace velmina
