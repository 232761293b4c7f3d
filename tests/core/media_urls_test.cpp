#include "config/site_hosts.h"
#include "config/media_urls.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

const QString kOrigin = QStringLiteral("https://api.example.test");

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
        ASSERT_TRUE(uri.has_value()) << c.text;
        EXPECT_EQ(uri->toString(), c.expected) << c.text;
    }
    EXPECT_FALSE(resolveLinkUri(kOrigin, QStringLiteral("exa mple.org/%zz")).has_value());
}

TEST(MediaUrls, SiteUriEncodesEachSegmentAndTheQuery)
{
    const QString site = QStringLiteral("https://") + siteWebHost();
    EXPECT_EQ(siteUri(QStringLiteral("/internet-consent")).toString(QUrl::FullyEncoded), site + QStringLiteral("/internet-consent"));
    EXPECT_TRUE(siteUri(QStringLiteral("/internet-consent")).query().isEmpty());
    EXPECT_EQ(siteUri(QStringLiteral("docs/a b?c")).toString(QUrl::FullyEncoded), site + QStringLiteral("/docs/a%20b%3Fc"));
    EXPECT_EQ(siteUri(QStringLiteral("/legal"), QueryItems{{QStringLiteral("lang"), QStringLiteral("en&x=1")}})
                  .toString(QUrl::FullyEncoded),
              site + QStringLiteral("/legal?lang=en%26x%3D1"));
}

TEST(MediaUrls, IsHttpUriAndQueryEncoding)
{
    EXPECT_TRUE(isHttpUri(QUrl(QStringLiteral("HTTPS://a.test"))));
    EXPECT_TRUE(isHttpUri(QUrl(QStringLiteral("http://a.test"))));
    EXPECT_FALSE(isHttpUri(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(isHttpUri(QUrl(QStringLiteral("velmina://profile/x"))));
    EXPECT_EQ(encodeQuery({{QStringLiteral("q"), QStringLiteral("a+b & c=d/é")}}),
              QStringLiteral("q=a%2Bb%20%26%20c%3Dd%2F%C3%A9"));
}

} // namespace
