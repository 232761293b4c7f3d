// What the profile pages work out of a profile's map: whose profile it is,
// how far the viewer may act on it, the rating's rounding and range, the
// last visit's label, the link's key and the editor's nickname rule.

#include "ui/chat_info/profile_values.h"

#include "l10n/tr.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The two ids differ in their last digit alone, so a comparison that cut an id short would take
// one user for the other.
const QString kMe = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kOther = QStringLiteral("6650a1f0c0ffee0000000002");

TEST(ProfileValues, OwnProfileByTheAskedIdOrByTheAnswersId)
{
    const Json mine{{"_id", kMe.toStdString()}};
    const Json theirs{{"_id", kOther.toStdString()}};
    // With no asked id, null or empty alike, the page is the viewer's own, and no answer is needed
    // to say so.
    EXPECT_TRUE(isOwnProfile(std::nullopt, kMe, nullptr));
    EXPECT_TRUE(isOwnProfile(QString(), kMe, nullptr));
    // A match on the asked id is enough by itself: an answer carrying another "_id" does not
    // overturn it.
    EXPECT_TRUE(isOwnProfile(kMe, kMe, &theirs));
    // Asked under another id (a handle), answered with the own "_id".
    EXPECT_TRUE(isOwnProfile(QStringLiteral("anna"), kMe, &mine));
    EXPECT_FALSE(isOwnProfile(kOther, kMe, &theirs));
    // Without an own id to compare with, no profile counts as own.
    EXPECT_FALSE(isOwnProfile(kOther, QString(), &mine));
}

TEST(ProfileValues, TheBlockedMatrices)
{
    // "held" is what isTemporarilyBlocked must give and "blocked" what isInteractionBlocked must
    // give. The two are judged apart, so a profile may be both, one or neither.
    struct Case {
        Json profile;
        bool own;
        bool held;
        bool blocked;
    };
    // A ban counts only as an object whose "active" is true; a bare true in its place does not.
    // The flags must be JSON booleans: the string "true" reads as not set.
    const std::vector<Case> cases{
        {Json{{"securityRestricted", true}}, false, true, false},
        {Json{{"securityBan", Json{{"active", true}}}}, false, true, false},
        {Json{{"securityBan", Json{{"active", false}}}}, false, false, false},
        {Json{{"securityBan", true}}, false, false, false},
        {Json{{"interactionBlocked", true}}, false, false, true},
        {Json{{"isBlockedByMe", true}}, false, false, true},
        {Json{{"amIBlocked", true}}, false, false, true},
        {Json{{"amIBlocked", "true"}}, false, false, false},
        {Json{{"securityRestricted", true}, {"interactionBlocked", true}}, false, true, true},
        // The own profile is never held back or blocked on its own page.
        {Json{{"securityRestricted", true}, {"interactionBlocked", true}}, true, false, false},
    };
    for (const Case &c : cases) {
        // The dumped profile goes with the failure, because every row fails on the same line and
        // could not be told apart otherwise.
        EXPECT_EQ(isTemporarilyBlocked(c.profile, c.own), c.held) << c.profile.dump();
        EXPECT_EQ(isInteractionBlocked(c.profile, c.own), c.blocked) << c.profile.dump();
    }
}

TEST(ProfileValues, TheRatingRoundsHalfUpWithinZeroToAHundred)
{
    // 79.5 goes up to 80 and 79.4 down to 79. A value outside the range gives no rating instead of
    // being clamped, so 100.5 does not become 100. The string "80" is not parsed, and null is no
    // rating either.
    const std::vector<std::pair<Json, std::optional<int>>> cases{
        {Json(79.6), 80}, {Json(79.4), 79}, {Json(79.5), 80}, {Json(100), 100}, {Json(0), 0},
        {Json(100.5), std::nullopt}, {Json(-1), std::nullopt}, {Json("80"), std::nullopt}, {Json(), std::nullopt},
    };
    for (const auto &[value, expected] : cases) {
        Json profile{{"securityRating", value}};
        EXPECT_EQ(profileSecurityRating(profile), expected) << value.dump();
    }
    // A missing key gives the same result as the null in the table: no rating, which is not the
    // same as a rating of 0.
    EXPECT_EQ(profileSecurityRating(Json::object()), std::nullopt);
    // The limit includes 80. As the rating is rounded first, a raw 79.5 becomes 80 and is good,
    // while 79.4 becomes 79 and is not.
    EXPECT_TRUE(isGoodSecurityRating(80));
    EXPECT_FALSE(isGoodSecurityRating(79));
}

TEST(ProfileValues, LastSeenLabels)
{
    // The present is handed in as a fixed UTC time, so the labels do not depend on when the test
    // runs.
    const QDateTime now(QDate(2025, 3, 13), QTime(12, 0), Qt::UTC);
    // Units are cut, not rounded: 3599 seconds are 59 full minutes and must not read as an hour.
    EXPECT_EQ(profileLastSeenLabel(now.addSecs(-(59 * 60 + 59)), now), l10n::trFormat(QStringLiteral("{0} мин назад"), {59}));
    EXPECT_EQ(profileLastSeenLabel(now.addSecs(-23 * 3600), now), l10n::trFormat(QStringLiteral("{0} ч назад"), {23}));
    EXPECT_EQ(profileLastSeenLabel(now.addDays(-6), now), l10n::trFormat(QStringLiteral("{0} д назад"), {6}));
    const QDateTime eightDays = now.addDays(-8);
    // The label shows the viewer's local date, so the expected one goes through the same
    // conversion. Noon UTC on 5 March is already 6 March in a zone at +12, where a date written
    // out here would fail. Day and month have no leading zero: "5.3.2025".
    const QDate local = eightDays.toLocalTime().date();
    EXPECT_EQ(profileLastSeenLabel(eightDays, now),
              QStringLiteral("%1.%2.%3").arg(local.day()).arg(local.month()).arg(local.year()));
    // A visit two minutes ahead of now, as clocks that disagree can give, must not turn into
    // negative minutes.
    EXPECT_EQ(profileLastSeenLabel(now.addSecs(120), now), l10n::tr(QStringLiteral("только что")));
    EXPECT_EQ(profileLastSeenLabel(now.addSecs(-59), now), l10n::tr(QStringLiteral("только что")));
}

