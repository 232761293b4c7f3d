/*
 * Exercises the small helpers around chats: read cursors, remembered scroll positions, member
 * search, profile links, opening of links, bot keyboards, profile channels and retained view
 * models. Most tests run a table of inputs through one helper and compare the result. Scroll
 * memory runs on a fake clock, so its ageing can be tested without waiting. Link opening uses a
 * launcher that records each attempt and accepts only chosen modes, which shows both the order of
 * attempts and that refused links do not reach it.
 */
#include "qt_printers.h"
#include "config/site_hosts.h"
#include "l10n/app_lang.h"
#include "support/fake_clock.h"
#include "utils/chat_member_search_index.h"
#include "utils/chat_scroll_memory.h"
#include "utils/chat_utils.h"
#include "utils/internal_profile_link.h"
#include "utils/message_read_cursor.h"
#include "utils/open_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmina;

namespace {

QString q(const char *utf8) { return QString::fromUtf8(utf8); }
Json j(const char *text) { return Json::parse(text); }
// The host comes from the configuration, so the link tables stay right when it changes. The rest
// has to bring its own leading slash.
QString site(const char *rest) { return QStringLiteral("https://") + siteWebHost() + q(rest); }

TEST(ReadCursor, ComparesServerIdsOnly)
{
    const QString a = q("65a000000000000000000001");
    const QString b = q("65a000000000000000000002");
    // Only ids of 24 hexadecimal digits have an order, and letter case does not count. Anything
    // else, such as a temporary id, 23 digits or a "g", gives false on either side, so false does
    // not prove that the first id is later. Two empty ids are not equal in this sense either.
    struct Case {
        QString first, second;
        bool atOrBefore;
    } cases[] = {
        {a, a, true},
        {a, b, true},
        {b, a, false},
        {q("65A000000000000000000002"), b, true},
        {b, q("65A000000000000000000001"), false},
        {q("temp_1"), b, false},
        {b, q("temp_9"), false},
        {q("65a00000000000000000001"), b, false},  // 23 digits
        {q("65a00000000000000000000g"), b, false},
        {QString(), QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageReadCursor::isAtOrBefore(c.first, c.second), c.atOrBefore) << c.first.toStdString() << " "
                                                                                     << c.second.toStdString();
    EXPECT_TRUE(isLocalNotesChatId(u"local_notes"));
    EXPECT_FALSE(isLocalNotesChatId(u"Local_notes"));
}

class ScrollMemory : public ::testing::Test {
protected:
    velmina::testing::FakeClock clock;
    // The memory is built from the clock, so the clock must be declared above it: members are
    // constructed in order of declaration.
    ChatScrollMemory memory{clock};
};

TEST_F(ScrollMemory, KeepsPositionsAwayFromTheEnd)
{
    // An offset of 300 is still kept, and 299.5 is not. The second call also removes the mark
    // stored by the first, so the chat opens at its end again.
    memory.remember(q("c1"), q("m1"), 300);
    EXPECT_EQ(memory.recall(q("c1"), q("m1")), 300.0);
    memory.remember(q("c1"), q("m1"), 299.5); // near the end: forgotten
    EXPECT_EQ(memory.recall(q("c1"), q("m1")), std::nullopt);

    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // A valid mark is stored first to show that NaN or infinity erases it, and is not merely
        // ignored.
        memory.remember(q("c2"), q("m1"), 500);
        memory.remember(q("c2"), q("m1"), bad);
        EXPECT_EQ(memory.recall(q("c2"), q("m1")), std::nullopt);
    }
    // Without an anchor message or a chat id there is nothing to find the position by later, so
    // nothing is stored.
    memory.remember(q("c3"), std::nullopt, 500);
    memory.remember(q("c3"), QString(), 500);
    EXPECT_EQ(memory.recall(q("c3"), QString()), std::nullopt);
    memory.remember(QString(), q("m1"), 500);
    EXPECT_EQ(memory.recall(QString(), q("m1")), std::nullopt);
}

TEST_F(ScrollMemory, AnotherAnchorKeepsTheMarkAndAgeDropsIt)
{
    memory.remember(q("c1"), q("m1"), 800);
    // Asking with another anchor gives nothing but does not delete the mark, which the next recall
    // with m1 still finds.
    EXPECT_EQ(memory.recall(q("c1"), q("m2")), std::nullopt);
    // A mark of exactly 30 minutes is still valid. Recalling it does not renew its age, since one
    // more minute is enough to lose it.
    clock.advance(30min);
    EXPECT_EQ(memory.recall(q("c1"), q("m1")), 800.0);
    clock.advance(1min);
    EXPECT_EQ(memory.recall(q("c1"), q("m1")), std::nullopt);
}

TEST_F(ScrollMemory, HoldsTheFortyChatsChangedLast)
{
    // Offsets start at 400 so that none is taken as near the end and dropped for that reason.
    for (int i = 0; i < 40; ++i)
        memory.remember(QString::number(i), q("m"), 400 + i);
    memory.remember(q("0"), q("m"), 999); // chat 0 changed again: chat 1 is now the oldest
    // This is the 41st chat, so one has to go. Changing chat 0 moved it to the back of the queue,
    // which leaves chat 1 as the one removed and chat 2 still present.
    memory.remember(q("40"), q("m"), 440);
    EXPECT_EQ(memory.recall(q("1"), q("m")), std::nullopt);
    EXPECT_EQ(memory.recall(q("0"), q("m")), 999.0);
    EXPECT_EQ(memory.recall(q("2"), q("m")), 402.0);
    EXPECT_EQ(memory.recall(q("40"), q("m")), 440.0);
}

TEST(MemberSearch, MergesMembersWithParticipants)
{
    const std::vector<UserPtr> participants{
        User::fromJson(j(R"({"_id": "u1", "username": "Annabel", "handle": "anna", "numericId": 5120})")),
        User::fromJson(j(R"({"_id": "u2", "username": "Boris", "numericId": 77})")),
    };
    const Json members = j(R"(["u1", {"_id": "u2", "displayName": "Борис Б."}, {"id": "u3", "username": "Carl"},
                               {"username": "no id"}, {"_id": "u3", "username": "Carla"}])");
    ChatMemberSearchIndex index;
    index.rebuild(q("c1"), participants, members);
    // Five elements become three entries: the one without an id is dropped, and both u3 elements
    // share one place.
    ASSERT_EQ(index.entries().size(), 3u);
    EXPECT_EQ(index.entries()[0]["username"], "Annabel"); // an id alone takes the participant's data
    EXPECT_EQ(index.entries()[1]["displayName"], "Борис Б.");
    // The member's own fields are laid over the participant's data, so the entry has the new
    // display name and still the username from the participant list.
    EXPECT_EQ(index.entries()[1]["username"], "Boris");
    EXPECT_EQ(index.entries()[2]["username"], "Carla"); // a later element with the id replaces the entry
    EXPECT_EQ(index.entries()[2]["_id"], "u3");

