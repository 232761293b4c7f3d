/*
 * Decides what an incoming link asks the app to do. classifyAppLink drops links that are too long,
 * invalid or have dot segments, then tries the rules in a fixed order, and the first match wins;
 * the order matters because some links fit several rules. The rules also stand as functions of
 * their own. isExternalAuthCallback goes further than the classification and compares a sign-in
 * link with the record of the attempt that was started.
 */
#include "services/app_links.h"

#include "config/site_hosts.h"
#include "models/message_markup.h"
#include "config/internal_profile_link.h"
#include "utils/windows_log.h"
#include "utils/url_query.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtCore/QUrlQuery>

namespace velmina {

namespace {

bool hasScheme(const QUrl &link, QLatin1String scheme)
{
    return link.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

// port() is -1 only when the link names no port, so even an explicit ":443" fails this test.
bool plainAuthority(const QUrl &link)
{
    return link.userInfo().isEmpty() && link.port() == -1;
}

// The path is decoded before the split, so "%2F" separates segments just as "/" does. Empty parts
// are dropped: "//user/42/" gives "user" and "42".
QStringList segmentsOf(const QUrl &link)
{
    return link.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Treats a key with an empty value as if the key were missing, which a bare queryValue does not
// do.
std::optional<QString> nonEmptyQuery(const QUrl &link, const QString &key)
{
    std::optional<QString> value = queryValue(link, key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

bool isHex24(const QString &text, bool lowerOnly)
{
    static const QRegularExpression any(QStringLiteral("^[0-9a-fA-F]{24}$"));
    static const QRegularExpression lower(QStringLiteral("^[0-9a-f]{24}$"));
    return (lowerOnly ? lower : any).match(text).hasMatch();
}

bool isPostSlug(const QString &text)
{
    static const QRegularExpression slug(QStringLiteral("^[a-z0-9-]{16,64}$"));
    return slug.match(text).hasMatch();
}

// A link whose path climbs or stays in place ("..", ".") is no link of
// ours: nothing the app opens is named that way, and such a segment must
// never reach a request path.
bool hasDotSegment(const QUrl &link)
{
    // Decoding comes first so that "%2E%2E" is recognised as ".." too, and trimming catches a dot
    // segment padded with spaces.
    const QStringList segments = link.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        const QString trimmed = segment.trimmed();
        if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
            return true;
    }
    return false;
}

std::optional<QString> profileRefFromLink(const QUrl &link)
{
    if (hasScheme(link, QLatin1String("velmina")) && link.host() == QLatin1String("profile")) {
        const QStringList segments = segmentsOf(link);
        if (segments.isEmpty() || segments.first().trimmed().isEmpty())
            return std::nullopt;
        return segments.first().trimmed();
    }
    if ((hasScheme(link, QLatin1String("https")) || hasScheme(link, QLatin1String("http")))
        && isProfileLinkHost(link.host())) {
        const QStringList segments = segmentsOf(link);
        // The bound leaves out the last segment, which has nothing after it. The first "profile"
        // or "user" decides: if a blank segment follows it, the search ends without a result.
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            if (segments[i] == QLatin1String("profile") || segments[i] == QLatin1String("user")) {
                const QString ref = segments[i + 1].trimmed();
                return ref.isEmpty() ? std::nullopt : std::optional(ref);
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Looks at scheme, host and whole path only. The query is not examined, so a match says which
// provider the link is meant for, not that the sign-in succeeded.
std::optional<QString> externalAuthProviderFromCallback(const QUrl &link)
{
    const QString path = link.path();
    if (hasScheme(link, QLatin1String("velmina")) && link.host() == QLatin1String("auth")) {
        if (path == QLatin1String("/yandex"))
            return QStringLiteral("yandex");
        if (path == QLatin1String("/vk"))
            return QStringLiteral("vk");
        return std::nullopt;
    }
    if (hasScheme(link, QLatin1String("https")) && isSiteHost(link.host())) {
        if (path == QLatin1String("/api/auth/yandex/callback"))
            return QStringLiteral("yandex");
        if (path == QLatin1String("/api/auth/vk/callback"))
            return QStringLiteral("vk");
    }
    return std::nullopt;
}

bool isExternalAuthCallback(const Json &record, const QString &provider, const QUrl &link)
{
    // A link that is no callback gives an absent provider, which differs from any text and so is
    // refused here as well.
    if (externalAuthProviderFromCallback(link) != provider)
        return false;
    const std::optional<QString> state = readOptionalText(record, {"state"});
    // Once a code is present the state alone decides, and a mismatch does not fall through to the
    // intent check. The test of state itself is needed because two absent optionals compare equal:
    // a record and a link that both lack a state would otherwise match.
    if (nonEmptyQuery(link, QStringLiteral("code")))
        return state && queryValue(link, QStringLiteral("state")) == state;
    const std::optional<QString> intent = readOptionalText(record, {"intentId"});
    // The second form carries a receipt in place of a code. The intent must be in the record for
    // the same reason as the state above, and the link must also name the same provider.
    if (intent && queryValue(link, QStringLiteral("external_intent")) == intent
        && nonEmptyQuery(link, QStringLiteral("external_receipt")))
        return queryValue(link, QStringLiteral("external_provider")) == provider;
    return false;
}

bool isCloudDiskCallback(const QUrl &link)
{
    if (hasScheme(link, QLatin1String("velmina")))
        return link.host() == QLatin1String("cloud") && link.path() == QLatin1String("/yandex");
    return hasScheme(link, QLatin1String("https")) && isSiteHost(link.host())
           && link.path() == QLatin1String("/api/cloud/yandex/callback");
}

namespace {

// Both posts rules hold only for the service's own web pages over https,
// named plainly: no user information, no port.
bool isPostsSiteLink(const QUrl &link)
{
    return hasScheme(link, QLatin1String("https")) && isSiteHost(link.host()) && plainAuthority(link);
}

} // namespace

// The result is tagged by kind: "profile:" plus an id, "slug:" plus a slug, or a bare post id.
// Callers tell them apart by the prefix.
std::optional<QString> parsePostsLink(const QUrl &link)
{
    if (!isPostsSiteLink(link))
        return std::nullopt;
    const QString path = link.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1String("/profile/"))) {
        // 9 is the length of "/profile/", and 7 below that of "/posts/". All the rest of the path
        // must fit the pattern, so a further "/" makes the link fail.
        const QString id = path.mid(9);
        return isHex24(id, true) ? std::optional(QStringLiteral("profile:") + id) : std::nullopt;
    }
    if (path.startsWith(QLatin1String("/posts/"))) {
        const QString slug = path.mid(7);
        return isPostSlug(slug) ? std::optional(QStringLiteral("slug:") + slug) : std::nullopt;
    }
    if (path != QLatin1String("/"))
        return std::nullopt;
    // On the root page the keys are tried in this order, and a value of the wrong form passes the
    // turn to the next key, unlike the path forms above, which answer at once.
    if (auto profile = queryValue(link, QStringLiteral("socialProfile")); profile && isHex24(*profile, true))
        return QStringLiteral("profile:") + *profile;
    if (auto slug = queryValue(link, QStringLiteral("postSlug")); slug && isPostSlug(*slug))
        return QStringLiteral("slug:") + *slug;
    if (auto post = queryValue(link, QStringLiteral("post")); post && isHex24(*post, true))
        return *post;
    return std::nullopt;
}

bool isPostsNotificationsLink(const QUrl &link)
{
    return isPostsSiteLink(link) && link.path(QUrl::FullyDecoded) == QLatin1String("/")
           && queryValue(link, QStringLiteral("posts")) == QStringLiteral("notifications");
}

std::optional<QString> resetTokenFromLink(const QUrl &link)
{
    if (!plainAuthority(link))
        return std::nullopt;
    const bool appReset = hasScheme(link, QLatin1String("velmina")) && link.host() == QLatin1String("reset");
    const bool siteReset = hasScheme(link, QLatin1String("https")) && isProfileLinkHost(link.host());
    if (!appReset && !siteReset)
        return std::nullopt;
    // A query that cannot be decoded carries no token.
    if (link.hasQuery()) {
        // Only the decoder's error flag matters; the text is produced to set it. A query with
        // "%FF", which is not valid UTF-8, is refused here.
        QStringDecoder utf8(QStringDecoder::Utf8);
        [[maybe_unused]] const QString decoded = utf8(QByteArray::fromPercentEncoding(link.query(QUrl::FullyEncoded).toUtf8()));
        if (utf8.hasError())
            return std::nullopt;
    }
    std::optional<QString> token = queryValue(link, QStringLiteral("resetToken"));
    if (!token)
        token = queryValue(link, QStringLiteral("reset_token"));
    const QStringList segments = segmentsOf(link);
    // "token" and "code" are common names, and sign-in callbacks use "code" too, so on the site
    // they count only under these paths, as in /reset-password?token=abc. Letter case in the path
    // is ignored.
    if (!token) {
        const QString joined = segments.join(QLatin1Char('/')).toLower();
        if (appReset || joined == QLatin1String("reset") || joined == QLatin1String("reset-password")
            || joined == QLatin1String("password/reset")) {
            token = queryValue(link, QStringLiteral("token"));
            if (!token)
                token = queryValue(link, QStringLiteral("code"));
        }
    }
    if (!token && appReset && !segments.isEmpty())
        token = segments.first();
    // A key found with an empty value stops the search above and ends here, so a later key is not
    // used in its place.
    if (!token || token->trimmed().isEmpty())
        return std::nullopt;
    return token->trimmed();
}

AppLinkAction classifyAppLink(const QUrl &link)
{
    using Kind = AppLinkAction::Kind;
    // The length is measured on the encoded form, where one Cyrillic letter takes six characters
    // ("%D0%B9"). A link of exactly the limit still passes.
    const QString text = link.toString(QUrl::FullyEncoded);
    if (text.size() > kMaxAppLinkLength) {
        WindowsLog::write(QStringLiteral("App link ignored: longer than %1 characters").arg(kMaxAppLinkLength));
        return {};
    }
    if (!link.isValid() || hasDotSegment(link)) {
        WindowsLog::write(QStringLiteral("App link ignored: not a link of the app"));
        return {};
    }
    // Only the provider is reported; matching the state or the intent against the stored record is
    // the work of isExternalAuthCallback.
    if (auto provider = externalAuthProviderFromCallback(link))
        return {Kind::externalAuthCallback, *provider};
    if (isCloudDiskCallback(link))
        return {Kind::cloudCallback, {}};
    // If the parser rejects the text, the link is not dropped but goes on to the rules below.
    if (queryValue(link, QStringLiteral("source")) == QStringLiteral("profile-qr")) {
        if (auto profile = InternalProfileLink::parse(text))
            return {Kind::profile, profile->value};
    }
    // Must stay ahead of profileRefFromLink: /profile/ followed by 24 lowercase hex digits can fit
    // both rules and is meant to open as posts here, while /profile/ivan fails this one and can go
    // on to the profile rule.
    if (auto posts = parsePostsLink(link))
        return {Kind::posts, *posts};
    if (isPostsNotificationsLink(link))
        return {Kind::posts, QStringLiteral("notifications")};
    if (auto code = stickerPackCodeFromLink(text))
        return {Kind::stickerPack, *code};
    if (auto profile = profileRefFromLink(link))
        return {Kind::profile, *profile};
    // Comes last, so a link that also names a profile opens the profile, even with a resetToken in
    // its query.
    if (auto token = resetTokenFromLink(link))
        return {Kind::resetToken, *token};
    // The scheme only: the rest may carry a secret.
    WindowsLog::write(QStringLiteral("App link ignored: no rule matches a \"%1\" link").arg(link.scheme().left(16)));
    return {};
}

} // namespace velmina
