#pragma once

// The outside identity and storage providers the browser round trips go to.
// Their authorization pages must be on these hosts, over https; any other
// address the server hands out is refused before the browser opens it.

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace velmina {

inline const QString kYandexOAuthHost = QStringLiteral("oauth.yandex.ru");
inline const QString kVkIdHost = QStringLiteral("id.vk.com");

// The authorization host of "yandex" or "vk"; empty for anything else.
inline QString externalAuthHost(const QString &provider)
{
    if (provider == u"yandex")
        return kYandexOAuthHost;
    if (provider == u"vk")
        return kVkIdHost;
    return QString();
}

// An absolute https URL on exactly that host (no user info, no other port).
inline bool isAuthorizationUrl(const QUrl &url, const QString &host)
{
    return !host.isEmpty() && url.isValid() && url.scheme() == u"https" && url.host().compare(host, Qt::CaseInsensitive) == 0
           && url.userInfo().isEmpty() && (url.port() == -1 || url.port() == 443);
}

} // namespace velmina
