#pragma once

// Links to a profile on the service's own web site, which the app opens in
// place instead of in a browser: https://<site host>/profile/<key> and
// https://<site host>/<handle> (or /@<handle>).

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <optional>

namespace velmina {

struct InternalProfileLink {
    QString value{}; // the handle or id, in lower case
    bool isId = false;

    friend bool operator==(const InternalProfileLink &, const InternalProfileLink &) = default;

    // Only https on a site host, without user information or an explicit port.
    static std::optional<InternalProfileLink> fromHttpsUri(const QUrl &uri);
    // A scanned or received text; sign-in and pairing links (with a
    // "qrToken", "token", "t" or "code" parameter) are never profiles.
    static std::optional<InternalProfileLink> parse(const QString &text);
};

} // namespace velmina
