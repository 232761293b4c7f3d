#pragma once

// Links to a profile on the service's own web site, which the app opens in
// place instead of in a browser: https://<host>/profile/<key> and
// https://<host>/<handle> (or /@<handle>), on either domain of the site or
// its "www." form.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <optional>

namespace velmina {

struct InternalProfileLink {
    QString value{}; // the handle or id, in lower case
    bool isId = false;

    friend bool operator==(const InternalProfileLink &, const InternalProfileLink &) = default;

    // Only https on a profile link host, without user information or an explicit port.
    static std::optional<InternalProfileLink> fromHttpsUri(const QUrl &uri);
    // A scanned or received text; sign-in and pairing links (with a
    // "qrToken", "token", "t" or "code" parameter) are never profiles.
    static std::optional<InternalProfileLink> parse(const QString &text);
};

} // namespace velmina
