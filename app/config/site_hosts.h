#pragma once

// The service's public web site: its host is a setting of the build
// (VELMINA_WEB_HOST); links that the app recognises as its own ("site hosts")
// are on that host or its "www." form.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <utility>

namespace velmina {

// The web host in lower case, without "www.".
QString siteWebHost();

// The web host or its "www." form (letter case ignored).
bool isSiteHost(const QString &host);

// The site's second domain in lower case, without "www." (VELMINA_SECOND_WEB_HOST).
QString secondWebHost();

// Hosts whose profile links the app opens itself: the web host and the
// second domain, each also in its "www." form (letter case ignored).
bool isProfileLinkHost(const QString &host);

} // namespace velmina