    // The index is captured by reference, so the same helper searches the new entries after the
    // rebuild further down.
    auto ids = [&](const char *query) {
        QStringList found;
        for (const Json &entry : index.search(q(query)))
            found << QString::fromStdString(entry["_id"].get<std::string>());
        return found;
    };
    // The index lowers the case of the query itself, unlike chatMatchesSearch. "@ANN" finds the
    // handle anna, and "#12" finds 5120, because a part of the number is enough.
    EXPECT_EQ(ids("@ANN"), QStringList({q("u1")}));
    EXPECT_EQ(ids("#12"), QStringList({q("u1")}));
    EXPECT_EQ(ids(" борис "), QStringList({q("u2")}));
    // A blank query does not filter and returns the entries in their order.
    EXPECT_EQ(ids("  "), QStringList({q("u1"), q("u2"), q("u3")}));
    EXPECT_EQ(ids("zzz"), QStringList());

    // Members that are not a list count as none, so only the two participants remain and u3
    // disappears. The query "7" then matches 77 but not 5120.
    index.rebuild(q("c1"), participants, Json("not a list"));
    EXPECT_EQ(index.entries().size(), 2u);
    EXPECT_EQ(ids("7"), QStringList({q("u2")}));
}

TEST(MemberSearch, RebuildsOnlyWhenAnInputChanged)
{
    std::vector<UserPtr> participants{User::make({.id = q("u1"), .username = q("Ann")})};
    ChatMemberSearchIndex index;
    index.rebuild(q("c1"), participants, j(R"(["u1"])"));
    // The address serves as a marker: if it is unchanged after the next call, the entries were not
    // built again. It must not be dereferenced after a real rebuild, which may free the old
    // entries.
    const Json *before = &index.entries()[0];
    // The members are a new but equal Json value, so they have to be compared by content.
    index.rebuild(q("c1"), participants, j(R"(["u1"])"));
    EXPECT_EQ(&index.entries()[0], before);

    // The id stays the same and only the username differs, so comparing ids alone would leave the
    // old name in the index.
    index.rebuild(q("c1"), {User::make({.id = q("u1"), .username = q("Anna")})}, j(R"(["u1"])"));
    EXPECT_EQ(index.entries()[0]["username"], "Anna");
    // u9 is not among the participants, yet the bare id still gets an entry, which makes two.
    index.rebuild(q("c2"), participants, j(R"(["u1", "u9"])"));
    EXPECT_EQ(index.entries().size(), 2u);
}

