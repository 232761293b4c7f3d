/*
 * Decides whether a URL names a profile on the site and extracts the handle or id in lower case.
 * parse takes raw text, refuses links with sign-in parameters and passes the rest to fromHttpsUri,
 * which checks scheme, host and port and then splits the path. The two path forms follow different
 * rules for length, reserved names and what counts as an id.
 */
#include "config/internal_profile_link.h"

#include "config/site_hosts.h"
#include "utils/text_rules.h"

#include <QtCore/QStringList>
#include <QtCore/QUrlQuery>
#include <algorithm>

namespace velmina {

namespace {

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isLowerHex(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f'); }

bool allOf(QStringView text, bool (*test)(QChar)) { return std::all_of(text.begin(), text.end(), test); }

// "^[a-zA-Z0-9_.]{1,30}$", or with `lowerOnly` "^[a-z0-9_.]{min,30}$".
bool isKey(QStringView key, qsizetype minLength, bool lowerOnly)
{
    if (key.size() < minLength || key.size() > 30)
        return false;
    // The unary + turns both lambdas into plain function pointers, which gives the conditional one
    // common type.
    return allOf(key, lowerOnly ? +[](QChar c) { return (c >= u'a' && c <= u'z') || isDigit(c) || c == u'_' || c == u'.'; }
                                : +[](QChar c) {
                                      return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || isDigit(c)
                                             || c == u'_' || c == u'.';
                                  });
}

// "^id\d+$"
bool isIdKey(QStringView value) { return value.size() > 2 && value.startsWith(u"id") && allOf(value.sliced(2), isDigit); }

// "^(?:[a-f\d]{24}|\d+|id\d+)$"
bool isProfileId(QStringView value)
{
    return (value.size() == 24 && allOf(value, isLowerHex)) || (!value.isEmpty() && allOf(value, isDigit))
           || isIdKey(value);
}

QStringList pathSegments(const QUrl &uri)
{
    QString path = uri.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.isEmpty())
        return {};
    // Empty parts are kept: "/anna/" gives "anna" and "", two segments, and so is not taken for a
    // handle.
    return path.split(u'/');
}

bool isReserved(QStringView name)
{
    static constexpr QStringView reserved[] = {u"posts", u"profile", u"about", u"apps", u"privacy", u"terms", u"docs",
                                               u"api", u"support", u"recommendations", u"posts-consent",
                                               u"internet-consent"};
    return std::find(std::begin(reserved), std::end(reserved), name) != std::end(reserved);
}

} // namespace

std::optional<InternalProfileLink> InternalProfileLink::fromHttpsUri(const QUrl &uri)
{
    if (uri.scheme() != QLatin1String("https") || !uri.userInfo().isEmpty() || uri.port() != -1
        || !isProfileLinkHost(uri.host()))
        return std::nullopt;
    const QStringList segments = pathSegments(uri);
    if (segments.size() == 2 && segments[0] == QLatin1String("profile")) {
        if (!isKey(segments[1], 1, false))
            return std::nullopt;
        const QString value = segments[1].toLower();
        // In this form a bare number or 24 hex digits is an id too: /profile/12345 gives isId
        // true, while /12345 is read below as a handle, where only the "id12345" form is an id.
        return InternalProfileLink{value, isProfileId(value)};
    }
    if (segments.size() == 1) {
        QString value = segments[0];
        if (value.startsWith(u'@'))
            value.remove(0, 1);
        // The "@" and the upper case go before the reserved test, so /@Posts is refused as
        // "posts".
        value = value.toLower();
        if (isReserved(value) || !isKey(value, 3, true))
            return std::nullopt;
        return InternalProfileLink{value, isIdKey(value)};
    }
    return std::nullopt;
}

std::optional<InternalProfileLink> InternalProfileLink::parse(const QString &text)
{
    const QUrl uri(trimText(text), QUrl::StrictMode);
    if (!uri.isValid())
        return std::nullopt;
    // fromHttpsUri does not look at the query, so the parameters have to be tested here, before
    // the link is handed on.
    const QUrlQuery query(uri);
    for (const char *secret : {"qrToken", "token", "t", "code"})
        if (query.hasQueryItem(QLatin1String(secret)))
            return std::nullopt;
    return fromHttpsUri(uri);
}

} // namespace velmina
