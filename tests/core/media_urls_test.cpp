/*
 * Pins how a media path or link text becomes an absolute URL, which URLs count as the service's
 * own and receive the bearer token, and how cache keys, avatar widths and file extensions are
 * derived from the result. Nearly all tests loop over a table of inputs and expected strings, so a
 * new rule usually means a new row. The origin-dependent calls take a context built by contextOn,
 * whose active and default origins are equal unless a test passes two. Token and digest helpers in
 * the second anonymous namespace compute the expected scopes and keys, so the tables hold no
 * hard-coded hashes.
 */
#include "config/site_hosts.h"
#include "config/media_urls.h"

#include <QtCore/QCryptographicHash>

#include <gtest/gtest.h>

using namespace velmina;

namespace {

// Has no trailing slash. Expected values append a path that starts with one, so adding a slash
// here would double it in every expected URL.
const QString kOrigin = QStringLiteral("https://api.example.test");

// Pins four outcomes: an absent or null path gives nullopt, an exact lower-case http or https
// prefix returns the text unchanged, a leading slash is joined to the origin, and other text goes
// under /uploads/. Nothing is percent-encoded on the way: the space in "/uploads/a b.jpg" is still
// a space in the result.
TEST(MediaUrls, AbsoluteMediaUrlTable)
{
    struct Case {
        std::optional<QString> path;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("https://cdn.example.test/a.jpg"), QStringLiteral("https://cdn.example.test/a.jpg")},
        {QStringLiteral("http://cdn.example.test/a.jpg"), QStringLiteral("http://cdn.example.test/a.jpg")},
        {QStringLiteral("/uploads/a b.jpg"), kOrigin + QStringLiteral("/uploads/a b.jpg")},
        {QStringLiteral("/static/x.png"), kOrigin + QStringLiteral("/static/x.png")},
        {QStringLiteral("avatar.png"), kOrigin + QStringLiteral("/uploads/avatar.png")},
        // Prefix tests are exact: a capitalised scheme is not a URL.
        {QStringLiteral("HTTP://x.test/a"), kOrigin + QStringLiteral("/uploads/HTTP://x.test/a")},
        // Not trimmed.
        {QStringLiteral(" /a"), kOrigin + QStringLiteral("/uploads/ /a")},
        // "//host" would name another host, not a path of the service.
        {QStringLiteral("//evil.test/a.png"), std::nullopt},
    };
    // value_or keeps the failure label usable for the row whose path is nullopt, where
    // dereferencing would be undefined.
    for (const auto &c : cases)
        EXPECT_EQ(absoluteMediaUrl(kOrigin, c.path), c.expected) << c.path.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(uploadsBaseUrl(kOrigin), kOrigin + QStringLiteral("/uploads"));
}

TEST(MediaUrls, ResolveLinkUriTable)
{
    struct Case {
        const char *text;
        QString expected;
    };
    const Case cases[] = {
        {"   ", kOrigin},
        {"", kOrigin},
        {"https://example.org/a?b=1#c", QStringLiteral("https://example.org/a?b=1#c")},
        {"mailto:someone@example.org", QStringLiteral("mailto:someone@example.org")},
        {"/profile/anna", kOrigin + QStringLiteral("/profile/anna")},
        {"settings", kOrigin + QStringLiteral("/settings")},
        {"  example.org/page  ", QStringLiteral("https://example.org/page")},
        {"www.example", QStringLiteral("https://www.example")},
    };
    for (const auto &c : cases) {
        const auto uri = resolveLinkUri(kOrigin, QString::fromUtf8(c.text));
        // Must be ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(uri.has_value()) << c.text;
        EXPECT_EQ(uri->toString(), c.expected) << c.text;
    }
    // Text that cannot form a link gives nullopt instead of an invalid QUrl, so callers have to
    // test the result before they use it.
    EXPECT_FALSE(resolveLinkUri(kOrigin, QStringLiteral("exa mple.org/%zz")).has_value());
}