TEST(ProfileLinks, OwnSiteProfilesOnly)
{
    const QString www = QStringLiteral("https://www.") + siteWebHost();
    // The text of a match is in lower case, and the flag beside it is true for ids: 24 hexadecimal
    // digits, plain digits or "id" with digits. Under /profile/ one letter is enough, but 31 are
    // too many; directly under the root, "ab" is too short with or without @. The host has to
    // match as a whole, so a prefix such as "evil" or "www2." fails, as do a user name, a port or
    // any scheme but https.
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
    // parse takes raw text and trims it before reading the link.
    EXPECT_EQ(InternalProfileLink::parse(q("  ") + site("/anna") + q("  ")), (InternalProfileLink{q("anna"), false}));
    // The mere presence of one of these keys is enough, even with an empty value as in "?token="
    // or beside other keys. A source on its own, as below, does not stop the link from being a
    // profile.
    for (const char *query : {"?t=1", "?qrToken=x", "?token=", "?code=7", "?source=qr&t=1"})
        EXPECT_EQ(InternalProfileLink::parse(site("/anna") + q(query)), std::nullopt) << query;
    EXPECT_EQ(InternalProfileLink::parse(site("/anna?source=qr")), (InternalProfileLink{q("anna"), false}));
    EXPECT_EQ(InternalProfileLink::parse(q("http://[bad")), std::nullopt);
}

// Records what would be handed to the system; succeeds for the modes listed.
class RecordingLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode mode) override
    {
        // The call is recorded before the answer is given, so refused attempts appear in the list
        // as well.
        calls.push_back({url, mode});
        return std::find(accepting.begin(), accepting.end(), mode) != accepting.end();
    }
    // Empty at first, so every launch fails until a test lists the modes that should work.
    std::vector<LaunchMode> accepting;
    std::vector<std::pair<QUrl, LaunchMode>> calls;
};

class OpenLink : public ::testing::Test {
protected:
    void TearDown() override { AppLang::resetForTest(); }

    std::vector<LaunchMode> modesTried() const
    {
        std::vector<LaunchMode> modes;
        for (const auto &[url, mode] : launcher.calls)
            modes.push_back(mode);
        return modes;
    }

    RecordingLauncher launcher;
    std::vector<QUrl> inApp;
    QStringList errors;
    // The context refers to the launcher and its lambdas use this fixture, so it must not outlive
    // the test. With resolve empty, links are used as given.
    LinkContext context{.launcher = launcher,
                        .resolve = {},
                        .openInApp = [this](const QUrl &url) { inApp.push_back(url); return true; },
                        .showError = [this](const QString &text) { errors << text; }};
};

TEST_F(OpenLink, LaunchModesBySchemeAndHost)
{
    using M = LaunchMode;
    // No mode is accepted, so each link runs through all the modes it is allowed. The own site
    // gets only the in-app view, even over http and with www; other sites fall back to outside
    // programs; mail and telephone links skip the browser view.
    struct Case {
        QString link;
        std::vector<M> modes;
    } cases[] = {
        {site("/about"), {M::inAppBrowserView}},
        {QStringLiteral("http://www.") + siteWebHost() + q("/x"), {M::inAppBrowserView}},
        {q("https://example.com/a"), {M::inAppBrowserView, M::externalApplication, M::platformDefault}},
        {q("mailto:ann@example.com"), {M::externalApplication, M::platformDefault}},
        {q("tel:+79990000000"), {M::externalApplication, M::platformDefault}},
    };
    for (const auto &c : cases) {
        // The fixture lasts for the whole loop, so calls and errors from the previous link have to
        // be cleared.
        launcher.calls.clear();
        errors.clear();
        EXPECT_FALSE(openLink(context, QUrl(c.link))) << c.link.toStdString();
        EXPECT_EQ(modesTried(), c.modes) << c.link.toStdString();
        // One message is shown after the last mode has failed, not one for each attempt.
        EXPECT_EQ(errors, QStringList({q("Не удалось открыть ссылку")}));
    }
}

