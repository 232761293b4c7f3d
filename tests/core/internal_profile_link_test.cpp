// Links to profiles on the service's own site, opened in place.

#include "config/internal_profile_link.h"
#include "support/test_values.h"
#include "config/site_hosts.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

using velmina::testing::q;
// Built from the configured host, so the cases follow it when it changes.
QString site(const char *rest) { return QStringLiteral("https://") + siteWebHost() + q(rest); }

TEST(ProfileLinks, OwnSiteProfilesOnly)
{
    const QString www = QStringLiteral("https://www.") + siteWebHost();
    struct Case {
        QString link;
        std::optional<InternalProfileLink> expected;
    } cases[] = {
        {site("/profile/Ann_Lee"), InternalProfileLink{q("ann_lee"), false}},
        {site("/profile/65A0000000000000000000ff"), InternalProfileLink{q("65a0000000000000000000ff"), true}},
        {site("/profile/12345"), InternalProfileLink{q("12345"), true}},
        {site("/profile/id42"), InternalProfileLink{q("id42"), true}},
        {site("/profile/a"), InternalProfileLink{q("a"), false}},
        {site("/profile/has-dash"), std::nullopt},
        {site("/profile/") + QString(31, u'a'), std::nullopt},
        {site("/@MixedCase"), InternalProfileLink{q("mixedcase"), false}},
        {www + q("/id77"), InternalProfileLink{q("id77"), true}},
        {site("/posts"), std::nullopt},
        {site("/internet-consent"), std::nullopt},
        {site("/ab"), std::nullopt},
        {site("/@ab"), std::nullopt},
        {site("/anna/"), std::nullopt},
        {site("/a/b/c"), std::nullopt},
        {site(""), std::nullopt},
        {QStringLiteral("http://") + siteWebHost() + q("/anna"), std::nullopt},
        {QStringLiteral("https://user@") + siteWebHost() + q("/anna"), std::nullopt},
        {QStringLiteral("https://") + siteWebHost() + q(":443/anna"), std::nullopt},
        {q("https://example.com/anna"), std::nullopt},
        {QStringLiteral("velmina://") + siteWebHost() + q("/anna"), std::nullopt},
        {QStringLiteral("file://") + siteWebHost() + q("/anna"), std::nullopt},
        {QStringLiteral("https://evil") + siteWebHost() + q("/anna"), std::nullopt},
        // The second domain and its "www." form, in any letter case.
        {QStringLiteral("https://") + secondWebHost() + q("/profile/Ann"), InternalProfileLink{q("ann"), false}},
        {QStringLiteral("https://WWW.") + secondWebHost().toUpper() + q("/@anna"), InternalProfileLink{q("anna"), false}},
        {QStringLiteral("https://www2.") + secondWebHost() + q("/anna"), std::nullopt},
        {QStringLiteral("https://evil") + secondWebHost() + q("/anna"), std::nullopt},
        {QStringLiteral("http://") + secondWebHost() + q("/anna"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InternalProfileLink::fromHttpsUri(QUrl(c.link)), c.expected) << c.link.toStdString();
}

TEST(ProfileLinks, SignInAndPairingLinksAreNeverProfiles)
{
    // Text as a user might paste it: parse accepts blanks around the link.
    EXPECT_EQ(InternalProfileLink::parse(q("  ") + site("/anna") + q("  ")), (InternalProfileLink{q("anna"), false}));
    // The parameter's presence is enough, whatever its value or place: "?token=" is empty and in
    // the last one t comes second. The check after the loop shows that source=qr alone does not
    // refuse a link.
    for (const char *query : {"?t=1", "?qrToken=x", "?token=", "?code=7", "?source=qr&t=1"})
        EXPECT_EQ(InternalProfileLink::parse(site("/anna") + q(query)), std::nullopt) << query;
    EXPECT_EQ(InternalProfileLink::parse(site("/anna?source=qr")), (InternalProfileLink{q("anna"), false}));
    // Text that is not a valid URL gives an empty result like any other link that is no profile.
    EXPECT_EQ(InternalProfileLink::parse(q("http://[bad")), std::nullopt);
}

} // namespace