TEST(MediaUrls, SiteUriEncodesEachSegmentAndTheQuery)
{
    // The host comes from siteWebHost(), so a change of configured site does not break these
    // expectations.
    const QString site = QStringLiteral("https://") + siteWebHost();
    EXPECT_EQ(siteUri(QStringLiteral("/internet-consent")).toString(QUrl::FullyEncoded), site + QStringLiteral("/internet-consent"));
    EXPECT_TRUE(siteUri(QStringLiteral("/internet-consent")).query().isEmpty());
    // The leading slash is optional, and the question mark belongs to the segment: it is encoded
    // as %3F. Left bare it would end the path and turn "c" into a query.
    EXPECT_EQ(siteUri(QStringLiteral("docs/a b?c")).toString(QUrl::FullyEncoded), site + QStringLiteral("/docs/a%20b%3Fc"));
    // The ampersand and equals sign inside the value are encoded, so lang stays a single pair.
    // Unencoded, "en&x=1" would read back as lang=en plus a second pair x=1.
    EXPECT_EQ(siteUri(QStringLiteral("/legal"), QueryItems{{QStringLiteral("lang"), QStringLiteral("en&x=1")}})
                  .toString(QUrl::FullyEncoded),
              site + QStringLiteral("/legal?lang=en%26x%3D1"));
}

TEST(MediaUrls, IsHttpUriAndQueryEncoding)
{
    // QUrl lower-cases the scheme while parsing, so capitals pass here although the text prefix
    // tests of absoluteMediaUrl refuse them.
    EXPECT_TRUE(isHttpUri(QUrl(QStringLiteral("HTTPS://a.test"))));
    EXPECT_TRUE(isHttpUri(QUrl(QStringLiteral("http://a.test"))));
    EXPECT_FALSE(isHttpUri(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(isHttpUri(QUrl(QStringLiteral("velmina://profile/x"))));
    // A space becomes %20 and a literal plus becomes %2B, so a reader that treats plus as a space
    // still gets the same text back. The é is encoded as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(encodeQuery({{QStringLiteral("q"), QStringLiteral("a+b & c=d/é")}}),
              QStringLiteral("q=a%2Bb%20%26%20c%3Dd%2F%C3%A9"));
}

} // namespace