TEST(ProfileValues, TheLinkKeyIsTheNumericIdThenTheHandleThenTheId)
{
    // All leading "@" signs go, not just the first.
    EXPECT_EQ(profileLinkKey(Json{{"handle", "@@alex"}}, kOther), QStringLiteral("alex"));
    // The numeric id wins over the handle, whether it comes as a number or, as in the next check,
    // as a string.
    EXPECT_EQ(profileLinkKey(Json{{"handle", "alex"}, {"numericId", 1042}}, kOther), QStringLiteral("1042"));
    EXPECT_EQ(profileLinkKey(Json{{"handle", "alex"}, {"numericId", "1042"}}, kOther), QStringLiteral("1042"));
    // Nothing is left of this handle without its spaces and "@", so the key falls back to the id,
    // which loses its own leading space.
    EXPECT_EQ(profileLinkKey(Json{{"handle", "  @ "}}, QStringLiteral(" ") + kOther), kOther);
    EXPECT_TRUE(profileLinkFor(QStringLiteral("alex")).endsWith(QStringLiteral("/profile/alex")));
    // The key is one segment: nothing in it reaches the path's structure.
    EXPECT_TRUE(profileLinkFor(QStringLiteral("a/b?c")).endsWith(QStringLiteral("/profile/a%2Fb%3Fc")));
}

TEST(ProfileValues, NameSubtitleAndAbout)
{
    EXPECT_EQ(profileDisplayName(Json{{"username", "Борис"}, {"originalName", "Boris"}, {"firstName", "B"}}), QStringLiteral("Борис"));
    // The blank company name counts as missing, so the first and last names make the display name.
    // The short description of an enabled business profile comes before "bio".
    const Json business{{"accountType", "business"},
                        {"businessProfile", Json{{"enabled", true}, {"companyName", " "}, {"shortDescription", "Цветы"}}},
                        {"firstName", "Вера"},
                        {"lastName", "Лосева"},
                        {"bio", "не это"}};
    EXPECT_EQ(profileDisplayName(business), QStringLiteral("Вера Лосева"));
    EXPECT_EQ(profileAboutText(business), QStringLiteral("Цветы"));
    // The handle gets its "@" and the numeric id its "id" prefix; with neither present, the
    // username stands in.
    EXPECT_EQ(profileSubtitle(Json{{"handle", "vera"}, {"numericId", 7}}), QStringLiteral("@vera \u2022 id7"));
    EXPECT_EQ(profileSubtitle(Json{{"username", "Вера"}}), QStringLiteral("Вера"));
    EXPECT_EQ(profileCount(nullptr), 0);
    // A fraction is cut, so 3.9 counts as 3, and a string counts as 0 even when it holds digits.
    const Json counts{{"a", 3}, {"b", 3.9}, {"c", "3"}};
    EXPECT_EQ(profileCount(&counts["a"]), 3);
    EXPECT_EQ(profileCount(&counts["b"]), 3);
    EXPECT_EQ(profileCount(&counts["c"]), 0);
}

TEST(ProfileValues, TheNicknameTable)
{
    // "next" is the cleaned nickname, without "@" and in lower case. It is filled in even when the
    // check fails.
    struct Case {
        const char *typed;
        const char *stored;
        bool changed;
        bool valid;
        const char *next;
    };
    // Two of the same separator in a row fail, but "._" passes. Thirty characters are the most
    // allowed: three runs of ten pass, one letter more fails. Letters outside the Latin alphabet
    // fail too.
    const std::vector<Case> cases{
        {"Anna", "@anna", false, true, "anna"},        // case and "@" aside: unchanged
        {"@anna", "anna", false, true, "anna"},
        {"Anna.B", "anna", true, true, "anna.b"},      // sent lower-cased
        {"an__na", "anna", true, false, "an__na"},
        {"an..na", "anna", true, false, "an..na"},
        {"a._b", "anna", true, true, "a._b"},
        {"ab", "anna", true, false, "ab"},
        {"abcdefghijabcdefghijabcdefghij", "anna", true, true, "abcdefghijabcdefghijabcdefghij"},
        {"abcdefghijabcdefghijabcdefghijk", "anna", true, false, "abcdefghijabcdefghijabcdefghijk"},
        {"", "anna", true, false, ""},                 // emptied: too short
        {"", "", false, true, ""},                     // none before, none now: not sent
        {"анна", "anna", true, false, "анна"},
    };
    for (const Case &c : cases) {
        // The table holds UTF-8 bytes, so both texts must be decoded as such or the Cyrillic row
        // would test something else.
        const NicknameCheck check = checkNickname(QString::fromUtf8(c.typed), QString::fromUtf8(c.stored));
        EXPECT_EQ(check.changed, c.changed) << c.typed;
        EXPECT_EQ(check.valid, c.valid) << c.typed;
        EXPECT_EQ(check.next, QString::fromUtf8(c.next)) << c.typed;
    }
    EXPECT_EQ(nicknameFieldText(QStringLiteral("@anna")), QStringLiteral("anna"));
}

} // namespace
} // namespace velmina::testing