TEST_F(OpenLink, FirstModeThatWorksWins)
{
    launcher.accepting = {LaunchMode::externalApplication};
    EXPECT_TRUE(openLink(context, QUrl(q("https://example.com/a"))));
    // The second mode succeeds, so platformDefault is not tried any more and no error is shown.
    EXPECT_EQ(modesTried(), (std::vector{LaunchMode::inAppBrowserView, LaunchMode::externalApplication}));
    EXPECT_TRUE(errors.isEmpty());
}

// Links from messages must never start a local program or open a local
// file: only web, mail and telephone links reach the system.
TEST_F(OpenLink, OtherSchemesAreRefused)
{
    // The launcher would accept every mode, so a failure can only come from openLink refusing the
    // scheme before it calls the launcher.
    launcher.accepting = {LaunchMode::inAppBrowserView, LaunchMode::externalApplication, LaunchMode::platformDefault};
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    // Upper-case FILE checks that letter case does not get a link through, and the last entry is a
    // plain path whose drive letter parses as a scheme.
    for (const char *link : {"file:///C:/Windows/System32/calc.exe", "FILE:///etc/passwd", "file://server/share/x.exe",
                             "ms-settings:privacy", "javascript:alert(1)", "steam://run/1", "smb://host/share",
                             "C:/Windows/notepad.exe"}) {
        errors.clear();
        EXPECT_FALSE(openLink(context, QUrl(q(link)))) << link;
        EXPECT_EQ(errors, QStringList({q("Couldn't open the link")})) << link;
    }
    EXPECT_TRUE(launcher.calls.empty());
    // The real launcher refuses these schemes by itself, so the rule also holds for code that
    // calls it without going through openLink.
    DesktopUrlLauncher desktop;
    EXPECT_FALSE(desktop.launch(QUrl(q("file:///etc/passwd")), LaunchMode::platformDefault));
    EXPECT_FALSE(desktop.launch(QUrl(q("ms-settings:privacy")), LaunchMode::externalApplication));
}

TEST_F(OpenLink, AppLinksStayInTheApp)
{
    EXPECT_TRUE(openLink(context, QUrl(q("velmina://profile/anna"))));
    ASSERT_EQ(inApp.size(), 1u);
    EXPECT_EQ(inApp[0], QUrl(q("velmina://profile/anna")));
    EXPECT_TRUE(launcher.calls.empty());

    // When the app does not know the link, the result is false, and the text given by the caller
    // replaces the default message.
    context.openInApp = [](const QUrl &) { return false; };
    EXPECT_FALSE(openLink(context, QUrl(q("velmina://nowhere")), q("Свой текст")));
    EXPECT_EQ(errors, QStringList({q("Свой текст")}));
}

TEST_F(OpenLink, LinksAreMadeAbsoluteFirst)
{
    launcher.accepting = {LaunchMode::inAppBrowserView};
    QStringList asked;
    // The resolver gets the link as text and returns an absolute address, or nothing if it cannot
    // make one.
    context.resolve = [&](const QString &text) -> std::optional<QUrl> {
        asked << text;
        if (text == QLatin1String("example.com"))
            return QUrl(q("https://example.com"));
        return std::nullopt;
    };
    EXPECT_TRUE(openLink(context, QUrl(q("example.com"))));
    // The launcher has to receive the resolved address, not the text that was passed in.
    EXPECT_EQ(launcher.calls.at(0).first, QUrl(q("https://example.com")));
    // A link that cannot be resolved is refused with an error; that is the single error counted
    // below, as the first link opened.
    EXPECT_FALSE(openLink(context, QUrl(q("unparseable"))));
    EXPECT_EQ(asked, QStringList({q("example.com"), q("unparseable")}));
    EXPECT_EQ(errors.size(), 1);
}