namespace {

// A second origin, used where the default origin must differ from the active one.
const QString kDefault = QStringLiteral("https://default.example.test");

// Leaves the session default-constructed; the cache key test fills it in afterwards. With one
// argument the default origin is kOrigin, so contextOn(kOrigin) describes an app whose endpoint
// was never switched.
MediaUrlContext contextOn(const QString &active, const QString &defaultOrigin = kOrigin)
{
    return MediaUrlContext{active, defaultOrigin, {}};
}

// Joins three parts with dots in the shape of a JWT. The payload is the middle part, in base64url
// without padding, and it is the only part that varies between tokens.
QString tokenFor(const char *payload)
{
    const QByteArray body = QByteArray(payload).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("h.") + QString::fromLatin1(body) + QStringLiteral(".sig");
}

// Gives lower-case hex over the UTF-8 bytes. The keys are compared as text, so both the case and
// the encoding matter.
QString sha(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// More lenient than absoluteMediaUrl: it trims, accepts an empty path and normalises dot segments.
// For example "x/../b.png" is placed under /uploads/ and then collapses to /uploads/b.png. Two
// leading slashes, which absoluteMediaUrl rejects, are reduced to one here, so "//cdn/x" stays a
// path on the active origin.
TEST(MediaUrls, ResolveMediaUrlTable)
{
    const auto context = contextOn(kOrigin);
    const std::pair<const char *, QString> cases[] = {
        {"/media/a.jpg", kOrigin + QStringLiteral("/media/a.jpg")},
        {"a.jpg", kOrigin + QStringLiteral("/uploads/a.jpg")},
        {"x/../b.png", kOrigin + QStringLiteral("/uploads/b.png")},
        {"", kOrigin + QStringLiteral("/uploads/")},
        {"//cdn/x", kOrigin + QStringLiteral("/cdn/x")},
        {"  /uploads/a.jpg  ", kOrigin + QStringLiteral("/uploads/a.jpg")},
        // A scheme that fails the exact prefix tests comes back as the
        // absolute URI it is, never moved onto the active origin.
        {"HTTPS://other.test/a", QStringLiteral("https://other.test/a")},
        {"data:image/png;base64,AA", QStringLiteral("data:image/png;base64,AA")},
        {"https://cdn.test/a.jpg", QStringLiteral("https://cdn.test/a.jpg")},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(resolveMediaUrl(context, QString::fromUtf8(path)), expected) << path;
}

// A URL on the default origin is rewritten only when the active origin differs from it. The origin
// part alone is swapped; path, query and fragment survive, as "?e=1#f" shows.
TEST(MediaUrls, LegacyOriginMovesOnlyAfterAnEndpointSwitch)
{
    const QString legacy = kDefault + QStringLiteral("/uploads/a.jpg?e=1#f");
    EXPECT_EQ(rewriteLegacyMediaOrigin(contextOn(kDefault, kDefault), legacy), legacy);
    EXPECT_EQ(rewriteLegacyMediaOrigin(contextOn(kOrigin, kDefault), legacy), kOrigin + QStringLiteral("/uploads/a.jpg?e=1#f"));
    // resolveMediaUrl applies the same move to absolute URLs, so callers need not call the rewrite
    // first.
    EXPECT_EQ(resolveMediaUrl(contextOn(kOrigin, kDefault), legacy), kOrigin + QStringLiteral("/uploads/a.jpg?e=1#f"));
    const QString third = QStringLiteral("https://third.test/uploads/a.jpg");
    EXPECT_EQ(rewriteLegacyMediaOrigin(contextOn(kOrigin, kDefault), third), third);
    // The default origin as a prefix of another host is not that origin.
    const QString lookalike = kDefault + QStringLiteral(".evil.test/a.jpg");
    EXPECT_EQ(rewriteLegacyMediaOrigin(contextOn(kOrigin, kDefault), lookalike), lookalike);
}

// Scheme, host and port must all match the active origin. Host case is ignored and :443 equals the
// https default, but another port, plain http or user info in front of the host makes the URL
// foreign.
TEST(MediaUrls, ServiceOriginAndBearerTable)
{
    const auto context = contextOn(kOrigin);
    struct Case {
        const char *url;
        bool service;
        // Narrower than service: paths under /public/ belong to the service but need no authorized
        // request.
        bool authorized;
    };
    const Case cases[] = {
        {"/uploads/a.jpg", true, true},
        {"https://api.example.test/uploads/a.jpg", true, true},
        {"https://API.example.test:443/uploads/a.jpg", true, true},
        {"https://user@api.example.test/uploads/a.jpg", false, false},
        {"http://api.example.test/uploads/a.jpg", false, false},
        {"https://api.example.test:8443/uploads/a.jpg", false, false},
        {"https://other.test/uploads/a.jpg", false, false},
        {"file:///etc/passwd", false, false},
        {"/public/stickers/cat.webp", true, false},
        {"https://api.example.test/public/help/a.png", true, false},
    };
    for (const auto &c : cases) {
        const QString url = QString::fromUtf8(c.url);
        EXPECT_EQ(isServiceOrigin(context, url), c.service) << c.url;
        EXPECT_EQ(needsAuthorizedMediaRequest(context, url), c.authorized) << c.url;
        const MediaHeaders headers = mediaRequestHeaders(context, QStringLiteral(" tok "), url);
        MediaHeaders expected{{QStringLiteral("Accept"), QStringLiteral("*/*")},
                              {QStringLiteral("Cache-Control"), QStringLiteral("no-cache")}};
        // The header follows c.service, not c.authorized. A public sticker on the service's origin
        // therefore still carries the bearer token when one is given. The token is trimmed too: "
        // tok " is sent as "Bearer tok".
        if (c.service)
            expected.append({QStringLiteral("Authorization"), QStringLiteral("Bearer tok")});
        EXPECT_EQ(headers, expected) << c.url;
    }
    // A blank token counts as no token. Both calls return just Accept and Cache-Control, never an
    // Authorization header with an empty value.
    EXPECT_EQ(mediaRequestHeaders(context, QStringLiteral("   "), QStringLiteral("/uploads/a.jpg")).size(), 2);
    EXPECT_EQ(mediaRequestHeaders(context, std::nullopt, QStringLiteral("/uploads/a.jpg")).size(), 2);
}

// Relative paths are resolved against the active origin before the check, so "story.png" passes.
// An absolute URL has to be https on that same origin.
TEST(MediaUrls, OnlyTheServicesOwnHttpsMediaIsFetched)
{
    const auto context = contextOn(kOrigin);
    const std::pair<const char *, bool> cases[] = {
        {"/uploads/story.mp4", true},
        {"story.png", true},
        {"https://api.example.test/uploads/story.mp4", true},
        {"https://other.test/story.mp4", false},
        {"http://api.example.test/uploads/story.mp4", false},
        {"https://user@api.example.test/story.png", false},
        {"file:///etc/passwd", false},
    };
    for (const auto &[url, fetched] : cases)
        EXPECT_EQ(isFetchableServiceMedia(context, QString::fromLatin1(url)), fetched) << url;
    // A service on plain http fetches nothing, its own paths included.
    EXPECT_FALSE(isFetchableServiceMedia(contextOn(QStringLiteral("http://api.example.test")), QStringLiteral("/uploads/a.mp4")));
}

TEST(MediaUrls, CanonicalUrlAndSignatureTable)
{
    const auto context = contextOn(kOrigin);
    // On /uploads/ paths the e and s parameters are dropped along with the fragment, and the
    // remaining query is rebuilt. Rebuilding has side effects: of two w values the last wins, and
    // %20 comes back as a plus. A /media/ path keeps its query untouched, e and s included.
    const std::pair<const char *, QString> canonical[] = {
        {"/uploads/a.jpg?e=1&s=x", kOrigin + QStringLiteral("/uploads/a.jpg")},
        {"/uploads/a.jpg?s=y&e=2#t", kOrigin + QStringLiteral("/uploads/a.jpg")},
        {"/uploads/a.jpg?w=320&e=1&s=x", kOrigin + QStringLiteral("/uploads/a.jpg?w=320")},
        {"/uploads/a.jpg?w=1&w=2&e=1", kOrigin + QStringLiteral("/uploads/a.jpg?w=2")},
        {"/uploads/a.jpg?q=a%20b&e=1", kOrigin + QStringLiteral("/uploads/a.jpg?q=a+b")},
        {"/media/a.jpg?e=1&s=x", kOrigin + QStringLiteral("/media/a.jpg?e=1&s=x")},
    };
    for (const auto &[url, expected] : canonical)
        EXPECT_EQ(canonicalMediaUrl(context, QString::fromUtf8(url)), expected) << url;

    // With no signature to remove, the text is returned as it came, fragment included. Once e is
    // present the URL is rebuilt and the fragment goes as well, as the next check shows.
    const QString plain = QStringLiteral("https://x.test/uploads/a.jpg?w=1#frag");
    EXPECT_EQ(stripUploadSignature(plain), plain);
    EXPECT_EQ(stripUploadSignature(QStringLiteral("https://x.test/uploads/a.jpg?e=1#frag")),
              QStringLiteral("https://x.test/uploads/a.jpg"));
    EXPECT_EQ(stripUploadSignature(QStringLiteral("https://x.test/uploads/a.jpg?e=1&w=3")),
              QStringLiteral("https://x.test/uploads/a.jpg?w=3"));
}

// The scope is read from the token's payload: id, sub or userId, with a null id skipped in favour
// of sub and a number turned into text. If no usable id comes out, the scope is a digest of the
// whole token. That covers an id such as "../x", a payload that is not an object, a token of two
// parts and a payload that does not decode.
TEST(MediaUrls, AccountScopeForTokenTable)
{
    const std::pair<QString, QString> cases[] = {
        {tokenFor(R"({"id":"u1"})"), QStringLiteral("account:u1")},
        {tokenFor(R"({"id":null,"sub":42})"), QStringLiteral("account:42")},
        {tokenFor(R"({"userId":"a_b-C"})"), QStringLiteral("account:a_b-C")},
        {tokenFor(R"({"id":"../x"})"), QStringLiteral("opaque:") + sha(tokenFor(R"({"id":"../x"})"))},
        {tokenFor(R"([1])"), QStringLiteral("opaque:") + sha(tokenFor(R"([1])"))},
        {QStringLiteral("a.b"), QStringLiteral("opaque:") + sha(QStringLiteral("a.b"))},
        {QStringLiteral("h.%%%.s"), QStringLiteral("opaque:") + sha(QStringLiteral("h.%%%.s"))},
    };
    for (const auto &[token, expected] : cases)
        EXPECT_EQ(accountScopeForToken(token), expected) << token.toStdString();
}

TEST(MediaUrls, ProtectedCacheKeyIsBoundToTheAccount)
{
    const QString tokenA = tokenFor(R"({"id":"a"})");
    const QString tokenB = tokenFor(R"({"id":"b"})");
    MediaUrlContext context = contextOn(kOrigin);
    // The session's user id, 42, deliberately differs from the id "a" inside tokenA, which lets
    // the checks below tell which of the two was used.
    context.session.set(QStringLiteral("42"), tokenA);
    const QString url = QStringLiteral("/uploads/p.jpg?e=1&s=2");
    // The signature parameters are absent from the hashed URL, so a freshly signed link to the
    // same file finds the same cache entry.
    const QString canonical = kOrigin + QStringLiteral("/uploads/p.jpg");

    const QString published = protectedMediaCacheKey(context, url);
    EXPECT_EQ(published, QStringLiteral("protected:") + sha(QStringLiteral("account:42|") + canonical));
    // Passing the session's own token gives the session's scope, account:42, not account:a from
    // the payload. A different token, as in the next check, is scoped by its payload and yields
    // account:b.
    EXPECT_EQ(protectedMediaCacheKey(context, url, tokenA), published);
    EXPECT_EQ(protectedMediaCacheKey(context, url, tokenB),
              QStringLiteral("protected:") + sha(QStringLiteral("account:b|") + canonical));

    // Without user and token the scope is the word "anonymous", so entries stored while signed out
    // never share a key with those of an account.
    MediaUrlContext signedOut = contextOn(kOrigin);
    signedOut.session.set(std::nullopt, std::nullopt);
    EXPECT_EQ(protectedMediaCacheKey(signedOut, url),
              QStringLiteral("protected:") + sha(QStringLiteral("anonymous|") + canonical));
    // Public stickers and other hosts keep their canonical URL.
    EXPECT_EQ(protectedMediaCacheKey(context, QStringLiteral("/public/stickers/c.webp")),
              kOrigin + QStringLiteral("/public/stickers/c.webp"));
    EXPECT_EQ(protectedMediaCacheKey(context, QStringLiteral("https://cdn.test/a.jpg#x")),
              QStringLiteral("https://cdn.test/a.jpg"));
}

// Rounds the wanted size up to the next offered width and stops at the largest: 500 gives 640, 700
// gives 800, 2000 gives 1280, while 320 stays 320. Only .jpg and .png files under /uploads/ are
// changed, whatever the case of the extension. An existing w is replaced, not repeated, and other
// parameters stay.
TEST(MediaUrls, AvatarUrlForSizeTable)
{
    struct Case {
        const char *url;
        int pixels;
        const char *expected;
    };
    const Case cases[] = {
        {"https://x.test/uploads/a.jpg", 500, "https://x.test/uploads/a.jpg?w=640"},
        {"https://x.test/uploads/a.jpg", 2000, "https://x.test/uploads/a.jpg?w=1280"},
        {"https://x.test/uploads/a.jpg", 320, "https://x.test/uploads/a.jpg?w=320"},
        {"https://x.test/uploads/A.JPG?e=1", 100, "https://x.test/uploads/A.JPG?e=1&w=320"},
        {"https://x.test/uploads/a.png?w=99", 700, "https://x.test/uploads/a.png?w=800"},
        {"https://x.test/uploads/a.gif", 500, "https://x.test/uploads/a.gif"},
        {"https://x.test/uploads/a.webp", 500, "https://x.test/uploads/a.webp"},
        {"https://x.test/media/a.jpg", 500, "https://x.test/media/a.jpg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(avatarUrlForSize(QString::fromUtf8(c.url), c.pixels), QString::fromUtf8(c.expected)) << c.url;
}

// Looks at the last path segment only, so the dot in "a.b/clip" does not count, and returns the
// extension in lower case with its dot. An overlong extension or one with a hyphen gives an empty
// string. For data URLs the media type decides: image/jpeg maps to .jpg, and svg+xml has no
// mapping.
TEST(MediaUrls, FileExtensionForUrlTable)
{
    const std::pair<const char *, const char *> cases[] = {
        {"https://h/uploads/Report.PDF?e=1&s=2", ".pdf"},
        {"https://h/a.b/clip", ""},
        {"https://h/x.verylongextension", ""},
        {"https://h/x.t-t", ""},
        {"data:image/jpeg;base64,AAAA", ".jpg"},
        {"data:image/WEBP,AAAA", ".webp"},
        {"data:image/svg+xml,<svg/>", ""},
        {"", ""},
    };
    for (const auto &[url, extension] : cases)
        EXPECT_EQ(fileExtensionForUrl(QString::fromLatin1(url)), QString::fromLatin1(extension)) << url;
}
