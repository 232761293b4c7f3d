#pragma once

// App links: URIs that reach the running app from outside (the command line
// of the first start, a later start, the host). They are read with the
// grammar below and nothing else; a link that matches no rule is ignored.
// A link only ever names something on the service (a profile, a post, a
// sticker pack, a sign-in or disk callback, a password reset); it never
// names a local path or file.

#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <optional>

namespace velmina {

struct AppLinkAction {
    enum class Kind { ignored, externalAuthCallback, cloudCallback, profile, posts, stickerPack, resetToken };
    Kind kind = Kind::ignored;
    // The provider, the profile or posts reference, the pack code or the
    // reset token; empty for a cloud-disk callback.
    QString value;

    friend bool operator==(const AppLinkAction &, const AppLinkAction &) = default;
};

// Longer links are refused before any rule reads them.
constexpr qsizetype kMaxAppLinkLength = 4096;

// The rules in their order; the first that matches decides.
AppLinkAction classifyAppLink(const QUrl &link);

// "yandex" or "vk" for an external sign-in callback link, else none.
std::optional<QString> externalAuthProviderFromCallback(const QUrl &link);
// Whether a callback link belongs to the stored pending sign-in record.
bool isExternalAuthCallback(const Json &record, const QString &provider, const QUrl &link);
// The cloud-disk connection callback forms.
bool isCloudDiskCallback(const QUrl &link);
// A posts reference on the service's own web pages: "profile:<id>",
// "slug:<slug>" or a bare post id (ids of 24 lower-case hexadecimal digits,
// slugs of 16 to 64 lower-case letters, digits and "-"); none for any other
// link.
std::optional<QString> parsePostsLink(const QUrl &link);
// The posts notifications' link: the site's root with "posts=notifications".
bool isPostsNotificationsLink(const QUrl &link);
// The password reset token a link carries.
std::optional<QString> resetTokenFromLink(const QUrl &link);

} // namespace velmina
