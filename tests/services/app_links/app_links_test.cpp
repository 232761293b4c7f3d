/*
 * Runs tables of links through the link functions and compares what they return. One table covers
 * the general classifier, a second the posts parser and its separate notifications check, so a
 * link that appears in both shows how the two answers differ. The remaining tests check the length
 * limit and whether a sign-in callback belongs to a given record. The cases share no changing
 * state, so a new link form needs just a new row.
 */
#include "services/app_links.h"

#include <gtest/gtest.h>

using namespace velmina;
using Kind = AppLinkAction::Kind;

namespace {

struct LinkCase {
    const char *link;
    Kind kind;
    // Compared in full. Empty for an ignored link and for a cloud callback; posts values carry the
    // prefix profile: or slug:, except for a plain post id and the word notifications.
    const char *value;
};

class LinkGrammar : public ::testing::TestWithParam<LinkCase> {};

// One body for the whole table: gtest runs it once per row, and the link is printed on failure
// because a row has no name of its own.
TEST_P(LinkGrammar, ClassifiesByTheFirstRuleThatMatches)
{
    const LinkCase &c = GetParam();
    const AppLinkAction action = classifyAppLink(QUrl(QString::fromUtf8(c.link)));
    EXPECT_EQ(action.kind, c.kind) << c.link;
    EXPECT_EQ(action.value, QString::fromUtf8(c.value)) << c.link;
}

const QString kHex = QStringLiteral("0123456789abcdef01234567");

// Groups follow the order of the rules, so a row can depend on an earlier rule failing. Values
// come back decoded and trimmed: %20boris%20 gives boris. A reference of two dots is refused in
// plain form and as %2E%2E. The host must match as a whole, so velmina.ru followed by another
// domain is ignored. The parameter token counts on a reset path but not on /other, while
// resetToken counts even on /anything.
INSTANTIATE_TEST_SUITE_P(
    Rules, LinkGrammar,
    ::testing::Values(
        // 1. external sign-in callbacks
        LinkCase{"velmina://auth/vk?code=1&state=s", Kind::externalAuthCallback, "vk"},
        LinkCase{"velmina://auth/yandex", Kind::externalAuthCallback, "yandex"},
        LinkCase{"https://velmina.ru/api/auth/yandex/callback?code=c", Kind::externalAuthCallback, "yandex"},
        LinkCase{"https://www.velmina.ru/api/auth/vk/callback", Kind::externalAuthCallback, "vk"},
        LinkCase{"velmina://auth/vk/extra", Kind::ignored, ""},
        // 2. cloud-disk callbacks
        LinkCase{"velmina://cloud/yandex?code=1", Kind::cloudCallback, ""},
        LinkCase{"https://velmina.ru/api/cloud/yandex/callback", Kind::cloudCallback, ""},
        // 3. profile QR links
        LinkCase{"https://velmina.ru/anna?source=profile-qr", Kind::profile, "anna"},
        // 4. posts links: the strict form only
        LinkCase{"https://velmina.ru/profile/0123456789abcdef01234567", Kind::posts,
                 "profile:0123456789abcdef01234567"},
        LinkCase{"https://velmina.ru/posts/a-slug-of-sixteen-chars", Kind::posts, "slug:a-slug-of-sixteen-chars"},
        LinkCase{"https://velmina.ru/?socialProfile=0123456789abcdef01234567", Kind::posts,
                 "profile:0123456789abcdef01234567"},
        // ids in the query are lower case as in the path: no rule takes these
        LinkCase{"https://velmina.ru/?socialProfile=0123456789ABCDEF01234567", Kind::ignored, ""},
        LinkCase{"https://velmina.ru/?post=0123456789abcdef01234567", Kind::posts, "0123456789abcdef01234567"},
        LinkCase{"https://velmina.ru/?posts=notifications", Kind::posts, "notifications"},
        // with a port the posts rule fails and the user profile rule takes it
        LinkCase{"https://velmina.ru:8443/profile/0123456789abcdef01234567", Kind::profile,
                 "0123456789abcdef01234567"},
        // 5. sticker packs
        LinkCase{"https://velmina.ru/?stickerPack=public.0123456789abcdef01234567", Kind::stickerPack,
                 "public.0123456789abcdef01234567"},
        LinkCase{"https://velmina.ru/?stickerPack=short", Kind::ignored, ""},
        // 6. profile links
        LinkCase{"velmina://profile/%20boris%20", Kind::profile, "boris"},
        LinkCase{"velmina://profile", Kind::ignored, ""},
        LinkCase{"http://velmina.com/user/anna", Kind::profile, "anna"},
        LinkCase{"https://www.velmina.com/x/profile/id42", Kind::profile, "id42"},
        // 7. password reset links
        LinkCase{"velmina://reset/abc", Kind::resetToken, "abc"},
        LinkCase{"https://velmina.com/anything?resetToken=%20x%20", Kind::resetToken, "x"},
        LinkCase{"https://velmina.ru/password/reset?token=t1", Kind::resetToken, "t1"},
        LinkCase{"https://velmina.ru/other?token=t1", Kind::ignored, ""},
        LinkCase{"https://user@velmina.ru/reset?token=t1", Kind::ignored, ""},
        // hostile forms: other schemes, other hosts, climbing paths
        LinkCase{"file:///etc/passwd", Kind::ignored, ""},
        LinkCase{"javascript:alert(1)", Kind::ignored, ""},
        LinkCase{"https://evil.example/user/anna", Kind::ignored, ""},
        LinkCase{"https://velmina.ru.evil.example/api/auth/vk/callback?code=1", Kind::ignored, ""},
        LinkCase{"velmina://profile/..", Kind::ignored, ""},
        LinkCase{"velmina://profile/%2E%2E", Kind::ignored, ""},
        LinkCase{"https://velmina.com/user/../../etc/passwd", Kind::ignored, ""},
        LinkCase{"velmina://reset/..", Kind::ignored, ""}));

struct PostsLinkCase {
    const char *link;
    // No value means parsePostsLink must return nothing, which is not the same as an empty string.
    std::optional<const char *> target;
    // Checked apart from the target: the plain notifications link has no target, yet this is true
    // for it.
    bool notifications;
};

class PostsLinks : public ::testing::TestWithParam<PostsLinkCase> {};

TEST_P(PostsLinks, OnlyThePlainFormsOfTheSitesOwnPagesNameAPostsTarget)
{
    const PostsLinkCase &c = GetParam();
    const QUrl link(QString::fromUtf8(c.link));
    const std::optional<QString> target = parsePostsLink(link);
    // Turns the optional C string into an optional QString, so an absent target is compared as
    // absent.
    EXPECT_EQ(target, c.target ? std::optional(QString::fromUtf8(*c.target)) : std::nullopt) << c.link;
    // Asked for every row, so a link that names a target must not pass as a notifications link as
    // well.
    EXPECT_EQ(isPostsNotificationsLink(link), c.notifications) << c.link;
}

// The ids have 24 lower-case hex digits. For slugs the limit lies at 16 characters:
// sixteen-chars-ok has 16 and passes, fifteen-chars-x has 15 and fails. QUrl keeps a port that is
// written out, so :443 is refused although it is the default for https. The notifications form
// needs https, no port and the root path, so /feed fails.
INSTANTIATE_TEST_SUITE_P(
    Forms, PostsLinks,
    ::testing::Values(
        PostsLinkCase{"https://velmina.ru/profile/0123456789abcdef01234567", "profile:0123456789abcdef01234567", false},
        PostsLinkCase{"https://www.velmina.ru/posts/sixteen-chars-ok", "slug:sixteen-chars-ok", false},
        PostsLinkCase{"https://velmina.ru/?post=0123456789abcdef01234567", "0123456789abcdef01234567", false},
        PostsLinkCase{"https://velmina.ru/?postSlug=sixteen-chars-ok", "slug:sixteen-chars-ok", false},
        // upper case, a port, user information
        PostsLinkCase{"https://velmina.ru/profile/0123456789ABCDEF01234567", std::nullopt, false},
        PostsLinkCase{"https://velmina.ru/?post=0123456789ABCDEF01234567", std::nullopt, false},
        PostsLinkCase{"https://velmina.ru:443/profile/0123456789abcdef01234567", std::nullopt, false},
        PostsLinkCase{"https://anna@velmina.ru/profile/0123456789abcdef01234567", std::nullopt, false},
        // a slug of 15 characters, in the path and in the query
        PostsLinkCase{"https://velmina.ru/posts/fifteen-chars-x", std::nullopt, false},
        PostsLinkCase{"https://velmina.ru/?postSlug=fifteen-chars-x", std::nullopt, false},
        // the profile wins over the post
        PostsLinkCase{"https://velmina.ru/?post=0123456789abcdef01234567&socialProfile=6650a1f0c0ffee0000000001",
                      "profile:6650a1f0c0ffee0000000001", false},
        // the notifications are no target of their own
        PostsLinkCase{"https://velmina.ru/?posts=notifications", std::nullopt, true},
        PostsLinkCase{"https://velmina.ru/feed?posts=notifications", std::nullopt, false},
        PostsLinkCase{"http://velmina.ru/?posts=notifications", std::nullopt, false},
        PostsLinkCase{"https://velmina.ru:8443/?posts=notifications", std::nullopt, false},
        PostsLinkCase{"https://evil.example/?post=0123456789abcdef01234567", std::nullopt, false}));

TEST(LinkGrammarLimits, AnOverLongLinkIsIgnored)
{
    const QString longRef = QString(kMaxAppLinkLength, QLatin1Char('a'));
    EXPECT_EQ(classifyAppLink(QUrl(QStringLiteral("velmina://profile/") + longRef)).kind, Kind::ignored);
    // The same form with 100 letters is accepted, so it was the length that made the first one
    // fail.
    EXPECT_EQ(classifyAppLink(QUrl(QStringLiteral("velmina://profile/") + longRef.left(100))).kind, Kind::profile);
}

TEST(ExternalAuthCallback, IsMatchedToItsPendingRecordFirst)
{
    // Holds one key for each form of callback: state is compared with the link's state, intentId
    // with its external_intent.
    const Json record{{"state", "s1"}, {"intentId", "i1"}};
    const auto link = [](const char *text) { return QUrl(QString::fromUtf8(text)); };
    EXPECT_TRUE(isExternalAuthCallback(record, QStringLiteral("vk"), link("velmina://auth/vk?code=c&state=s1")));
    EXPECT_FALSE(isExternalAuthCallback(record, QStringLiteral("vk"), link("velmina://auth/vk?code=c&state=s2")));
    // The state matches, but the provider asked for is not the one in the path.
    EXPECT_FALSE(isExternalAuthCallback(record, QStringLiteral("yandex"), link("velmina://auth/vk?code=c&state=s1")));
    // A record without a state must not match a link whose state is empty, or two missing values
    // would count as equal.
    EXPECT_FALSE(isExternalAuthCallback(Json::object(), QStringLiteral("vk"), link("velmina://auth/vk?code=c&state=")));
    // The second form has neither code nor state: the intent id has to match, and a receipt and
    // the provider come with it.
    EXPECT_TRUE(isExternalAuthCallback(
        record, QStringLiteral("vk"),
        link("velmina://auth/vk?external_intent=i1&external_receipt=r&external_provider=vk")));
    // The path says vk, but external_provider names another one, and that is enough to refuse the
    // link.
    EXPECT_FALSE(isExternalAuthCallback(
        record, QStringLiteral("vk"),
        link("velmina://auth/vk?external_intent=i1&external_receipt=r&external_provider=yandex")));
    // There is no receipt here, so the matching intent id does not suffice.
    EXPECT_FALSE(isExternalAuthCallback(record, QStringLiteral("vk"),
                                        link("velmina://auth/vk?external_intent=i1&external_provider=vk")));
}

} // namespace
