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

} // namespace velmina