TEST(BotKeyboard, NewestApplicableMarkup)
{
    const Json keyboard = j(R"({"keyboard": [["Yes", "No"]]})");
    // Messages run from oldest to newest, and the search goes back from the end. In the second
    // case it passes over a message without markup, the string "x", an empty keyboard and the
    // user's own message before it reaches A. When the user is unknown, no message counts as their
    // own, and one without a sender is accepted.
    struct Case {
        const char *messages;
        std::optional<QString> user;
        const char *expected; // null: none
    } cases[] = {
        {R"([{"sender": {"_id": "bot"}, "replyMarkup": {"keyboard": [["A"]]}},
             {"sender": {"_id": "bot"}, "replyMarkup": {"removeKeyboard": true}}])",
         q("me"), R"({"removeKeyboard": true})"},
        {R"([{"sender": {"_id": "bot"}, "replyMarkup": {"keyboard": [["A"]]}},
             {"sender": {"_id": "me"}, "replyMarkup": {"keyboard": [["Mine"]]}},
             {"sender": {"_id": "bot"}, "replyMarkup": {"keyboard": []}},
             {"sender": {"_id": "bot"}, "replyMarkup": "x"},
             {"sender": {"_id": "bot"}}])",
         q("me"), R"({"keyboard": [["A"]]})"},
        {R"([{"sender": {"_id": "me"}, "replyMarkup": {"keyboard": [["Mine"]]}}])", std::nullopt,
         R"({"keyboard": [["Mine"]]})"},
        {R"([{"sender": {"_id": "me"}, "replyMarkup": {"keyboard": [["Mine"]]}}])", q("me"), nullptr},
        {R"([{"replyMarkup": {"keyboard": [["Anon"]]}}])", q("me"), R"({"keyboard": [["Anon"]]})"},
        {R"([])", q("me"), nullptr},
    };
    for (const auto &c : cases) {
        const auto markup = activeBotReplyKeyboard(j(c.messages), c.user);
        // A null expectation cannot be parsed as JSON, so it is compared with an empty result
        // instead.
        if (c.expected)
            EXPECT_EQ(markup, j(c.expected)) << c.messages;
        else
            EXPECT_EQ(markup, std::nullopt) << c.messages;
    }
}

TEST(ProfileChannels, OwnChannelsByName)
{
    velmina::testing::FakeClock clock;
    auto chat = [&](const char *json) { return Chat::fromJson(j(json), std::nullopt, clock); };
    // Chat 3 is a group, 4 belongs to somebody else and 6 has no owner, so three remain. The owner
    // may be a bare id or a map.
    const std::vector<ChatPtr> chats{
        chat(R"({"id": "1", "type": "channel", "name": "beta", "owner": "u1"})"),
        chat(R"({"id": "2", "type": "channel", "name": "Alpha", "owner": {"_id": "u1"}})"),
        chat(R"({"id": "3", "type": "group", "name": "aaa", "owner": "u1"})"),
        chat(R"({"id": "4", "type": "channel", "name": "a", "owner": "u2"})"),
        chat(R"({"id": "5", "type": "channel", "owner": "u1"})"),
        chat(R"({"id": "6", "type": "channel", "name": "Zed"})"),
    };
    QStringList ids;
    for (const ChatPtr &c : profileChannelsOf(chats, q(" u1 ")))
        ids << c->id;
    // Chat 5 has no name and sorts first, followed by Alpha and beta. The spaces around u1 in the
    // query do not matter.
    EXPECT_EQ(ids, QStringList({q("5"), q("2"), q("1")}));
    EXPECT_TRUE(profileChannelsOf(chats, q("  ")).empty());
}

TEST(RetainedSnapshot, RebuildsOnForceOrNewKey)
{
    RetainedRouteSnapshot<int, QString> snapshot;
    int builds = 0;
    // The value returned equals the number of builds so far, so a repeated number shows that the
    // stored value was reused.
    auto build = [&] { return ++builds; };
    EXPECT_FALSE(snapshot.hasValue());
    // Nothing is stored yet, so the first call builds although it is not forced. The second finds
    // the same key and returns 1 again; force and the new key "b" then lead to 2 and 3.
    EXPECT_EQ(snapshot.viewModel(false, build, q("a")), 1);
    EXPECT_EQ(snapshot.viewModel(false, build, q("a")), 1);
    EXPECT_EQ(snapshot.viewModel(true, build, q("a")), 2);
    EXPECT_EQ(snapshot.viewModel(false, build, q("b")), 3);
    EXPECT_TRUE(snapshot.hasValue());
}

} // namespace
